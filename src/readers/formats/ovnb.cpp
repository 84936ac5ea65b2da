/*
 * Reads ovnb plate recordings: a text header of "key=value" lines after a "** Ovantrellium" first
 * line, then one block of little-endian float32 samples per electrode, well after well.
 * ReadOvnbHeader streams the file through HeaderReader only as far as the header's end, and
 * ParseOvnbHeader turns those lines into the shared ovnb state, the layout flags in cfg and the
 * plate and name fields of rec. Offsets, size checks, labels and trace loading all read that
 * state, so a header must be parsed first. LoadElectrodeTrace then copies one electrode's block
 * into slot 0 of the one-channel layout and keeps the reason of its outcome.
 */
#include "readers/formats/ovnb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/spike_times.h"
#include "readers/io/field_text.h"
#include "readers/io/file_problem.h"
#include "readers/io/little_endian.h"
#include "readers/io/plausible.h"

namespace ovn {

OvnbState ovnb;

namespace {

// 800,000 is a multiple of 4, so a piece never splits a sample and the last, shorter piece of a 4
// x NumSamples block is whole samples too.
constexpr int64_t kPieceBytes = 800'000;      // one read: 200,000 samples
constexpr double kDefaultInterval = 0.00004;  // s (25 kHz)

// Stores name k of the ChNames list in the name table of the plate.
void StoreName(int64_t k, std::string_view raw) {
  // Guards the division below; ElNum and WellNum are whatever the header set before the ChNames
  // line (64 and 1 when NumEls or NumWells come later).
  if (ovnb.ElNum < 1) return;
  // Names run electrode by electrode within a well: with ElNum 16, name 37 goes to well 2,
  // electrode 5.
  int64_t w = k / ovnb.ElNum, e = k % ovnb.ElNum;
  if (ovnb.WellNum == 24 || ovnb.WellNum == 48) {
    // The 24- and 48-well tables hold 16 electrodes per well, so a name whose well or electrode
    // falls outside them is not stored.
    if (w >= ovnb.WellNum || e >= 16) return;  // no place in the table: dropped
    std::string name = CutName(FixedFieldText(raw), kElectrodeNameLength);
    if (ovnb.WellNum == 24)
      rec.ElectrodeNames24[w][e] = name;
    else
      rec.ElectrodeNames48[w][e] = name;
  } else if (k < kMaxElectrodes) {
    rec.ElectrodeNames[k] = CutName(FixedFieldText(raw), kElectrodeNameLength);
  }
}

void ParseNames(std::string_view value) {
  // k counts every name, stored or not, so the well and electrode of a later name do not shift
  // when one is dropped.
  int64_t k = 0;
  // A last name without its closing ";" is kept; trailing blanks end the list.
  while (!TrimBlanks(value).empty()) {
    size_t semi = value.find(';');
    std::string_view name = value.substr(0, semi);
    StoreName(k++, name);
    // Electrode numbers above 88 exist only in the 10 x 6 layout.
    int64_t num;
    // The number is the text before the first space; a name such as "92 x" switches to the 10 x 6
    // layout, but a NumColRow line later in the header sets the flags again.
    if (ParseInt(name.substr(0, name.find(' ')), num) && num > 88 && !name.empty() &&
        name.front() != ' ') {
      cfg.Layout10x6 = 1;
      cfg.Layout8x8 = 0;
    }
    // Without a further ";" the whole rest was this name, so the list is used up.
    value.remove_prefix(semi == std::string_view::npos ? value.size() : semi + 1);
  }
}

// Collects the header's lines while the file is read block by block, up to
// the first line without "=" (the header's end) or the end of the file. Each
// byte is looked at once (memchr), and a line keeps at most kMaxHeaderLine
// bytes: no header line is that long, and a file without line ends is
// refused without being held in memory.
constexpr size_t kMaxHeaderLine = 1 << 20;

struct HeaderReader {
  std::string text;  // the complete lines so far, each ended by LF
  std::string line;  // the current line (its first kMaxHeaderLine bytes)
  // Tells Finish that a line was begun and not ended, as when the file ends without a line end.
  bool inLine = false;
  // The first line is judged only by its signature; without it the header ends at once, so a file
  // of another kind is not read further.
  bool first = true;
  bool found = false;
  // Set when CR was a block's last byte, so that an LF opening the next block is taken as part of
  // the same CRLF and not as an empty line.
  bool afterCR = false;  // the last block ended a line with CR: skip an LF

  void Feed(std::string_view block) {
    size_t p = 0;
    while (!found && p < block.size()) {
      if (afterCR) {
        afterCR = false;
        if (block[p] == '\n') {
          ++p;
          continue;
        }
      }
      // e is the position of the CR or LF ending the line, or the block's size when the block ends
      // first.
      const size_t e = FindLineEnd(block, p);
      const std::string_view part = block.substr(p, e - p);
      // The room left, kMaxHeaderLine minus the length held, is never negative, so a line past the
      // limit just stops growing.
      line.append(part.substr(0, std::min(part.size(), kMaxHeaderLine - line.size())));
      inLine = true;
      if (e == block.size()) return;  // the line goes on in the next block
      if (block[e] == '\r') {
        if (e + 1 < block.size()) {
          // CRLF within one block skips both bytes; a lone CR ends the line by itself.
          p = e + 1 + (block[e + 1] == '\n' ? 1 : 0);
        } else {
          afterCR = true;
          p = e + 1;
        }
      } else {
        p = e + 1;
      }
      EndLine();
    }
  }

  void Finish() {
    // A last line without a line end is closed only when the header's end was not already found.
    if (!found && inLine) EndLine();
  }

 private:
  void EndLine() {
    if (first) {
      first = false;
      // The line that ends the header is kept in text as well, so ParseOvnbHeader sees the same
      // lines and stops at the same place.
      if (!line.starts_with("** Ovantrellium")) found = true;
    } else if (line.find('=') == std::string::npos) {
      found = true;
    }
    text += line;
    text += '\n';
    line.clear();
    inLine = false;
  }
};

}  // namespace

// State is reset to defaults first, so a header that fails leaves those values, not a mix with the
// previous file.
ReadStatus ParseOvnbHeader(std::string_view text) {
  ovnb.OvnbHeadSize = 0;
  ovnb.ElNum = 64;
  ovnb.WellNum = 1;
  ovnb.OvnbSamples = 0;
  rec.SampleInterval = kDefaultInterval;
  for (auto& n : rec.ElectrodeNames) n.clear();

  LineCursor lines(text);
  std::string_view line;
  // A non-empty result is the reason the first line is refused.
  if (std::string why = lines.FirstLine(line, "** Ovantrellium"); !why.empty())
    return ReadStatus::Fail(why);
  // The layout is 8 x 8 unless NumColRow or an electrode number above 88 says otherwise.
  cfg.Layout8x8 = 1;
  ovnb.Layout4x4 = 0;
  cfg.Layout10x6 = 0;

  // Keys are matched as written; unknown keys are passed over, a value that does not parse keeps
  // the previous one, and a repeated key keeps its last value.
  while (lines.Next(line)) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) break;
    std::string_view key = line.substr(0, eq);
    std::string_view value = line.substr(eq + 1);
    int64_t v;
    if (key == "HeadSize") {
      if (ParseInt(value, v)) ovnb.OvnbHeadSize = v;
    } else if (key == "NumChannels") {
      if (ParseInt(value, v)) ovnb.OvnbChannels = v;
    } else if (key == "NumEls") {
      if (ParseInt(value, v)) ovnb.ElNum = v;
    } else if (key == "NumWells") {
      if (ParseInt(value, v)) ovnb.WellNum = v;
    } else if (key == "NumSamples") {
      if (ParseInt(value, v)) ovnb.OvnbSamples = v;
    } else if (key == "NumColRow") {
      // A value other than the three known ones clears all three flags.
      cfg.Layout10x6 = value == "10x6";
      cfg.Layout8x8 = value == "8x8";
      ovnb.Layout4x4 = value == "4x4";
    } else if (key == "ADCDt") {
      double dt;
      if (ParseDouble(value, dt)) rec.SampleInterval = dt;
    } else if (key == "ChNames") {
      ParseNames(value);
    }
  }

  // The counts are copied to rec before the checks, so rec shows what the header said even when it
  // is refused.
  rec.PlateWells = static_cast<int32_t>(std::clamp<int64_t>(ovnb.WellNum, INT32_MIN, INT32_MAX));
  rec.ElectrodesInUse = static_cast<int32_t>(std::clamp<int64_t>(ovnb.ElNum, INT32_MIN, INT32_MAX));
  if (ovnb.OvnbChannels <= 0) return ReadStatus::Fail("no positive NumChannels");
  if (ReadStatus dt = CheckSampleInterval(rec.SampleInterval); !dt.ok) {
    dt.reason += " (ADCDt)";
    return dt;
  }
  // NumSamples must be above 1000 and within kTraceStoreSize, one trace slot.
  if (ovnb.OvnbSamples <= 1000)
    return ReadStatus::Fail("NumSamples " + std::to_string(ovnb.OvnbSamples) +
                            "; more than 1000 are needed");
  if (ovnb.OvnbSamples > kTraceStoreSize)
    return ReadStatus::Fail("NumSamples " + std::to_string(ovnb.OvnbSamples) + "; at most " +
                            std::to_string(kTraceStoreSize) + " fit a trace");
  if (ovnb.ElNum < 1)
    return ReadStatus::Fail("NumEls " + std::to_string(ovnb.ElNum) + " is not positive");
  if (ovnb.WellNum < 1)
    return ReadStatus::Fail("NumWells " + std::to_string(ovnb.WellNum) + " is not positive");
  if (ovnb.ElNum > kMaxElectrodes)
    return ReadStatus::Fail("NumEls " + std::to_string(ovnb.ElNum) + "; a well has at most " +
                            std::to_string(kMaxElectrodes) + " electrodes");
  // Only plates of more than one well are held to kMaxWellElectrodes per well.
  if (ovnb.WellNum > 1 && ovnb.ElNum > kMaxWellElectrodes)
    return ReadStatus::Fail("NumEls " + std::to_string(ovnb.ElNum) + " on a plate of " +
                            std::to_string(ovnb.WellNum) + " wells; a well has at most " +
                            std::to_string(kMaxWellElectrodes) + " electrodes");
  if (ovnb.WellNum > kMaxOvnbWells)
    return ReadStatus::Fail("NumWells " + std::to_string(ovnb.WellNum) + "; a plate has at most " +
                            std::to_string(kMaxOvnbWells) + " wells");
  if (ovnb.OvnbHeadSize < 0)
    return ReadStatus::Fail("HeadSize " + std::to_string(ovnb.OvnbHeadSize) + " is negative");
  return ReadStatus::Ok();
}

ReadStatus ReadOvnbHeader(const std::filesystem::path& path) {
  const std::string problem = FileProblem(path);
  if (!problem.empty()) {
    // Empty text fails the first-line check after resetting, which leaves the defaults in place.
    ParseOvnbHeader({});  // the defaults
    return ReadStatus::Fail(problem);
  }
  std::ifstream f(path, std::ios::binary);
  std::vector<char> buf(64 * 1024);
  HeaderReader header;
  int64_t consumed = 0;
  bool eof = !f;
  while (!eof && !header.found) {
    f.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    const std::streamsize got = f.gcount();
    header.Feed(std::string_view(buf.data(), static_cast<size_t>(got)));
    consumed += got;
    // A read that fills less than the buffer marks the end of the file, so the loop stops after
    // it.
    eof = got < static_cast<std::streamsize>(buf.size());
    // The limit applies only while more of the file remains; a file that ends first is parsed with
    // what it gave.
    if (!header.found && !eof && consumed >= kOvnbMaxHeaderBytes) {
      ParseOvnbHeader({});  // the defaults: no header end within the limit, not an ovnb file
      return ReadStatus::Fail("no end of the header within the first " +
                              std::to_string(kOvnbMaxHeaderBytes / (1024 * 1024)) + " MB");
    }
  }
  header.Finish();
  return ParseOvnbHeader(header.text);
}

// Example: HeadSize 2048, ElNum 12, NumSamples 1,000,000, well 1, electrode 3 gives 2048 + 15 x
// 4,000,000 = 60,002,048.
int64_t OvnbBlockOffset(int64_t well, int64_t electrode) {
  if (well < 0 || electrode < 0 || well >= ovnb.WellNum || electrode >= ovnb.ElNum ||
      ovnb.OvnbSamples < 0 || ovnb.OvnbHeadSize < 0)
    return -1;
  // HeadSize + (ElNum x well + electrode) x 4 x NumSamples, in 128 bits.
  __int128 off = static_cast<__int128>(ovnb.ElNum) * well + electrode;
  off = off * 4 * ovnb.OvnbSamples + ovnb.OvnbHeadSize;
  if (off > INT64_MAX) return -1;
  return static_cast<int64_t>(off);
}

ReadStatus CheckOvnbDataSize(int64_t fileSize) {
  // A plate of zero wells or electrodes makes this -1 and fails the check.
  const int64_t end = OvnbBlockOffset(ovnb.WellNum - 1, ovnb.ElNum - 1);  // of the last block
  if (end < 0) return ReadStatus::Fail("the header's plate does not fit in a file");
  const __int128 need = static_cast<__int128>(end) + 4 * ovnb.OvnbSamples;
  // Bytes beyond the last block's end are allowed.
  if (need > fileSize)
    return ReadStatus::Fail("the file holds " + std::to_string(fileSize) +
                            " bytes; its header names " + std::to_string(ovnb.WellNum) + " x " +
                            std::to_string(ovnb.ElNum) + " electrodes of " +
                            std::to_string(ovnb.OvnbSamples) + " samples from byte " +
                            std::to_string(ovnb.OvnbHeadSize) + ", " +
                            std::to_string(static_cast<int64_t>(need)) + " bytes in all");
  return ReadStatus::Ok();
}

namespace {

// Characters from..from+n-1 (1-based) of s, as far as s reaches.
std::string Chars(const std::string& s, size_t from, size_t n) {
  return from - 1 < s.size() ? s.substr(from - 1, n) : std::string();
}

}  // namespace

// A multiwell well is labelled by the first two characters of its electrode 0's name; a plate of
// other than 1, 24 or 48 wells has no label.
std::string OvnbWellItem(int32_t well) {
  if (well < 0) return {};
  if (ovnb.WellNum == 1) return "Single";
  if (ovnb.WellNum == 24 && well < 24) return Chars(rec.ElectrodeNames24[well][0], 1, 2);
  if (ovnb.WellNum == 48 && well < 48) return Chars(rec.ElectrodeNames48[well][0], 1, 2);
  return {};
}

std::string OvnbElectrodeItem(int32_t well, int32_t electrode) {
  if (well < 0 || electrode < 0) return {};
  // A single-well plate keeps its names in one flat list, indexed as well x 64 + electrode.
  if (ovnb.WellNum == 1 && well * 64 + electrode < kMaxElectrodes)
    return rec.ElectrodeNames[well * 64 + electrode];
  if (ovnb.WellNum == 24 && well < 24 && electrode < 16)
    return Chars(rec.ElectrodeNames24[well][electrode], 4, 2);
  if (ovnb.WellNum == 48 && well < 48 && electrode < 16)
    return Chars(rec.ElectrodeNames48[well][electrode], 4, 2);
  return {};
}

std::string OvnbElectrodeLabel(int32_t well, int32_t electrode) {
  const std::string item = OvnbElectrodeItem(well, electrode);
  const std::string wellItem = OvnbWellItem(well);
  // Without names, the label falls back to the numbers.
  if (item.empty() || (ovnb.WellNum != 1 && wellItem.empty()))
    return "well " + std::to_string(well) + ", electrode " + std::to_string(electrode);
  if (ovnb.WellNum == 1) return "electrode " + item;
  return "well " + wellItem + ", electrode " + item;
}

namespace {

ReadStatus ReadElectrodeBlock(const std::filesystem::path& path, int32_t well, int32_t electrode) {
  // TraceLength and the extremes are reset before any check, so a failed load leaves no usable
  // trace.
  rec.TraceLength = 0;
  rec.ChannelMin[0] = kExtremeStart;
  rec.ChannelMax[0] = -kExtremeStart;
  float* trace = TraceSlot(1, 0);
  if (!trace) return ReadStatus::Fail("the sample store is not reserved");
  if (ovnb.OvnbSamples <= 0 || ovnb.OvnbSamples > kTraceStoreSize)
    return ReadStatus::Fail("no ovnb header was read");
  int64_t base = OvnbBlockOffset(well, electrode);
  if (base < 0)
    return ReadStatus::Fail("well " + std::to_string(well) + ", electrode " +
                            std::to_string(electrode) + " is not on the plate");
  const int64_t bytes = 4 * ovnb.OvnbSamples;
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return ReadStatus::Fail(FileProblem(path).empty() ? "cannot be read" : FileProblem(path));
  // The test never adds to base, so the block must lie wholly inside the file without base + bytes
  // being formed first.
  if (base > static_cast<int64_t>(size) || static_cast<int64_t>(size) - base < bytes)
    return ReadStatus::Fail("the block of the electrode ends at byte " +
                            std::to_string(base + bytes) + " of " + std::to_string(size));
  std::ifstream f(path, std::ios::binary);
  if (!f) return ReadStatus::Fail("cannot be read");

  std::vector<char> buf(static_cast<size_t>(kPieceBytes));
  float lo = rec.ChannelMin[0], hi = rec.ChannelMax[0];
  int64_t notNumbers = 0;  // NaN and infinite samples
  int64_t firstNotNumber = -1;
  // Each piece seeks to its own position and fills its part of the trace in order.
  for (int64_t off = 0; off < bytes; off += kPieceBytes) {
    const int64_t n = std::min(kPieceBytes, bytes - off);
    f.seekg(static_cast<std::streamoff>(base + off));
    f.read(buf.data(), static_cast<std::streamsize>(n));
    // A short read fails with TraceLength still 0, though the slot may hold part of the block.
    if (f.gcount() != n) return ReadStatus::Fail("a read of the electrode's block came back short");
    float* out = trace + off / 4;
    for (int64_t j = 0; j < n / 4; ++j) {
      const float x = LoadLE<float>(buf.data() + 4 * j);
      out[j] = x;
      // Only the first non-finite sample's 0-based index is kept; the reason gives it counted from
      // 1.
      if (!std::isfinite(x) && notNumbers++ == 0) firstNotNumber = off / 4 + j;
      if (x < lo) lo = x;
      if (x > hi) hi = x;
    }
  }
  // A trace with samples that are not numbers has no mean, noise or
  // threshold: refused with the reason rather than analysed as silence.
  if (notNumbers > 0)
    return ReadStatus::Fail(
        std::to_string(notNumbers) + " of the " + std::to_string(ovnb.OvnbSamples) +
        " samples of " + OvnbElectrodeLabel(well, electrode) +
        (notNumbers == 1 ? " is not a number" : " are not numbers") +
        " (NaN or infinite), the first at sample " + std::to_string(firstNotNumber + 1));
  // Nor is one with a sample beyond what an amplifier gives (1 kV in µV).
  constexpr double kLargestMicrovolts = kLargestPotential * 1000;
  // The samples are taken to be in µV, so the limit is kLargestPotential x 1000.
  if (lo < -kLargestMicrovolts || hi > kLargestMicrovolts) {
    const int64_t i = FirstSampleBeyond(trace, ovnb.OvnbSamples, kLargestMicrovolts);
    return ReadStatus::Fail(SampleBeyondReason(i, "trace of " + OvnbElectrodeLabel(well, electrode),
                                               trace[i], kLargestMicrovolts, "µV"));
  }
  rec.ChannelMin[0] = lo;
  rec.ChannelMax[0] = hi;
  // TraceLength is set only after every check has passed.
  rec.TraceLength = static_cast<int32_t>(ovnb.OvnbSamples);
  return ReadStatus::Ok();
}

}  // namespace

ReadStatus LoadElectrodeTrace(const std::filesystem::path& path) {
  // Loads the well and electrode selected in the ovnb state.
  return LoadElectrodeTrace(path, ovnb.SelWell, ovnb.SelElectrode);
}

ReadStatus LoadElectrodeTrace(const std::filesystem::path& path, int32_t well, int32_t electrode) {
  ReadStatus status = ReadElectrodeBlock(path, well, electrode);
  // The outcome's reason replaces the previous one on every load.
  ovnb.TraceProblem = status.reason;
  return status;
}

}  // namespace ovn

#include "readers/formats/ovnb.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/spike_times.h"
#include "readers/io/file_problem.h"

namespace ovn {

OvnbState ovnb;

namespace {

constexpr int64_t kPieceBytes = 800'000;      // one read: 200,000 samples
constexpr double kDefaultInterval = 0.00004;  // s (25 kHz)

bool StartsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.compare(0, p.size(), p) == 0;
}

// Stores name k of the ChNames list in the name table of the plate.
void StoreName(int64_t k, std::string_view raw) {
  if (ovnb.ElNum < 1) return;
  int64_t w = k / ovnb.ElNum, e = k % ovnb.ElNum;
  if (ovnb.WellNum == 24 || ovnb.WellNum == 48) {
    if (w >= ovnb.WellNum || e >= 16) return;  // no place in the table: dropped
    std::string name = CutName(raw, kElectrodeNameLength);
    if (ovnb.WellNum == 24)
      rec.ElectrodeNames24[w][e] = name;
    else
      rec.ElectrodeNames48[w][e] = name;
  } else if (k < kMaxElectrodes) {
    rec.ElectrodeNames[k] = CutName(raw, kElectrodeNameLength);
  }
}

void ParseNames(std::string_view value) {
  int64_t k = 0;
  // A last name without its closing ";" is kept; trailing blanks end the list.
  while (!TrimBlanks(value).empty()) {
    size_t semi = value.find(';');
    std::string_view name = value.substr(0, semi);
    StoreName(k++, name);
    // Electrode numbers above 88 exist only in the 10 x 6 layout.
    int64_t num;
    if (ParseInt(name.substr(0, name.find(' ')), num) && num > 88 && !name.empty() &&
        name.front() != ' ') {
      cfg.Layout10x6 = 1;
      cfg.Layout8x8 = 0;
    }
    value.remove_prefix(semi == std::string_view::npos ? value.size() : semi + 1);
  }
}

// Finds the end of the header while the file is read block by block: scans
// the complete lines from `pos` on. A line counts only when its line end was
// seen (a CR at the end of the text waits for a possible LF), or at the end
// of the file.
struct HeaderScan {
  size_t pos = 0;
  bool first = true;
  bool found = false;

  void Scan(std::string_view text, bool atEof) {
    while (!found && pos < text.size()) {
      size_t i = text.find_first_of("\r\n", pos);
      if (i == std::string_view::npos && !atEof) return;
      if (i != std::string_view::npos && text[i] == '\r' && i + 1 == text.size() && !atEof) return;
      size_t lineEnd = i == std::string_view::npos ? text.size() : i;
      std::string_view line = text.substr(pos, lineEnd - pos);
      size_t next = lineEnd;
      if (next < text.size()) {
        next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
      }
      pos = next;
      if (first) {
        first = false;
        if (!StartsWith(line, "** Ovantrellium")) found = true;
      } else if (line.find('=') == std::string_view::npos) {
        found = true;
      }
    }
  }
};

}  // namespace

ReadStatus ParseOvnbHeader(std::string_view text) {
  ovnb.OvnbHeadSize = 0;
  ovnb.ElNum = 64;
  ovnb.WellNum = 1;
  ovnb.OvnbSamples = 0;
  rec.SampleInterval = kDefaultInterval;
  for (auto& n : rec.ElectrodeNames) n.clear();

  LineCursor lines(text);
  std::string_view line;
  if (!lines.Next(line) || !StartsWith(line, "** Ovantrellium"))
    return ReadStatus::Fail(
        text.empty() ? "empty file" : "the first line does not begin with \"** Ovantrellium\"");
  cfg.Layout8x8 = 1;
  ovnb.Layout4x4 = 0;
  cfg.Layout10x6 = 0;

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

  rec.PlateWells = static_cast<int32_t>(std::clamp<int64_t>(ovnb.WellNum, INT32_MIN, INT32_MAX));
  rec.ElectrodesInUse = static_cast<int32_t>(std::clamp<int64_t>(ovnb.ElNum, INT32_MIN, INT32_MAX));
  if (ovnb.OvnbChannels <= 0) return ReadStatus::Fail("no positive NumChannels");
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
  if (ovnb.OvnbHeadSize < 0)
    return ReadStatus::Fail("HeadSize " + std::to_string(ovnb.OvnbHeadSize) + " is negative");
  return ReadStatus::Ok();
}

ReadStatus ReadOvnbHeader(const std::filesystem::path& path) {
  const std::string problem = FileProblem(path);
  if (!problem.empty()) {
    ParseOvnbHeader({});  // the defaults
    return ReadStatus::Fail(problem);
  }
  std::string text;
  std::ifstream f(path, std::ios::binary);
  std::vector<char> buf(64 * 1024);
  HeaderScan scan;
  bool eof = !f;
  while (!eof && !scan.found) {
    f.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    std::streamsize got = f.gcount();
    text.append(buf.data(), static_cast<size_t>(got));
    eof = got < static_cast<std::streamsize>(buf.size());
    scan.Scan(text, eof);
    if (!scan.found && !eof && static_cast<int64_t>(text.size()) >= kOvnbMaxHeaderBytes) {
      ParseOvnbHeader({});  // the defaults: no header end within the limit, not an ovnb file
      return ReadStatus::Fail("no end of the header within the first " +
                              std::to_string(kOvnbMaxHeaderBytes / (1024 * 1024)) + " MB");
    }
  }
  return ParseOvnbHeader(text);
}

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

ReadStatus LoadElectrodeTrace(const std::filesystem::path& path, int32_t well, int32_t electrode) {
  rec.TraceLength = 0;
  rec.ChannelMin[0] = 1'000'000.0f;
  rec.ChannelMax[0] = -1'000'000.0f;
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
  if (base > static_cast<int64_t>(size) || static_cast<int64_t>(size) - base < bytes)
    return ReadStatus::Fail("the block of the electrode ends at byte " +
                            std::to_string(base + bytes) + " of " + std::to_string(size));
  std::ifstream f(path, std::ios::binary);
  if (!f) return ReadStatus::Fail("cannot be read");

  std::vector<char> buf(static_cast<size_t>(kPieceBytes));
  float lo = rec.ChannelMin[0], hi = rec.ChannelMax[0];
  for (int64_t off = 0; off < bytes; off += kPieceBytes) {
    const int64_t n = std::min(kPieceBytes, bytes - off);
    f.seekg(static_cast<std::streamoff>(base + off));
    f.read(buf.data(), static_cast<std::streamsize>(n));
    if (f.gcount() != n) return ReadStatus::Fail("a read of the electrode's block came back short");
    float* out = trace + off / 4;
    for (int64_t j = 0; j < n / 4; ++j) {
      uint32_t u;
      std::memcpy(&u, buf.data() + 4 * j, 4);
      if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
      float x;
      std::memcpy(&x, &u, 4);
      out[j] = x;
      if (x < lo) lo = x;
      if (x > hi) hi = x;
    }
  }
  rec.ChannelMin[0] = lo;
  rec.ChannelMax[0] = hi;
  rec.TraceLength = static_cast<int32_t>(ovnb.OvnbSamples);
  return ReadStatus::Ok();
}

ReadStatus LoadElectrodeTrace(const std::filesystem::path& path) {
  return LoadElectrodeTrace(path, ovnb.SelWell, ovnb.SelElectrode);
}

}  // namespace ovn

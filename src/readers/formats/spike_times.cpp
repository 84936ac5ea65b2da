#include "readers/formats/spike_times.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/ovnb.h"
#include "readers/io/field_text.h"
#include "readers/io/file_problem.h"
#include "readers/io/last_row.h"
#include "readers/io/little_endian.h"
#include "readers/io/mapped_file.h"
#include "readers/io/plausible.h"
#include "readers/io/reader_notes.h"
#include "readers/io/shortfall.h"

namespace ovn {

// ---- helpers -------------------------------------------------------------------

float* PlateSpikeList(int wells, int well, int electrode) {
  if (!rec.TraceStore) return nullptr;
  if (MEASpikeCountRef(wells, well, electrode, 0) == nullptr) return nullptr;
  return rec.TraceStore + MEASpikeIndex(wells, well, electrode, 0, 0);
}

std::string CutName(std::string_view raw, int n) {
  std::string s = DecodeText(raw);
  // Cut after n UTF-8 code points.
  size_t i = 0;
  int chars = 0;
  while (i < s.size() && chars < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    i += len;
    ++chars;
  }
  if (i < s.size()) s.resize(i);
  return s;
}

namespace {

// Characters `from`..`to` (1-based, inclusive) of s equal `what`.
bool CharsEqual(std::string_view s, size_t from, std::string_view what) {
  return s.size() >= from - 1 + what.size() && s.substr(from - 1, what.size()) == what;
}

double ReadF64(const char* p) {
  return LoadLE<double>(p);
}

float ReadF32(const char* p) {
  return LoadLE<float>(p);
}

constexpr int64_t kOSFTextBytes = 2048;  // the binary part starts here

// The bytes after the last whole 8-byte value of the binary part.
int64_t OSFCutBytes(std::string_view bytes) {
  const int64_t size = static_cast<int64_t>(bytes.size());
  return size > kOSFTextBytes ? (size - kOSFTextBytes) % 8 : 0;
}

// The "Mark" lines of the text part: one per unit, up to the first empty
// line or line of another kind, as the names are read.
int OSFNamedUnits(std::string_view bytes) {
  LineCursor lines(bytes.substr(0, static_cast<size_t>(std::min<int64_t>(
                                       kOSFTextBytes, static_cast<int64_t>(bytes.size())))));
  std::string_view line;
  int named = 0;
  while (lines.Next(line) && !line.empty() && line.starts_with("Mark")) ++named;
  return named;
}

// " The file names 2 units; 1 is present." when the text part names more
// units than the binary part holds: `complete` closed by -1 (of which at
// most kMaxElectrodes are read) and, when `cutUnit`, one that the file ends
// in ("; 1 is present and 1 is cut"). Empty otherwise.
std::string OSFMissingUnitsText(std::string_view bytes, int complete, bool cutUnit) {
  const int named = OSFNamedUnits(bytes);
  if (named <= complete + (cutUnit ? 1 : 0) || complete >= kMaxElectrodes) return {};
  return " The file names " + std::to_string(named) + " units; " + std::to_string(complete) +
         (complete == 1 ? " is" : " are") + " present" + (cutUnit ? " and 1 is cut." : ".");
}

std::string OSFCutValueText(int64_t cutBytes) {
  return cutBytes > 0 ? "; the last " + std::to_string(cutBytes) +
                            (cutBytes == 1 ? " byte is" : " bytes are") + " part of a cut value"
                      : std::string();
}

}  // namespace

// ---- CSV kind ----------------------------------------------------------------

void DetectCSVKindText(std::string_view text, uint8_t& multiUnit, uint8_t& axion,
                       uint8_t& multiChannel, uint8_t& recognised) {
  text = WithoutByteOrderMark(text);
  ev.SpikeCount = 0;
  multiUnit = axion = multiChannel = recognised = 0;
  LineCursor lines(text);
  std::string_view line;
  if (!lines.Next(line)) return;
  while (!line.empty() && line.front() == ',') line.remove_prefix(1);
  std::string_view field = line.substr(0, line.find(','));
  if (CharsEqual(field, 4, "Multi Channel")) {
    multiUnit = 1;
    multiChannel = 1;
    recognised = 1;
  }
  if (CharsEqual(field, 1, "unit")) {
    multiUnit = 1;
    recognised = 1;
  }
  if (CharsEqual(field, 1, "Invest") || CharsEqual(field, 4, "Invest")) {
    multiUnit = 1;
    recognised = 1;
    axion = 1;
  }
}

void DetectCSVKind(const std::filesystem::path& path, uint8_t& multiUnit, uint8_t& axion,
                   uint8_t& multiChannel, uint8_t& recognised) {
  // Only line 1 matters: read the start of the file. Anything but a regular
  // file (a FIFO would block the read) is no list.
  if (!FileProblem(path).empty()) {
    DetectCSVKindText({}, multiUnit, axion, multiChannel, recognised);
    return;
  }
  std::string head(64 * 1024, '\0');
  std::ifstream f(path, std::ios::binary);
  f.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(f ? head.size() : static_cast<size_t>(std::max<std::streamsize>(f.gcount(), 0)));
  DetectCSVKindText(head, multiUnit, axion, multiChannel, recognised);
}

// ---- ASC ---------------------------------------------------------------------

namespace {

bool IsCommentStart(char c) {
  return c == '#' || c == '%' || c == '*' || c == '/';
}

// The first field of an ASC data line: text before the first blank, else the
// first tab, else ';', else ','; a trailing unit letter is dropped.
bool ParseASCField(std::string_view line, double& t) {
  size_t cut = line.find(' ');
  if (cut == std::string_view::npos) cut = line.find('\t');
  if (cut == std::string_view::npos) cut = line.find(';');
  if (cut == std::string_view::npos) cut = line.find(',');
  std::string_view f = line.substr(0, cut);
  if (!f.empty()) {
    char last = f.back();
    if (!((last >= '0' && last <= '9') || last == '.')) f.remove_suffix(1);
  }
  if (f.empty()) return false;
  return ParseDouble(f, t);
}

}  // namespace

ReadStatus ParseASCSpikes(std::string_view bytes) {
  bytes = WithoutByteOrderMark(bytes);
  rec.DataLoaded = 0;
  ev.SpikeCount = 0;
  ev.SpikeStoreFullAt = 0;
  // A last line without a line end is read when it holds the fields of the
  // line above it, its number does not stop short and its time is not
  // before the one above it.
  LastRow lastRow = CheckLastRow(bytes, RowFields{" \t;,", true, 0});
  LineCursor lines(lastRow.rows);
  std::string_view line;
  int64_t lineNumber = 0;
  const auto next = [&] { return lines.Next(line) && ++lineNumber > 0; };
  bool have = next();
  while (have && !line.empty() && IsCommentStart(line.front()) && !lines.AtEnd()) have = next();
  // The times are checked before any is stored.
  std::vector<double> times;
  SpikeTimeOrder order;
  double t = 0;
  bool ranOut = false;   // the times run to the end of the file
  bool stopped = false;  // at a line that holds no time
  int64_t leftOut = 0;   // times after the store's capacity
  double firstLeftOut = 0;
  if (have && !line.empty() && ParseASCField(line, t)) {
    for (;;) {
      if (double above; IsUnendedLastRow(lastRow, bytes, line) && order.Breaks(0, t, above)) {
        CutLastRow(lastRow, bytes, TimeBeforeAboveWhy(t, above, ""));
        ranOut = true;
        break;
      }
      if (!order.Add(0, t, [&] { return "spike time " + std::to_string(times.size() + 1); }))
        return order.status();
      times.push_back(t);
      if (static_cast<int64_t>(times.size()) >= kEventCapacity) {
        // The times the store has no room for are counted for the note.
        while (lines.Next(line) && ParseASCField(line, t))
          if (++leftOut == 1) firstLeftOut = t;
        break;
      }
      if (!next()) {
        ranOut = true;
        break;
      }
      if (!ParseASCField(line, t)) {
        stopped = true;
        break;
      }
    }
  }
  const int32_t n = static_cast<int32_t>(times.size());
  // The note only when the times ran to that row.
  if (ranOut) NoteLastRow(lastRow, n);
  if (leftOut > 0) NoteAlso(SpikeTimesLeftOutText(n, n + leftOut, times.back()));
  if (stopped) {
    // The list ends there; what is after it is left out, and said.
    const std::string_view stop = line;
    const int64_t stopLine = lineNumber;
    int64_t numbersAfter = 0;
    for (double x; lines.Next(line);) numbersAfter += ParseASCField(line, x);
    NoteAlso(SpikeListStopsText(stopLine, stop, numbersAfter));
  }
  // Four or more times load: "more than three" is the rule of the algorithm.
  if (n <= 3) {
    if (bytes.empty()) return ReadStatus::Fail("empty file");
    if (n == 0) return ReadStatus::Fail("the first data line does not begin with a number");
    return ReadStatus::Fail(std::to_string(n) + " spike times; at least 4 are needed");
  }
  const double last = times.back();
  if (!(static_cast<float>(last) > 0))
    return ReadStatus::Fail("the last spike time is 0 s: the recording has no duration");
  if (ReadStatus end = CheckSpikeRecordingEnd(last); !end.ok) return end;
  for (int32_t i = 0; i < n; ++i) ev.SpikeTimes[i] = static_cast<float>(times[i]);
  if (n < kEventCapacity) ev.SpikeTimes[n] = 0;
  ev.SpikeCount = n;
  ev.SpikeStoreFullAt = SpikeStoreFullTime(leftOut, last, firstLeftOut);
  rec.RecordingDuration = static_cast<float>(static_cast<double>(static_cast<float>(last)) * 1.002);
  rec.DataLoaded = 1;
  return ReadStatus::Ok();
}

ReadStatus ReadASCSpikes(const std::filesystem::path& path) {
  return ParseFile(path, [](std::string_view b) { return ParseASCSpikes(b); });
}

// ---- OSF ---------------------------------------------------------------------

// Spike times of OSF files: a time lies within 0..1e7 s and none is before
// the one before it in its unit. The complete units (closed by -1) of the
// binary part, at most 64, must hold a spike.
ReadStatus CheckOSFTimes(std::string_view bytes) {
  if (static_cast<int64_t>(bytes.size()) < kOSFTextBytes + 8)
    return ReadStatus::Fail(bytes.empty() ? "empty file"
                                          : "file of " + std::to_string(bytes.size()) +
                                                " bytes; the spike times begin at byte 2048");
  int u = 0;
  int64_t spikes = 0, inUnit = 0;
  double largest = 0;
  SpikeTimeOrder order(kMaxElectrodes + 1);
  for (int64_t pos = kOSFTextBytes; pos + 8 <= static_cast<int64_t>(bytes.size()); pos += 8) {
    const double v = ReadF64(bytes.data() + pos);
    if (v == -1.0) {
      ++u;
      spikes += inUnit;
      inUnit = 0;
      if (u >= kMaxElectrodes) break;
    } else if (!order.Add(static_cast<size_t>(u), v, [&] {
                 return "unit " + std::to_string(u + 1) + ", value at byte " + std::to_string(pos);
               })) {
      return order.status();
    } else {
      ++inUnit;
      largest = std::max(largest, v);
    }
  }
  if (u == 0) return ReadStatus::Fail("no unit of spike times closed by -1");
  if (spikes == 0) return ReadStatus::Fail("no unit holds a spike time");
  if (!(largest > 0)) return ReadStatus::Fail("every spike time is 0 s");
  return ReadStatus::Ok();
}

ReadStatus ParseOSFUnit(std::string_view bytes, int unit) {
  rec.DataLoaded = 0;
  ev.SpikeCount = 0;
  ev.SpikeStoreFullAt = 0;
  if (ReadStatus status = CheckOSFTimes(bytes); !status.ok) return status;
  int32_t n = 0;
  double last = 0;
  int counter = 1;
  // Units closed by -1 in the whole file, and whether it ends inside one.
  int complete = 0;
  bool cutUnit = OSFCutBytes(bytes) > 0;
  for (int64_t pos = kOSFTextBytes;
       complete < kMaxElectrodes && pos + 8 <= static_cast<int64_t>(bytes.size()); pos += 8) {
    const bool closes = ReadF64(bytes.data() + pos) == -1.0;
    complete += closes;
    cutUnit = !closes || OSFCutBytes(bytes) > 0;
  }
  int64_t leftOut = 0;  // times of the unit after the store's capacity
  double firstLeftOut = 0;
  for (int64_t pos = kOSFTextBytes;
       counter <= unit && pos + 8 <= static_cast<int64_t>(bytes.size()); pos += 8) {
    double v = ReadF64(bytes.data() + pos);
    if (v == -1.0) {
      ++counter;
    } else if (counter == unit && n < kEventCapacity) {
      ev.SpikeTimes[n++] = static_cast<float>(v);
      last = v;
    } else if (counter == unit) {
      if (++leftOut == 1) firstLeftOut = v;
    }
  }
  // A unit that the file ends in, before its -1, may be cut; so may a file
  // whose text part names more units than it closes.
  std::string cut;
  if (counter == unit && n < kEventCapacity && (n > 0 || OSFCutBytes(bytes) > 0))
    cut = " The file ends inside unit " + std::to_string(unit) +
          " before the -1 that closes it: its " + std::to_string(n) +
          " spike times are read, but a file cut short may end the same way" +
          OSFCutValueText(OSFCutBytes(bytes)) + ".";
  cut += OSFMissingUnitsText(bytes, complete, cutUnit);
  cut += SpikeTimesLeftOutText(n, n + leftOut, last);
  if (!cut.empty()) NoteCut(cut);
  if (n < 4)
    return ReadStatus::Fail("unit " + std::to_string(unit) + " has " + std::to_string(n) +
                            " spikes; at least 4 are needed");
  if (ReadStatus end = CheckSpikeRecordingEnd(last); !end.ok) return end;
  ev.SpikeCount = n;
  ev.SpikeStoreFullAt = SpikeStoreFullTime(leftOut, last, firstLeftOut);
  rec.RecordingDuration = static_cast<float>(static_cast<double>(static_cast<float>(last)) * 1.002);
  rec.DataLoaded = 1;
  return ReadStatus::Ok();
}

ReadStatus ReadOSFUnit(const std::filesystem::path& path, int unit) {
  return ParseFile(path, [unit](std::string_view b) { return ParseOSFUnit(b, unit); });
}

ReadStatus ParseOSFFile(std::string_view bytes) {
  rec.DataLoaded = 0;
  ev.SpikeCount = 0;
  if (ReadStatus status = CheckOSFTimes(bytes); !status.ok) return status;
  for (int e = 0; e < 16; ++e) {
    rec.MEASpikeCounts1[e * 2] = 0;
    rec.ElectrodeNames[e].clear();
  }
  const int32_t cap = MEASpikesPerSub(1);
  int64_t overCap = 0;
  int u = 0;
  int32_t i = 0;
  double largest = 0;
  int64_t pos = kOSFTextBytes;
  for (; u < kMaxElectrodes && pos + 8 <= static_cast<int64_t>(bytes.size()); pos += 8) {
    double v = ReadF64(bytes.data() + pos);
    if (v == -1.0) {
      rec.MEASpikeCounts1[u * 2] = i;
      ++u;
      i = 0;
    } else if (i < cap) {
      float* list = PlateSpikeList(1, 0, u);
      if (list) list[i] = static_cast<float>(v);
      ++i;
      largest = std::max(largest, static_cast<double>(static_cast<float>(v)));
    } else {
      // Spikes beyond a sub-channel's capacity are left out and noted; the
      // count stays at the number stored.
      ++overCap;
      NoteMEAListFull(1, 0, u, 0, v);
    }
  }
  // Values after the last complete unit (no -1 closes them) are left out;
  // units that the text part names beyond the complete ones are missing.
  const int64_t cutBytes = OSFCutBytes(bytes);
  std::string cut;
  if (u < kMaxElectrodes && (i > 0 || cutBytes > 0))
    cut = " The file ends inside unit " + std::to_string(u + 1) +
          ", before the -1 that closes it: " + std::to_string(i) +
          (i == 1 ? " spike time" : " spike times") + " after the last complete unit " +
          (i == 1 ? "is" : "are") + " left out" + OSFCutValueText(cutBytes) + ".";
  cut += OSFMissingUnitsText(bytes, u, u < kMaxElectrodes && (i > 0 || cutBytes > 0));
  cut += PlateSpikesLeftOutText(overCap, cap);
  // The units after the last that the list holds: their spike times and
  // how many units they make (one the file ends in counts too).
  int64_t beyond = 0, beyondUnits = 0, inUnit = 0;
  for (; pos + 8 <= static_cast<int64_t>(bytes.size()); pos += 8) {
    if (ReadF64(bytes.data() + pos) == -1.0) {
      ++beyondUnits;
      inUnit = 0;
    } else {
      ++beyond;
      ++inUnit;
    }
  }
  if (inUnit > 0) ++beyondUnits;
  cut += PlateSpikesWithoutPlaceText(
      beyond, "in " + NumberedSpan("unit", kMaxElectrodes + 1, kMaxElectrodes + beyondUnits) +
                  ", beyond the " + std::to_string(kMaxElectrodes) + " units that the list holds");
  if (!cut.empty()) NoteCut(cut);
  if (ReadStatus end = CheckSpikeRecordingEnd(largest); !end.ok) return end;
  rec.ElectrodesInUse = u;
  rec.PlateWells = 1;
  rec.RecordingDuration = static_cast<float>(largest * 1.002);
  rec.DataLoaded = 1;

  // Names: the "Mark" lines of the text part, at most one per complete unit.
  LineCursor lines(bytes.substr(0, static_cast<size_t>(std::min<int64_t>(
                                       kOSFTextBytes, static_cast<int64_t>(bytes.size())))));
  std::string_view line;
  for (int k = 0; k < u && lines.Next(line); ++k) {
    if (line.empty() || !line.starts_with("Mark")) break;
    rec.ElectrodeNames[k] = CutName(FixedFieldText(line), kElectrodeNameLength);
  }
  return ReadStatus::Ok();
}

ReadStatus ReadOSFFile(const std::filesystem::path& path) {
  return ParseFile(path, [](std::string_view b) { return ParseOSFFile(b); });
}

// ---- ovnd --------------------------------------------------------------------

namespace {

// True when a channel of the names list (each name followed by ";") names
// its well ("B3_21").
bool OvndNamesCarryWells(std::string_view names) {
  while (!names.empty()) {
    const size_t semi = names.find(';');
    const std::string_view name = names.substr(0, semi);
    int well = -1, electrode = -1;
    if (OvndChannelElectrode(name, 4, true, well, electrode, 8) && well >= 0) return true;
    names.remove_prefix(semi == std::string_view::npos ? names.size() : semi + 1);
  }
  return false;
}

// The name table entry of (well, electrode) on a plate of `wells` wells;
// nullptr where the plate has no table or no such electrode.
std::string* OvndNameEntry(int wells, int well, int electrode) {
  if (wells == 1 && well == 0 && electrode >= 0 && electrode < kMaxElectrodes)
    return &rec.ElectrodeNames[electrode];
  if (electrode < 0 || electrode >= 16 || well < 0) return nullptr;
  if (wells == 24 && well < 24) return &rec.ElectrodeNames24[well][electrode];
  if (wells == 48 && well < 48) return &rec.ElectrodeNames48[well][electrode];
  return nullptr;
}

}  // namespace

ReadStatus ParseOvndSpikeHeader(std::string_view bytes, OvndSpikeHeader& h) {
  LineCursor lines(bytes);
  std::string_view line;
  if (std::string why = lines.FirstLine(line, "** Ovantrellium"); !why.empty())
    return ReadStatus::Fail(why);
  h.ChNames.clear();
  rec.PlateWells = 1;
  rec.ElectrodesInUse = 64;
  cfg.Layout8x8 = 1;
  std::string_view wellsValue;
  while (lines.Next(line)) {
    if (line == "**") break;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq);
    std::string_view value = line.substr(eq + 1);
    if (key == "HeadSize") {
      int64_t v;
      if (ParseInt(value, v)) h.HeadSize = v;
    } else if (key == "TaskCreate") {
      h.TaskCreate = std::string(value);
    } else if (key == "NumColRow") {
      cfg.Layout10x6 = value == "10x6";
      cfg.Layout8x8 = value == "8x8";
      ovnb.Layout4x4 = value == "4x4";
      if (cfg.Layout10x6) rec.ElectrodesInUse = 60;
      if (cfg.Layout8x8) rec.ElectrodesInUse = 64;
      if (ovnb.Layout4x4) {
        rec.ElectrodesInUse = 16;
        rec.PlateWells = 24;
      }
    } else if (key == "NumWells") {
      wellsValue = value;
    } else if (key == "NumSpikes") {
      h.NumSpikes = std::string(value);
    } else if (key == "ChNames") {
      h.ChNames = std::string(value);
    } else if (key == "ChPlaces") {
      h.ChPlaces = std::string(value);
    } else if (key == "ChFullAt") {
      h.ChFullAt = std::string(value);
    }
  }
  if (h.ChNames.empty()) return ReadStatus::Fail("the header names no channels (ChNames)");
  if (ovnb.Layout4x4) {
    // A 48-well plate names its wells A1 .. F8; the 24-well numbering would
    // fold them, so the writer marks such files. A single array of 4 x 4
    // electrodes is marked "NumWells=1"; files written before that mark
    // name no well in any channel.
    if (wellsValue == "48") {
      rec.PlateWells = 48;
    } else if (wellsValue == "1" || (wellsValue.empty() && !OvndNamesCarryWells(h.ChNames))) {
      rec.PlateWells = 1;
    }
  }
  return ReadStatus::Ok();
}

ReadStatus ReadOvndSpikeHeader(OvndSpikeHeader& h) {
  return ParseFile(h.Path, [&h](std::string_view b) { return ParseOvndSpikeHeader(b, h); });
}

bool OvndChannelElectrode(std::string_view name, int columns, bool wellInName, int& well,
                          int& electrode, int wellColumns) {
  well = -1;
  electrode = -1;
  std::string_view digits;
  size_t paren = name.find('(');
  bool hasParen = paren != std::string_view::npos;
  if (hasParen) {
    // "21 (ref)": two digits, one separating character, the bracketed part.
    if (paren < 3) return false;
    digits = name.substr(paren - 3, 2);
  } else {
    if (name.size() < 2) return false;
    digits = name.substr(name.size() - 2);
  }
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : -1; };
  int c = digit(digits[0]);  // column first
  int r = digit(digits[1]);  // then row
  // A column beyond the row, a row beyond the array, or a digit 0 would fold
  // into another electrode or fall outside the layout.
  const int rows = columns == 10 ? 6 : columns;
  if (c < 1 || r < 1 || c > std::min(columns, 9) || r > rows) return false;
  electrode = (r - 1) * columns + c - 1;
  if (wellInName && !hasParen && name.size() >= 2) {
    char letter = name[0];
    int col = digit(name[1]);
    if (letter >= 'A' && letter <= 'F' && col >= 1 && col <= wellColumns)
      well = (letter - 'A') * wellColumns + col - 1;
  }
  return true;
}

namespace {

// One channel of an ovnd file as the header lists give it.
struct OvndListed {
  int64_t n = 0;            // records
  std::string_view name;    // ChNames entry
  std::string_view listed;  // ChPlaces entry (empty when there is none)
  std::string_view fullAt;  // ChFullAt entry (empty when there is none)
  int64_t pos = 0;          // byte of its first record
};

// The next entry of a list whose entries are each followed by ";", taken
// off the list.
std::string_view NextOvndEntry(std::string_view& list) {
  const size_t semi = list.find(';');
  const std::string_view item = list.substr(0, semi);
  list.remove_prefix(semi == std::string_view::npos ? list.size() : semi + 1);
  return item;
}

// Entries of such a list (a last one without its ";" counts too).
int64_t OvndEntries(std::string_view list) {
  int64_t n = 0;
  while (!list.empty()) {
    NextOvndEntry(list);
    ++n;
  }
  return n;
}

// "the header's NumSpikes line, entry 8, holds "x27", not a spike count".
std::string OvndEntryWhy(const char* key, int64_t k, std::string_view entry, const char* what) {
  return std::string("the header's ") + key + " line, entry " + std::to_string(k) + ", holds \"" +
         std::string(entry.substr(0, 20)) + "\", " + what;
}

// Every entry of the NumSpikes list is a whole number of 0 or more followed
// by ";": the records of each channel start where those of the channels
// before it end, so a count that is not one leaves every later channel
// without a place. `declared` is their sum, `channels` their number.
ReadStatus CheckOvndCounts(std::string_view counts, __int128& declared, int64_t& channels) {
  declared = 0;
  channels = 0;
  // Blanks after the last ";" close nothing: the list ends there.
  while (counts.find_first_not_of(" \t") != std::string_view::npos) {
    const bool closed = counts.find(';') != std::string_view::npos;
    const std::string_view entry = NextOvndEntry(counts);
    int64_t n;
    if (!ParseInt(entry, n) || n < 0)
      return ReadStatus::Fail(OvndEntryWhy("NumSpikes", channels + 1, entry, "not a spike count"));
    if (!closed)
      return ReadStatus::Fail(OvndEntryWhy("NumSpikes", channels + 1, entry,
                                           "without the \";\" that closes each count"));
    declared += n;
    ++channels;
  }
  return ReadStatus::Ok();
}

// The time of a ChFullAt entry: 0 for an empty entry or one of 0 (the
// channel holds every spike); false when it is no time of 0 or more.
bool OvndFullAt(std::string_view entry, float& t) {
  t = 0;
  return entry.empty() || (ParseFloat(entry, t) && t >= 0);
}

ReadStatus CheckOvndFullAt(std::string_view list) {
  for (int64_t k = 1; !list.empty(); ++k) {
    const std::string_view entry = NextOvndEntry(list);
    if (float t; !OvndFullAt(entry, t))
      return ReadStatus::Fail(OvndEntryWhy("ChFullAt", k, entry, "not a time in s"));
  }
  return ReadStatus::Ok();
}

// Calls visit(k, channel) for the channels of the header in file order, up
// to the first count that is not a number (CheckOvndCounts refuses such a
// header first) or until visit returns false. The channels are walked, not
// stored: a header may list millions.
template <class Visit>
void ForEachOvndChannel(const OvndSpikeHeader& h, int64_t pos, Visit visit) {
  std::string_view counts = h.NumSpikes, names = h.ChNames, places = h.ChPlaces,
                   fullAt = h.ChFullAt;
  const auto next = NextOvndEntry;
  for (int64_t k = 0;; ++k) {
    const size_t semi = counts.find(';');
    if (semi == std::string_view::npos || semi == 0) return;
    OvndListed c;
    if (!ParseInt(counts.substr(0, semi), c.n) || c.n < 0) return;
    counts.remove_prefix(semi + 1);
    c.name = next(names);
    c.listed = next(places);
    c.fullAt = next(fullAt);
    c.pos = pos;
    pos += 8 * c.n;  // within the file: checked before
    if (!visit(k, c)) return;
  }
}

// Each channel's place (well x perWell + electrode), as pairs (channel
// index, place) sorted by channel: the place its ChPlaces entry gives (the
// program's own files), else the one its name gives when the layout has it.
// A channel with neither is skipped (its records keep their place in the
// file). A later channel of the same place replaces the earlier one, as its
// spikes are written over the earlier ones.
// Channels whose spikes are left out that way, for the note: their spikes,
// their number and the name of the first.
struct OvndLeftOut {
  int64_t spikes = 0;
  int64_t channels = 0;
  std::string first;

  void Add(const OvndListed& c) {
    if (channels++ == 0) first = std::string(c.name.substr(0, 20));
    spikes += c.n;
  }
  // " of 2 channels whose ... (the first, "x?")", for the note.
  std::string Text(const char* what) const {
    return "of " + std::to_string(channels) + (channels == 1 ? " channel " : " channels ") + what +
           " (the first, \"" + first + "\")";
  }
};

std::vector<std::pair<int64_t, int>> PlaceOvndChannels(const OvndSpikeHeader& h, int64_t pos,
                                                       int wells, int perWell, int columns,
                                                       int wellColumns, OvndLeftOut& unplaced,
                                                       OvndLeftOut& replaced) {
  const bool plate = wells > 1;
  const int places = wells * perWell;
  std::vector<int64_t> holder(static_cast<size_t>(places), -1);  // channel of each place
  std::vector<OvndListed> held(static_cast<size_t>(places));     // and its entry
  const auto hold = [&](int64_t place, int64_t k, const OvndListed& c) {
    const size_t p = static_cast<size_t>(place);
    if (holder[p] >= 0) replaced.Add(held[p]);
    holder[p] = k;
    held[p] = c;
  };
  ForEachOvndChannel(h, pos, [&](int64_t k, const OvndListed& c) {
    int64_t v;
    if (!c.listed.empty() && ParseInt(c.listed, v) && v >= 0 && v < places) {
      hold(v, k, c);
      return true;
    }
    int w = -1, e = -1;
    if (OvndChannelElectrode(c.name, columns, plate, w, e, wellColumns)) {
      if (!plate) w = 0;
      if (w >= 0 && w < wells && e < perWell) {
        hold(w * perWell + e, k, c);
        return true;
      }
    }
    unplaced.Add(c);
    return true;
  });
  std::vector<std::pair<int64_t, int>> placed;
  for (int p = 0; p < places; ++p)
    if (holder[static_cast<size_t>(p)] >= 0) placed.emplace_back(holder[static_cast<size_t>(p)], p);
  std::sort(placed.begin(), placed.end());
  return placed;
}

}  // namespace

ReadStatus ParseOvndSpikes(std::string_view bytes) {
  OvndSpikeHeader h;
  ReadStatus status = ParseOvndSpikeHeader(bytes, h);
  if (!status.ok) return status;
  const bool plate24 = rec.PlateWells == 24 || rec.PlateWells == 48;  // the 4x4 layout
  const int wells = plate24 ? rec.PlateWells : 1;
  const int wellColumns = wells == 48 ? 8 : 6;
  const int perWell = plate24 ? 16 : 64;
  for (int w = 0; w < wells; ++w)
    for (int e = 0; e < perWell; ++e) {
      *MEASpikeCountRef(wells, w, e, 0) = 0;
      if (std::string* entry = OvndNameEntry(wells, w, e)) entry->clear();
    }
  // The layout of this header: a header without NumColRow is 8 x 8 even
  // while the other layout flags keep the values of an earlier file.
  const int columns = rec.ElectrodesInUse == 60 ? 10 : rec.ElectrodesInUse == 16 ? 4 : 8;
  const int rows = columns == 10 ? 6 : columns;
  const int32_t cap = MEASpikesPerSub(wells);

  const int64_t total = static_cast<int64_t>(bytes.size());
  const int64_t pos = h.HeadSize / 4 * 4;  // records are 4-byte aligned
  // Every record the header's NumSpikes counts must be in the file: a cut
  // file would load its first spikes, or none, as if it were whole.
  int64_t counted = 0;
  {
    __int128 declared = 0;
    if (ReadStatus counts = CheckOvndCounts(h.NumSpikes, declared, counted); !counts.ok)
      return counts;
    if (ReadStatus fullAt = CheckOvndFullAt(h.ChFullAt); !fullAt.ok) return fullAt;
    const __int128 need = pos + 8 * declared;
    const auto text = [](__int128 v) {
      return v > INT64_MAX ? std::string("more than 9e18")
                           : std::to_string(static_cast<int64_t>(v));
    };
    if (pos < 0 || need > total)
      return ReadStatus::Fail("the file holds " + std::to_string(total) +
                              " bytes; its header names " + text(declared) + " spikes from byte " +
                              std::to_string(pos) + ", " + text(need) + " bytes in all");
  }
  // Only the electrodes of the layout are places: rows x columns of one
  // array, or 16 per well of a plate.
  const int placesPerWell = plate24 ? 16 : rows * columns;
  OvndLeftOut unplaced, replaced;
  const std::vector<std::pair<int64_t, int>> placed =
      PlaceOvndChannels(h, pos, wells, placesPerWell, columns, wellColumns, unplaced, replaced);

  double largest = 0;
  int64_t overCap = 0;
  SpikeTimeOrder order;
  ReadStatus ended = ReadStatus::Ok();  // the ChFullAt entries
  size_t next = 0;
  ForEachOvndChannel(h, pos, [&](int64_t k, const OvndListed& c) {
    if (next >= placed.size()) return false;
    if (placed[next].first != k) return true;
    const int w = placed[next].second / placesPerWell, e = placed[next].second % placesPerWell;
    ++next;
    int32_t* count = MEASpikeCountRef(wells, w, e, 0);
    float* list = count ? PlateSpikeList(wells, w, e) : nullptr;
    if (!count) return true;
    const int32_t stored = static_cast<int32_t>(std::min<int64_t>(c.n, cap));
    overCap += c.n - stored;
    if (c.n > stored &&
        c.pos + 8 * static_cast<int64_t>(stored) + 4 <= static_cast<int64_t>(bytes.size()))
      NoteMEAListFull(wells, w, e, 0, ReadF32(bytes.data() + c.pos + 8 * int64_t{stored}));
    // The detection or list that wrote the channel filled its store there:
    // the channel's spikes cover the recording up to that time. (A list this
    // reader filled earlier keeps its own, earlier, time.)
    float fullAt = 0;
    OvndFullAt(c.fullAt, fullAt);
    if (fullAt > 0 && c.n > 0) {
      if (const float last = ReadF32(bytes.data() + c.pos + 8 * (c.n - 1)); fullAt < last) {
        ended = ReadStatus::Fail(
            OvndEntryWhy("ChFullAt", k + 1, c.fullAt, "") + "before the last spike of channel " +
            std::string(c.name.substr(0, 20)) + " at " + FormatShortest(last) + " s");
        return false;
      }
      NoteMEAListFull(wells, w, e, 0, fullAt);
    }
    order.Restart(0);
    for (int32_t j = 0; j < stored; ++j) {
      float t = ReadF32(bytes.data() + c.pos + 8 * static_cast<int64_t>(j));
      if (!order.Add(0, t, [&] {
            return "channel " + std::string(c.name) + ", spike " + std::to_string(j + 1);
          }))
        return false;
      if (list) list[j] = t;
      largest = std::max(largest, static_cast<double>(t));
    }
    *count = list ? stored : 0;
    if (std::string* entry = OvndNameEntry(wells, w, e))
      *entry = CutName(c.name, kElectrodeNameLength);
    return true;
  });
  if (!order.status().ok) return order.status();
  if (!ended.ok) return ended;
  // In a file of the MEA spike-time export (TaskCreate 5, every channel
  // placed) an electrode without spikes has a channel of 0 spikes; one the
  // file holds no channel for (its trace was refused when the spikes were
  // detected) is shown without spikes too, and named here. The recording's
  // electrodes are those up to the highest one the file holds in a well: a
  // recording of 60 electrodes fills 60 of the 64 places of the 8 x 8
  // layout, and the other four are no electrodes of it.
  if (h.TaskCreate == "5" && !h.ChPlaces.empty()) {
    std::vector<bool> held(static_cast<size_t>(wells * placesPerWell), false);
    int perWell = 0;
    for (const auto& [k, place] : placed) {
      held[static_cast<size_t>(place)] = true;
      perWell = std::max(perWell, place % placesPerWell + 1);
    }
    int64_t missing = 0, at = 0;
    for (int w = 0; w < wells; ++w)
      for (int e = 0; e < perWell; ++e)
        if (!held[static_cast<size_t>(w * placesPerWell + e)] && missing++ == 0)
          at = w * placesPerWell + e;
    if (missing > 0) {
      NoteAlso(" The file holds no channel for " + std::to_string(missing) +
               (missing == 1 ? " electrode" : " electrodes") + " of the layout (the first, well " +
               std::to_string(at / placesPerWell) + ", electrode " +
               std::to_string(at % placesPerWell) + "): " + (missing == 1 ? "it is" : "they are") +
               " shown without spikes.");
    }
  }
  NoteAlso(PlateSpikesLeftOutText(overCap, cap));
  // Names beyond the counts: channels whose records the header does not
  // count, so none of them is read.
  if (const int64_t named = OvndEntries(h.ChNames); named > counted) {
    std::string_view names = h.ChNames;
    for (int64_t k = 0; k < counted; ++k) NextOvndEntry(names);
    const int64_t uncounted = named - counted;
    NoteAlso(" The header names " + std::to_string(named) + " channels (ChNames) and counts the " +
             "spikes of " + std::to_string(counted) + " (NumSpikes): " +
             (uncounted == 1 ? "the channel without a count (\""
                             : "the " + std::to_string(uncounted) +
                                   " channels without a count (the first, \"") +
             std::string(NextOvndEntry(names).substr(0, 20)) + "\") " +
             (uncounted == 1 ? "is" : "are") + " left out.");
  }
  NoteAlso(PlateSpikesWithoutPlaceText(
      unplaced.spikes, unplaced.Text("whose names and places give no electrode of the layout")));
  NoteAlso(PlateSpikesWithoutPlaceText(
      replaced.spikes, replaced.Text("that a later channel of the same electrode replaces")));
  if (ReadStatus end = CheckSpikeRecordingEnd(largest); !end.ok) return end;
  rec.RecordingDuration = static_cast<float>(largest * 1.005);
  return ReadStatus::Ok();
}

ReadStatus ReadOvndSpikes(const std::filesystem::path& path) {
  return ParseFile(path, [](std::string_view b) { return ParseOvndSpikes(b); });
}

}  // namespace ovn

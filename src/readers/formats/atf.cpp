#include "readers/formats/atf.h"

#include <algorithm>
#include <cmath>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "readers/io/channel_units.h"
#include "readers/io/extremes.h"
#include "readers/io/file_problem.h"
#include "readers/io/last_row.h"
#include "readers/io/mapped_file.h"
#include "readers/io/plausible.h"
#include "readers/io/shortfall.h"
#include "readers/io/text_lines.h"

namespace ovn {

ATFReaderState atf;

namespace {

constexpr const char* kModeNames[6] = {
    "",         "Variable-Length Event Driven", "Fixed-Length Event Driven",
    "Gap Free", "High-Speed OScilloscope",      "Episodic Stimulation"};

std::string RemoveQuotes(std::string_view line) {
  std::string s;
  s.reserve(line.size());
  for (char c : line)
    if (c != '"') s.push_back(c);
  return s;
}

std::string Cut(std::string_view s, size_t n) {
  return std::string(s.substr(0, n));
}

// A title line: its first four characters, quotes removed, are "Time".
bool IsTitleLine(std::string_view line) {
  // Quotes may stand anywhere; only the first few characters matter.
  std::string head;
  for (char c : line) {
    if (c == '"') continue;
    head.push_back(c);
    if (head.size() == 4) break;
  }
  return head == "Time";
}

// Moves the cursor behind the title line; false when the file has none.
bool SkipToData(LineCursor& cur) {
  std::string_view line;
  if (!cur.Next(line)) return false;  // line 1
  while (cur.Next(line))
    if (IsTitleLine(line)) return true;
  return false;
}

bool IsBlankLine(std::string_view line) {
  return IsBlankRow(line);
}

// The last row of a file of `columns` data columns after the time.
LastRow CheckLastATFRow(std::string_view data, int64_t columns) {
  return CheckLastRow(data, RowFields{"\t", false, columns + 1});
}

// Splits off the text up to the next tab; `rest` keeps what follows the tab.
// Returns false when there is no tab (then `field` is the whole rest).
bool NextField(std::string_view& rest, std::string_view& field) {
  size_t t = rest.find('\t');
  if (t == std::string_view::npos) {
    field = rest;
    rest = {};
    return false;
  }
  field = rest.substr(0, t);
  rest = rest.substr(t + 1);
  return true;
}

// Position just past the line end at or after `from` (the data's size when
// there is none): the start of a line, so that splitting there cuts no line.
size_t NextLineStart(std::string_view data, size_t from) {
  size_t i = from;
  const size_t n = data.size();
  while (i < n && data[i] != '\n' && data[i] != '\r') ++i;
  if (i >= n) return n;
  if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
  return i + 1;
}

// Lines of `data` that are not blank, as the row parser counts them.
int64_t CountRows(std::string_view data) {
  LineCursor cur(data);
  std::string_view line;
  int64_t rows = 0;
  while (cur.Next(line))
    if (!IsBlankLine(line)) ++rows;
  return rows;
}

// The field's value; 0 and `bad` raised when the field is empty, not a
// number, or NaN or infinite ("nan", "inf").
double ValueOrZero(std::string_view field, int64_t& bad) {
  double v;
  if (ParseDouble(field, v) && std::isfinite(v)) return v;
  ++bad;
  return 0.0;
}

// The refusal of rows whose values are not all numbers: flat zeros in their
// place would pass for a silent recording.
// `firstRow` counts from 0, `firstColumn` from 1 (the time column).
ReadStatus NotNumbers(int64_t bad, int64_t firstRow, int64_t firstColumn) {
  return ReadStatus::Fail(std::to_string(bad) + (bad == 1 ? " value is" : " values are") +
                          " empty or not a number, the first in data row " +
                          std::to_string(firstRow + 1) + ", column " + std::to_string(firstColumn));
}

void ResetATFFactors() {
  for (int k = 0; k < 4; ++k) {
    atf.CurrentFactor[k] = 1;
    atf.VoltageFactor[k] = 1;
  }
}

// The factors this reader derived become the shared unit factors.
void PublishFactors() {
  for (int k = 0; k < 4; ++k) {
    ABFUnitFactor.Current[k] = atf.CurrentFactor[k];
    ABFUnitFactor.Voltage[k] = atf.VoltageFactor[k];
  }
}

// Every data reader needs at least one row, and every stored value must be a
// float (a value beyond the float range becomes infinite).
// The samples are in the slots of the layout of `layout` channels,
// `samples` each.
ReadStatus RowsRead(int64_t rows, int layout, int64_t samples) {
  if (rows < 1) return ReadStatus::Fail("no data rows after the title line");
  for (int k = 0; k < 4; ++k)
    if (std::isinf(rec.ChannelMin[k]) || std::isinf(rec.ChannelMax[k]))
      return ReadStatus::Fail(
          "values of signal " + std::to_string(k) + " lie beyond the range of the stored samples" +
          (k < layout ? FirstNotFiniteText(TraceSlot(layout, k), samples) : std::string()));
  return ReadStatus::Ok();
}

std::string SignalUnitUpper(const ATFHeader& h, int k) {
  return UpperCase(TrimBlanks(h.SignalUnits[k]));
}

}  // namespace

const char* ATFModeName(int mode) {
  return (mode >= 1 && mode <= 5) ? kModeNames[mode] : "";
}

void InitFileRead() {
  atf.MultI = 1;
  atf.MultV = 1;
}

std::string GetATFChannelUnits(const ATFHeader& h, int k) {
  return UpperChannelText(h.SignalUnits, kATFMaxSignals, k);
}

std::string GetATFChannelName(const ATFHeader& h, int k) {
  return UpperChannelText(h.SignalNames, kATFMaxSignals, k);
}

void DetectATFChannelRoles(ATFHeader& h) {
  ResetChannelRoles();
  for (int k = 0; k < 4; ++k) {
    h.SignalNames[k] = Cut(TrimBlanks(h.SignalNames[k]), 10);
    h.SignalUnits[k] = Cut(TrimBlanks(h.SignalUnits[k]), 8);
  }
  const int n = std::clamp<int>(h.SignalCount, 0, kATFMaxSignals);
  DetectRolesFromText(h.SignalNames, h.SignalUnits, n, /*shortNames=*/false);
}

ReadStatus ParseATFHeader(std::string_view data, ATFHeader& h) {
  data = WithoutByteOrderMark(data);
  atf.ATFReadError = 1;
  rec.StepsFromHeader = 0;
  atf.HoldI = atf.IniI = atf.IncI = atf.DurI = atf.StepI = 0;
  atf.MultI = atf.MultV = 1;
  atf.OffsI = atf.OffsV = 0;
  atf.ColumnCount = 0;
  atf.SignalsExported = 0;
  h = ATFHeader{};
  ResetChannelRoles();

  LineCursor cur(data);
  std::string_view line;
  if (std::string why = cur.FirstLine(line, "ATF"); !why.empty()) return ReadStatus::Fail(why);
  {
    size_t t = line.find('\t');
    h.Version = Cut(t == std::string_view::npos ? line : line.substr(t + 1), 8);
  }

  int signals = 0;
  bool titleFound = false;
  while (!titleFound && cur.Next(line)) {
    if (line.empty()) continue;
    const std::string s = RemoveQuotes(line);
    const int eq = CharPos(s, '=');
    if (eq > 0) {
      const std::string_view key = std::string_view(s).substr(0, eq - 1);
      const std::string_view value = std::string_view(s).substr(eq);
      if (key == "AcquisitionMode") {
        for (int m = 1; m <= 5; ++m)
          if (value == kModeNames[m]) h.AcquisitionMode = static_cast<int16_t>(m);
      } else if (key == "SignalsExported") {
        signals = 0;
        std::string_view rest = value;
        for (;;) {
          size_t c = rest.find(',');
          std::string_view piece = c == std::string_view::npos ? rest : rest.substr(0, c);
          if (signals < kATFMaxSignals) h.SignalNames[signals] = Cut(piece, 10);
          ++signals;
          if (c == std::string_view::npos) break;
          rest = rest.substr(c + 1);
        }
        atf.SignalsExported = 1;
      }
    }
    // The episodic protocol's fields: a multiplier or offset kept as read,
    // or a current or time kept in single precision.
    struct Key {
      std::string_view name;
      double ATFReaderState::*wide;
      float ATFReaderState::*narrow;
    };
    static constexpr Key keys[] = {
        {"Mult(I)", &ATFReaderState::MultI, nullptr}, {"Offs(I)", &ATFReaderState::OffsI, nullptr},
        {"Mult(V)", &ATFReaderState::MultV, nullptr}, {"Offs(V)", &ATFReaderState::OffsV, nullptr},
        {"Hold(I)", nullptr, &ATFReaderState::HoldI}, {"Step(I)", nullptr, &ATFReaderState::StepI},
        {"Ini(I)", nullptr, &ATFReaderState::IniI},   {"Inc(I)", nullptr, &ATFReaderState::IncI},
        {"Dur(I)", nullptr, &ATFReaderState::DurI}};
    for (const Key& k : keys) {
      if (!s.starts_with(k.name)) continue;
      double v;
      if (eq > 0 && ParseDouble(std::string_view(s).substr(eq), v)) {
        if (k.wide)
          atf.*k.wide = v;
        else
          atf.*k.narrow = static_cast<float>(v);
      }
    }
    if (s.starts_with("Time")) {
      titleFound = true;
      std::string_view rest = s;
      std::string_view title;
      if (!NextField(rest, title)) break;  // only the time column
      bool more = true;
      while (more) {
        more = NextField(rest, title);
        const int open = CharPos(title, '(');
        const int close = CharPosLast(title, ')');
        std::string_view unit, name = title;
        if (open > 0) name = title.substr(0, open - 1);
        if (open > 0 && close > open) unit = title.substr(open, close - open - 1);
        ++atf.ColumnCount;
        if (atf.ColumnCount <= kATFMaxColumns) {
          atf.ColumnUnit[atf.ColumnCount] = Cut(unit, 4);
          if (!atf.SignalsExported) atf.ColumnName[atf.ColumnCount] = Cut(name, 4);
        }
      }
      // Columns beyond the table are not kept.
      atf.ColumnCount = std::min(atf.ColumnCount, kATFMaxColumns);
    }
  }
  if (!titleFound) return ReadStatus::Fail("no title line (a line beginning \"Time\")");

  // The sample interval from the times of the first two data rows.
  float t[2] = {0, 0};
  int times = 0;
  // A file that ends before its second row, or inside it (a last row that
  // stops short), does not give the interval.
  const LastRow last = CheckLastATFRow(data, atf.ColumnCount);
  const char* rowsEnd = data.data() + last.rows.size();
  bool unended = true;
  for (int r = 0; r < 2 && cur.Next(line); ++r) {
    if (last.cut && line.data() >= rowsEnd) break;
    std::string_view rest = line, field;
    NextField(rest, field);
    if (ParseFloat(field, t[r])) ++times;
    unended = r == 0;
  }
  const float dt = t[1] - t[0];
  h.SampleInterval = times == 2 ? dt : 0.0f;
  rec.SampleInterval = h.SampleInterval;

  if (atf.SignalsExported) {
    for (int k = 0; k < std::min(signals, kATFMaxSignals); ++k)
      h.SignalUnits[k] = k + 1 <= atf.ColumnCount ? atf.ColumnUnit[k + 1] : std::string();
  } else {
    signals = 0;
    for (int c = 1; c <= atf.ColumnCount; ++c) {
      if (c == 1 || atf.ColumnName[c] != atf.ColumnName[c - 1] ||
          atf.ColumnUnit[c] != atf.ColumnUnit[c - 1]) {
        if (signals < kATFMaxSignals) {
          h.SignalNames[signals] = atf.ColumnName[c];
          h.SignalUnits[signals] = atf.ColumnUnit[c];
        }
        ++signals;
      }
    }
    h.AcquisitionMode = 5;
  }
  h.SignalCount = static_cast<int16_t>(std::min(signals, static_cast<int>(INT16_MAX)));

  DetectATFChannelRoles(h);

  // A header that names no signal, more than four, or whose first two rows do
  // not give a positive interval cannot be read: every step detector and every
  // duration divide by the interval.
  rec.ChannelCount = h.SignalCount;
  if (h.SignalCount < 1 || h.SignalCount > 4)
    return ReadStatus::Fail(std::to_string(h.SignalCount) + " signals; 1 to 4 are supported");
  if (times < 2 || unended)
    return ReadStatus::Fail(unended ? "the file ends inside its first two data rows, which give "
                                      "the sampling interval"
                                    : "the first two data rows do not give the sampling interval");
  if (ReadStatus interval = CheckSampleInterval(dt); !interval.ok) return interval;
  atf.ATFReadError = 0;
  if (rec.ChannelCount == 1 && atf.DurI > 0 && atf.IncI != 0) rec.StepsFromHeader = 1;
  return ReadStatus::Ok();
}

ReadStatus ReadATFHeader(const std::filesystem::path& path, ATFHeader& h) {
  return ParseFile(path, [&h](std::string_view text) { return ParseATFHeader(text, h); });
}

ReadStatus ParseATFSweeps(std::string_view data, const ATFHeader& h) {
  data = WithoutByteOrderMark(data);
  ClearShortfall();
  ResetATFFactors();
  for (int k = 0; k < 4; ++k) {
    const std::string u = SignalUnitUpper(h, k);
    if (u == "A")
      atf.CurrentFactor[k] = 1e12;
    else if (u == "NA")
      atf.CurrentFactor[k] = 1000;
    if (u == "V")
      atf.VoltageFactor[k] = 1000;
    else if (u == "UV")
      atf.VoltageFactor[k] = 0.001;
  }
  PublishFactors();
  rec.ChannelCount = h.SignalCount;
  rec.EpisodeCount = 0;
  rec.ChannelSamples[2] = 0;
  if (!rec.SweepStore || !rec.TraceStore)
    return ReadStatus::Fail("the sample store is not reserved");

  const int count = h.SignalCount;
  const int vm = rec.VmChannel[0], im = rec.ImChannel[0];
  double factor[kSweepSlots], offset[kSweepSlots];
  for (int i = 0; i < 4; ++i) atf.AppliedFactor[i] = 1;
  for (int i = 0; i < kSweepSlots; ++i) {
    factor[i] = 1;
    offset[i] = 0;
    if (i == im) {
      factor[i] = atf.MultI * atf.CurrentFactor[i];
      offset[i] = atf.OffsI;
      atf.AppliedFactor[i] = atf.CurrentFactor[i];
    } else if (i == vm) {
      factor[i] = atf.MultV * atf.VoltageFactor[i];
      offset[i] = atf.OffsV;
      atf.AppliedFactor[i] = atf.VoltageFactor[i];
    }
  }
  auto sameTitle = [](int a, int b) {
    auto name = [](int c) {
      return c >= 1 && c <= atf.ColumnCount ? atf.ColumnName[c] : std::string();
    };
    auto unit = [](int c) {
      return c >= 1 && c <= atf.ColumnCount ? atf.ColumnUnit[c] : std::string();
    };
    return name(a) == name(b) && unit(a) == unit(b);
  };

  // A file cut inside its last row keeps the rows before it.
  const LastRow last = CheckLastATFRow(data, atf.ColumnCount);
  LineCursor cur(last.rows);
  int32_t rows = 0;
  int lastSweep = 0;
  int64_t bad = 0, firstBadRow = -1, firstBadColumn = 0;
  if (count >= 1 && SkipToData(cur)) {
    std::string_view line;
    while (rows < kATFMaxSweepRows && cur.Next(line)) {
      if (IsBlankLine(line)) continue;
      std::string_view rest = line, field;
      bool more = NextField(rest, field);  // the time
      int i = 0, b = 1;
      // Every column of the title table gets a value; a missing field is 0,
      // and fields beyond the titled columns are not read.
      for (int col = 1; col <= atf.ColumnCount; ++col) {
        double v = 0;
        if (more) {
          more = NextField(rest, field);
          const int64_t before = bad;
          v = ValueOrZero(field, bad);
          if (bad != before && firstBadRow < 0) {
            firstBadRow = rows;
            firstBadColumn = col + 1;
          }
        }
        if (i < kSweepSlots && b <= kMaxEpisodes)
          SweepData(i, b)[rows] = static_cast<float>(factor[i] * v + offset[i]);
        lastSweep = b;
        if (atf.SignalsExported) {
          if (++i == count) {
            i = 0;
            ++b;
          }
        } else if (!sameTitle(b + 1, b)) {
          b = 1;
          ++i;
        } else {
          ++b;
        }
      }
      ++rows;
    }
  }
  if (bad > 0) return NotNumbers(bad, firstBadRow, firstBadColumn);
  rec.EpisodeCount = std::min(lastSweep, kMaxEpisodes);
  rec.ChannelSamples[2] = rows * rec.EpisodeCount;
  if (rows < kATFMaxSweepRows) NoteLastRow(last, rows);

  if (count == 1) rec.ChannelSamples[1] = rec.ChannelSamples[2];  // slot 0 of both layouts

  // Concatenate the sweeps of signals 0 and 1 into their slots of the
  // two-channel layout: sample j of sweep k at (k - 1) x rows + j. With
  // header steps only a voltage signal is kept. The views take the roles.
  ResetChannelExtremes();
  const bool headerSteps = rec.StepsFromHeader != 0;
  for (int slot = 0; slot < std::min(count, kSweepSlots); ++slot) {
    if (headerSteps && slot != vm) continue;
    float* dst = TraceSlot(2, slot);
    for (int k = 1; k <= rec.EpisodeCount; ++k)
      std::copy_n(SweepData(slot, k), rows, dst + static_cast<int64_t>(k - 1) * rows);
    float lo = kExtremeStart, hi = -kExtremeStart;
    for (int64_t i = 0; i < rec.ChannelSamples[2]; ++i) {
      lo = std::min(lo, dst[i]);
      hi = std::max(hi, dst[i]);
    }
    rec.ChannelMin[slot] = lo;
    rec.ChannelMax[slot] = hi;
  }
  if (headerSteps) {
    rec.ImTrace = nullptr;
    rec.VmTrace = nullptr;
    if (vm == 0 && count == 1) StepsFromATFHeader();
    return RowsRead(rows, 2, rec.ChannelSamples[2]);
  }
  rec.VmTrace = vm < kSweepSlots ? TraceSlot(2, vm) : nullptr;
  rec.ImTrace = im < kSweepSlots ? TraceSlot(2, im) : nullptr;
  return RowsRead(rows, 2, rec.ChannelSamples[2]);
}

ReadStatus ReadATFSweeps(const std::filesystem::path& path, const ATFHeader& h) {
  const MappedFile file(path);
  return ParseATFSweeps(file.text(), h);  // an unreadable file stores no rows
}

void StepsFromATFHeader() {
  atf.IVNegStepCount = 0;
  const int n = rec.EpisodeCount;
  const double dt = rec.SampleInterval;
  if (n < 1 || !(dt > 0)) {
    rec.EpisodeCount = 0;
    return;
  }
  const int32_t r = rec.ChannelSamples[2] / n;
  // The protocol's step must lie inside each episode: onset at or after the
  // episode's first sample, end before its last.
  int64_t on = static_cast<int64_t>(std::floor(static_cast<double>(atf.StepI) / dt));
  int64_t off = static_cast<int64_t>(
      std::floor((static_cast<double>(atf.StepI) + static_cast<double>(atf.DurI)) / dt));
  on = std::clamp<int64_t>(on, 0, std::max<int64_t>(r - 2, 0));
  off = std::clamp<int64_t>(off, on + 1, std::max<int64_t>(r - 1, on + 1));
  for (int k = 1; k <= n; ++k) {
    atf.IVIstepLevel[k] = static_cast<float>((k - 1) * static_cast<double>(atf.IncI) + atf.IniI);
    atf.IVIstep[k] = static_cast<float>(static_cast<double>(atf.IVIstepLevel[k]) - atf.HoldI);
    atf.IVIhold[k] = atf.HoldI;
    if (atf.IVNegStepCount == 0 && atf.IVIstep[k] >= 1) atf.IVNegStepCount = k;
    rec.StepDuration[k] = atf.DurI;
    rec.EpisodeStart[k] = static_cast<int32_t>(static_cast<int64_t>(k - 1) * r + on);
    rec.EpisodeEnd[k] = static_cast<int32_t>(static_cast<int64_t>(k - 1) * r + off);
    rec.EpisodeStartTime[k] = static_cast<float>(rec.EpisodeStart[k] * dt);
    rec.EpisodeEndTime[k] = static_cast<float>(rec.EpisodeEnd[k] * dt);
    rec.EpisodeLength[k] = static_cast<float>(r * dt);
  }
  atf.Irest = atf.HoldI;
  rec.MaxStepDuration = atf.DurI;
  rec.PreMargin = std::min(atf.StepI, cfg.PreMarginSetting);
  rec.PostMargin = static_cast<float>(std::min<double>(
      cfg.PostMarginSetting, r * dt - static_cast<double>(atf.DurI) - rec.PreMargin));
  rec.SweepWindow = rec.PreMargin + rec.MaxStepDuration + rec.PostMargin;

  // The single voltage channel lies in slot 0 of the two-channel layout.
  rec.ChannelCapacity = LayoutCapacity(2);
  rec.VmTrace = TraceSlot(2, 0);
  rec.VmWork = WorkSlot(2, 0);
  rec.ImTrace = nullptr;
  rec.TraceLength = rec.ChannelSamples[2];
  rec.ChannelSamples[1] = rec.ChannelSamples[2];  // slot 0 of both layouts: ChannelCount is 1
  rec.TraceDuration = rec.TraceLength * dt;
  rec.TraceScratch = rec.TraceLength < rec.ChannelCapacity / 2
                         ? rec.TraceStore + rec.ChannelCapacity / 2
                         : nullptr;
}

namespace {

// Continuous files: signal k of each row into slot k of the layout of N channels.
ReadStatus ParseContinuous(std::string_view data, const ATFHeader& h, bool current) {
  data = WithoutByteOrderMark(data);
  ClearShortfall();
  ResetATFFactors();
  for (int k = 0; k < 4; ++k) {
    const std::string u = SignalUnitUpper(h, k);
    if (current) {
      if (u == "NA") atf.CurrentFactor[k] = 1000;
    } else if (k < 2) {
      if (u == "V")
        atf.VoltageFactor[k] = 1000;
      else if (u == "UV")
        atf.VoltageFactor[k] = 0.001;
    }
  }
  PublishFactors();
  ResetChannelExtremes();
  const int n = h.SignalCount;
  for (int k = 0; k < 4; ++k) atf.AppliedFactor[k] = 1;
  if (n < 1 || n > 4) return ReadStatus::Fail("the header was not read");
  if (!rec.TraceStore) return ReadStatus::Fail("the sample store is not reserved");
  rec.ChannelCapacity = LayoutCapacity(n);
  rec.ChannelSamples[n] = 0;
  float* slot[4];
  double factor[4];
  for (int k = 0; k < n; ++k) {
    slot[k] = TraceSlot(n, k);
    factor[k] = current ? atf.CurrentFactor[k] : atf.VoltageFactor[k];
    atf.AppliedFactor[k] = factor[k];
  }
  // A file cut inside its last row keeps the rows before it.
  const LastRow last = CheckLastATFRow(data, n);
  const std::string_view whole = last.rows;
  LineCursor head(whole);
  int32_t rows = 0;
  if (SkipToData(head)) {
    // The rows are parsed in line-aligned pieces of the data, on several
    // threads for a large file: a first pass counts each piece's rows, so
    // every piece knows where its rows go; the result equals a parse in one
    // piece (the extremes are combined in piece order). About four pieces of
    // equal bytes per thread, taken in turn by whichever thread is free, so
    // that the threads finish together even when some get less of their CPU.
    const std::string_view body = whole.substr(head.Position());
    const int64_t capacity = rec.ChannelCapacity;
    constexpr int64_t kMinBytesPerThread = int64_t{2} << 20, kMinBytesPerPiece = int64_t{1} << 20;
    constexpr int kPiecesPerThread = 4, kMaxPieces = kPiecesPerThread * kMaxWorkers;
    const int64_t size = static_cast<int64_t>(body.size());
    const int threads = std::max(1, ParallelChunkCount(size, kMinBytesPerThread));
    const int64_t wanted = threads == 1 ? 1
                                        : std::clamp<int64_t>(size / kMinBytesPerPiece, threads,
                                                              int64_t{kPiecesPerThread} * threads);
    size_t cut[kMaxPieces + 1];
    cut[0] = 0;
    for (int64_t c = 1; c < wanted; ++c)
      cut[c] = NextLineStart(body, std::max(cut[c - 1], body.size() * static_cast<size_t>(c) /
                                                            static_cast<size_t>(wanted)));
    cut[wanted] = body.size();
    int64_t counts[kMaxPieces] = {};
    const auto chunkText = [&](int64_t c) { return body.substr(cut[c], cut[c + 1] - cut[c]); };
    ParallelPieces(static_cast<int>(wanted), [&](int c) { counts[c] = CountRows(chunkText(c)); });
    int64_t first[kMaxPieces + 1];
    first[0] = 0;
    for (int64_t c = 0; c < wanted; ++c) first[c + 1] = first[c] + counts[c];
    float lo[kMaxPieces][4], hi[kMaxPieces][4];
    int64_t bads[kMaxPieces] = {}, firstBad[kMaxPieces], firstBadCol[kMaxPieces];
    ParallelPieces(static_cast<int>(wanted), [&](int c) {
      // The piece's extremes and bad values in locals, stored once at its
      // end: the arrays of neighbouring pieces share cache lines.
      float chunkLo[4], chunkHi[4];
      for (int k = 0; k < n; ++k) {
        chunkLo[k] = rec.ChannelMin[k];
        chunkHi[k] = rec.ChannelMax[k];
      }
      int64_t bad = 0, badRow = -1, badCol = 0;
      LineCursor cur(chunkText(c));
      int64_t row = first[c];
      std::string_view line;
      while (row < capacity && cur.Next(line)) {
        if (IsBlankLine(line)) continue;
        std::string_view rest = line, field;
        bool more = NextField(rest, field);  // the time
        for (int k = 0; k < n; ++k) {
          double v = 0;
          if (more) {  // a row that ends early gives its missing signals 0
            if (k < n - 1) {
              more = NextField(rest, field);
            } else {
              field = rest;  // the last signal takes the rest of the row
              more = false;
            }
            v = ValueOrZero(field, bad);
            if (bad > 0 && badRow < 0) {
              badRow = row;
              badCol = k + 2;
            }
          }
          const float x = static_cast<float>(v * factor[k]);
          slot[k][row] = x;
          chunkLo[k] = std::min(chunkLo[k], x);
          chunkHi[k] = std::max(chunkHi[k], x);
        }
        ++row;
      }
      for (int k = 0; k < n; ++k) {
        lo[c][k] = chunkLo[k];
        hi[c][k] = chunkHi[k];
      }
      bads[c] = bad;
      firstBad[c] = badRow;
      firstBadCol[c] = badCol;
    });
    for (int64_t c = 0; c < wanted; ++c)
      for (int k = 0; k < n; ++k) {
        rec.ChannelMin[k] = std::min(rec.ChannelMin[k], lo[c][k]);
        rec.ChannelMax[k] = std::max(rec.ChannelMax[k], hi[c][k]);
      }
    rows = static_cast<int32_t>(std::min(first[wanted], capacity));
    int64_t bad = 0, firstBadRow = -1, firstBadColumn = 0;
    for (int64_t c = 0; c < wanted; ++c) {
      if (bads[c] > 0 && firstBadRow < 0) {
        firstBadRow = firstBad[c];
        firstBadColumn = firstBadCol[c];
      }
      bad += bads[c];
    }
    if (bad > 0) return NotNumbers(bad, firstBadRow, firstBadColumn);
    if (first[wanted] < capacity) NoteLastRow(last, rows);
  }
  rec.ChannelSamples[n] = rows;
  return RowsRead(rows, n, rows);
}

}  // namespace

ReadStatus ParseATFCurrent(std::string_view data, const ATFHeader& h) {
  return ParseContinuous(data, h, true);
}
ReadStatus ParseATFVoltage(std::string_view data, const ATFHeader& h) {
  return ParseContinuous(data, h, false);
}

ReadStatus ReadATFCurrent(const std::filesystem::path& path, const ATFHeader& h) {
  const MappedFile file(path);
  return ParseATFCurrent(file.text(), h);
}

ReadStatus ReadATFVoltage(const std::filesystem::path& path, const ATFHeader& h) {
  const MappedFile file(path);
  return ParseATFVoltage(file.text(), h);
}

}  // namespace ovn

#include "readers/formats/text_table.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/io/channel_units.h"
#include "readers/io/extremes.h"
#include "readers/io/file_problem.h"
#include "readers/io/last_row.h"
#include "readers/io/mapped_file.h"
#include "readers/io/plausible.h"
#include "readers/io/shortfall.h"
#include "readers/io/text_lines.h"

namespace ovn {

namespace {

bool IsBlank(char c) {
  return c == ' ';
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigitLike(char c, bool first) {
  if (c >= '0' && c <= '9') return true;
  if (c == '.') return true;
  return first && (c == '+' || c == '-');
}

// A data row starts with "+", "-", "." or a digit and ends with "." or a digit.
bool IsDataRow(std::string_view s) {
  return !s.empty() && IsDigitLike(s.front(), true) && IsDigitLike(s.back(), false);
}

// Position (1-based) of the first of `tags` found in `line`; 0 when none.
int FindTag(std::string_view line, std::initializer_list<const char*> tags, int* which) {
  int i = 0;
  for (const char* t : tags) {
    const int p = SubstrPos(line, t);
    if (p > 0) {
      if (which) *which = i;
      return p;
    }
    ++i;
  }
  return 0;
}

// Drops leading separator characters and blanks.
std::string_view DropLeading(std::string_view s, char sep) {
  while (!s.empty() && (s.front() == sep || IsBlank(s.front()))) s.remove_prefix(1);
  return s;
}

}  // namespace

ReadStatus ParseTextTable(std::string_view data, int mode) {
  // Without a byte-order mark a first row of numbers is the first data row.
  data = WithoutByteOrderMark(data);
  ClearShortfall();
  ResetUnitFactors();  // values are stored as the table holds them
  ResetChannelRoles();
  if (mode == 2) {
    rec.ImChannel[0] = 0;
    rec.VmChannel[0] = 1;
  } else {
    rec.VmChannel[0] = 0;
    rec.ImChannel[0] = 1;
  }
  rec.ChannelCount = 0;
  ResetChannelExtremes();

  LineCursor cur(data);
  std::string_view line;
  int a = 0, d = 0, b = 0;  // positions of the time, potential and current tags
  double timeScale = 1;
  int c = 0, n = 0;  // columns of the voltage and the current (1-based; 0 none)
  bool dataFound = false;
  while (cur.Next(line)) {
    if (cur.AtEnd())
      return ReadStatus::Fail(data.empty() ? "empty file" : "no data rows after the header");
    if (line.empty()) continue;
    std::string_view s = TrimView(line);
    if (s.empty()) s = line.substr(0, 1);
    if (IsDataRow(s)) {
      line = s;
      dataFound = true;
      break;
    }
    if (a == 0) {
      int which = 0;
      a = FindTag(s, {"[s]", "(s)", "[ms]", "(ms)"}, &which);
      if (a > 0) timeScale = which >= 2 ? 0.001 : 1.0;
    }
    if (d == 0) d = FindTag(s, {"[V]", "(V)", "[mV]", "(mV)"}, nullptr);
    if (b == 0) b = FindTag(s, {"[nA]", "(nA)", "[pA]", "(pA)"}, nullptr);
    if (d > 0) {
      c = 1 + (a > 0 && a < d) + (b > 0 && b < d);
      rec.VmChannel[0] = std::max(c - 2, 0);
    }
    if (b > 0) {
      n = 1 + (a > 0 && a < b) + (d > 0 && d < b);
      rec.ImChannel[0] = std::max(n - 2, 0);
    }
  }
  if (!dataFound)
    return ReadStatus::Fail(data.empty() ? "empty file" : "no data rows after the header");

  char sep = '*';
  if (line.find('\t') != std::string_view::npos)
    sep = '\t';
  else if (line.find(';') != std::string_view::npos)
    sep = ';';
  else if (line.find(',') != std::string_view::npos)
    sep = ',';
  else if (line.find(' ') != std::string_view::npos)
    sep = ' ';

  // A last row without a line end is read when it holds every field of the
  // row above it; one that stops short is left out.
  const char seps[2] = {sep == '*' ? '\0' : sep, '\0'};
  LastRow last = CheckLastRow(data, RowFields{seps, true, 0});
  // True when `line` lies after the rows that are read.
  const auto pastRows = [&last, data](std::string_view row) {
    return last.cut && row.data() >= data.data() + last.rows.size();
  };

  const int channels = std::max(std::max(n, c) - 1, 0);
  rec.ChannelCount = channels;
  int32_t limit = channels == 0 ? kEventCapacity : LayoutCapacity(channels);
  if (mode == 3) limit = std::min(limit, kEventCapacity);  // SpikeTimes holds 98,304
  if (channels > 0 && !rec.TraceStore) return ReadStatus::Fail("the sample store is not reserved");
  float* one = channels == 1 ? TraceSlot(1, 0) : nullptr;
  float* vmSlot = channels == 2 ? TraceSlot(2, rec.VmChannel[0]) : nullptr;
  float* imSlot = channels == 2 ? TraceSlot(2, rec.ImChannel[0]) : nullptr;

  int32_t rows = 0;
  double prev = -1, t = -1, interval = 0;
  ReadStatus times = ReadStatus::Ok();   // spike lists: times in order, within 0..1e7 s
  ReadStatus values = ReadStatus::Ok();  // the first value that is not a usable sample
  // A signal field that is there must be a number within what an amplifier
  // gives; the first that is not is named with its row.
  const auto check = [&values, &rows](std::string_view field, bool parsed, double v, int column,
                                      bool voltage) {
    if (!values.ok) return;
    const std::string where = "data row " + std::to_string(rows + 1) + ", column " +
                              std::to_string(column) + " (the " +
                              (voltage ? "voltage" : "current") + ")";
    const double limit = voltage ? kLargestPotential : kLargestCurrent;
    if (!parsed)
      values = ReadStatus::Fail(where + " holds \"" + std::string(field.substr(0, 20)) +
                                "\", not a number");
    else if (!(std::fabs(v) <= limit))
      values = ReadStatus::Fail(where + " holds " + FormatShortest(v) + ", beyond the " +
                                FormatShortest(limit) + " that any amplifier gives");
  };
  // A time that is not a number repeats the time above it (-1 above the
  // first row), so every sample keeps its place. Two cases would make wrong
  // data and refuse the table: in a spike list a repeated time is a spike
  // that is not there, and right after the first time the repeat would give
  // the next row twice the sampling interval.
  ReadStatus timeValues = ReadStatus::Ok();
  bool haveRow = true;
  while (haveRow && rows < limit && !pastRows(line)) {
    std::string_view row = DropLeading(line, sep);
    if (!TrimView(row).empty()) {
      // Field 1: the time.
      size_t p = row.find(sep);
      std::string_view f1 = p == std::string_view::npos ? row : row.substr(0, p);
      double v;
      const bool timeParsed = ParseDouble(f1, v) && std::isfinite(v * timeScale);
      t = timeParsed ? v * timeScale : prev;
      if (!timeParsed && (mode == 3 || (interval == 0 && prev > -1)) && timeValues.ok)
        timeValues = ReadStatus::Fail("data row " + std::to_string(rows + 1) +
                                      ", column 1 (the time) holds \"" +
                                      std::string(TrimView(f1).substr(0, 20)) + "\", not a number");
      // Spike times stand in order: an unended last row whose time is before
      // the one above it is a number cut short, and is left out.
      if (mode == 3 && timeParsed && rows > 0 && t < prev && times.ok && PlausibleTime(t) &&
          IsUnendedLastRow(last, data, line)) {
        CutLastRow(last, data, TimeBeforeAboveWhy(t, prev, ""));
        t = prev;
        break;
      }
      if (mode == 3) {
        ev.SpikeTimes[rows] = static_cast<float>(t);
        if (times.ok && !PlausibleTime(t))
          times = CheckTime(t, "spike time " + std::to_string(rows + 1));
        if (times.ok && rows > 0 && t < prev)
          times = ReadStatus::Fail("spike time " + std::to_string(rows + 1) + " (" +
                                   FormatShortest(t) + " s) is before the one above it");
      }
      if (interval == 0 && t > -1 && prev > -1) interval = t - prev;
      double volt = 0, curr = 0;
      if (p != std::string_view::npos) {
        std::string_view rest = DropLeading(row.substr(p + 1), sep);
        size_t q = rest.find(sep);
        std::string_view f2 = q == std::string_view::npos ? rest : rest.substr(0, q);
        const bool ok2 = ParseDouble(f2, v);
        if (c == 2 || n == 2) check(f2, ok2, v, 2, c == 2);
        if (ok2) {
          if (c == 2) volt = v;
          if (n == 2) curr = v;
        }
        if (q != std::string_view::npos) {
          rest = DropLeading(rest.substr(q + 1), sep);
          size_t r = rest.find(sep);
          std::string_view f3 = r == std::string_view::npos ? rest : rest.substr(0, r);
          const bool ok3 = ParseDouble(f3, v);
          if (c == 3 || n == 3) check(f3, ok3, v, 3, c == 3);
          if (ok3) {
            if (c == 3) volt = v;
            if (n == 3) curr = v;
          }
        }
      }
      // The extremes follow every stored value of its channel.
      auto store = [rows](float* slot, int ch, double value) {
        const float x = static_cast<float>(value);
        slot[rows] = x;
        rec.ChannelMin[ch] = std::min(rec.ChannelMin[ch], x);
        rec.ChannelMax[ch] = std::max(rec.ChannelMax[ch], x);
      };
      if (channels == 1) {
        store(one, 0, c == 2 ? volt : curr);
      } else if (channels == 2) {
        if (c > 1 && vmSlot) store(vmSlot, rec.VmChannel[0], volt);
        if (n > 1 && imSlot) store(imSlot, rec.ImChannel[0], curr);
      }
      prev = t;
      ++rows;
    }
    haveRow = cur.Next(line);
  }

  rec.SampleInterval = interval;
  // The samples count under the layout that holds them, so that the channel
  // views never take a length left by an earlier recording.
  if (channels >= 1) rec.ChannelSamples[channels] = rows;
  if (mode == 1) rec.ChannelSamples[2] = rows;
  if (mode == 3) {
    ev.SpikeCount = rows;
    rec.RecordingDuration = rows > 0 ? static_cast<float>(t * 1.002) : 0.0f;
  }
  // A last row left out is noted when the rows ran to it (not when they
  // stopped at the capacity before it).
  if (!haveRow || pastRows(line)) NoteLastRow(last, rows);
  if (mode == 3) ev.SpikeStoreFullAt = 0;
  if (mode == 3 && rows == limit) {
    // The spike times the store has no room for are counted for the note;
    // the kept ones cover the train up to the first of them.
    int64_t leftOut = 0;
    double firstLeftOut = t;
    for (; haveRow && !pastRows(line); haveRow = cur.Next(line)) {
      const std::string_view row = DropLeading(line, sep);
      if (TrimView(row).empty()) continue;
      double v;
      if (++leftOut == 1 && ParseDouble(row.substr(0, row.find(sep)), v))
        firstLeftOut = v * timeScale;
    }
    NoteAlso(SpikeTimesLeftOutText(rows, rows + leftOut, t));
    ev.SpikeStoreFullAt = SpikeStoreFullTime(leftOut, t, firstLeftOut);
  }
  if (!timeValues.ok) return timeValues;
  if (rows < kTextTableMinRows)
    return ReadStatus::Fail(std::to_string(rows) + " data rows; at least " +
                            std::to_string(kTextTableMinRows) + " are needed");
  if (mode == 3) {
    if (!times.ok) return times;
    if (!(rec.RecordingDuration > 0 && std::isfinite(rec.RecordingDuration)))
      return ReadStatus::Fail("the last spike time is not after 0 s");
    if (ReadStatus end = CheckSpikeRecordingEnd(t); !end.ok) return end;
    return ReadStatus::Ok();
  }
  if (!values.ok) return values;
  if (ReadStatus dt = CheckSampleInterval(interval); !dt.ok) {
    dt.reason += " (time column)";
    return dt;
  }
  for (int k = 0; k < channels; ++k)
    if (std::isinf(rec.ChannelMin[k]) || std::isinf(rec.ChannelMax[k]))
      return ReadStatus::Fail("values of column " + std::to_string(k + 2) +
                              " lie beyond the range of the stored samples" +
                              FirstNotFiniteText(TraceSlot(channels, k), rows));
  return ReadStatus::Ok();
}

ReadStatus ReadTextTable(const std::filesystem::path& path, int mode) {
  return ParseFile(path, [mode](std::string_view text) { return ParseTextTable(text, mode); });
}

}  // namespace ovn

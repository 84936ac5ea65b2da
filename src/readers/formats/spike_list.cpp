#include "readers/formats/spike_list.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/spike_times.h"
#include "readers/io/file_problem.h"
#include "readers/io/last_row.h"
#include "readers/io/mapped_file.h"
#include "readers/io/plausible.h"
#include "readers/io/shortfall.h"

namespace ovn {

namespace {

// Field `k` (1-based) of a comma-separated line; `followed` tells whether a
// comma ends it. Empty when the line has fewer fields.
std::string_view Field(std::string_view line, int k, bool* followed = nullptr) {
  size_t start = 0;
  for (int i = 1; i < k; ++i) {
    size_t c = line.find(',', start);
    if (c == std::string_view::npos) {
      if (followed) *followed = false;
      return {};
    }
    start = c + 1;
  }
  size_t end = line.find(',', start);
  if (followed) *followed = end != std::string_view::npos;
  return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The counts and names of the one-well view: the list read next names only
// the electrodes it holds, and no name of the recording before stays.
void ClearOneWellCounts() {
  for (int e = 0; e < kMaxElectrodes; ++e) {
    rec.MEASpikeCounts1[e * 2] = 0;
    rec.MEASpikeCounts1[e * 2 + 1] = 0;
    rec.ElectrodeNames[e].clear();
  }
}

// Stores spike `slot` (1-based) of electrode `e` of the one-well view; the
// electrode's count becomes `slot`. Returns false when the value is not
// stored. The time is checked in list `key` of `order` (its column); a time
// outside 0..1e7 s or before the one above it is not stored and ends the
// list, naming the column and the file's data row `row`.
// Spike times that a full list had no room for, counted by StoreOneWell
// for the note of the reader that runs.
int64_t overCapacity = 0;

// Spike times of the columns that have no place in the one-well view, and
// those columns (0-based), for the note of the reader that runs. A column is
// one bit: a row of millions of fields costs no more than the row.
struct UnplacedColumns {
  int64_t spikes = 0;
  std::vector<bool> seen;
  size_t columns = 0, first = 0, last = 0;

  // Counts the field of column `col` when it holds a spike time.
  void Add(size_t col, std::string_view field) {
    double v;
    if (!ParseDouble(field, v)) return;
    ++spikes;
    if (col >= seen.size()) seen.resize(col + 1);
    if (seen[col]) return;
    seen[col] = true;
    first = columns++ == 0 ? col : std::min(first, col);
    last = std::max(last, col);
  }
  // "columns 65 to 100", "column 7", or "3 columns from column 5 to column
  // 9" when they are not next to each other (1-based, as a user counts).
  std::string Text() const {
    if (columns == 0) return {};
    const auto from = static_cast<int64_t>(first) + 1, to = static_cast<int64_t>(last) + 1;
    if (to - from + 1 == static_cast<int64_t>(columns)) return NumberedSpan("column", from, to);
    return std::to_string(columns) + " columns from column " + std::to_string(from) +
           " to column " + std::to_string(to);
  }
};

bool StoreOneWell(int e, int32_t slot, std::string_view field, double scale, double& last,
                  SpikeTimeOrder& order, size_t key, int32_t row) {
  if (e < 0 || e >= kMaxElectrodes || slot < 1) return false;
  double v;
  if (!ParseDouble(field, v)) return false;
  if (slot > MEASpikesPerSub(1)) {
    ++overCapacity;
    NoteMEAListFull(1, 0, e, 0, v * scale);
    return false;
  }
  if (!order.Add(key, v * scale, [&] {
        return "column " + std::to_string(key + 1) + ", row " + std::to_string(row);
      }))
    return false;
  float* list = PlateSpikeList(1, 0, e);
  if (!list) return false;
  list[slot - 1] = static_cast<float>(v * scale);
  rec.MEASpikeCounts1[e * 2] = slot;
  last = std::max(last, v);  // the latest spike, wherever it stands in the list
  return true;
}

// Calls visit(column, field) for each field of a spike-list row that holds
// text: the fields before each comma (an empty one is a column without a
// spike) and the text after the last comma when it is longer than
// `shortest` characters. Returns that text when it is too short to be read
// (a field the row leaves out), else an empty view.
template <class Visit>
std::string_view WalkSpikeRow(std::string_view p, size_t shortest, Visit visit) {
  size_t col = 0;
  for (size_t c; (c = p.find(',')) != std::string_view::npos; ++col) {
    if (c > 0) visit(col, p.substr(0, c));
    p.remove_prefix(c + 1);
  }
  if (p.size() > shortest) {
    visit(col, p);
    return {};
  }
  return p;
}

// The unended last row of a spike list (`line`) is taken as cut when its
// time in some column is before the one above it (a number cut short, "12"
// of "127.5"): it is left out, and the caller reads no further. Otherwise it
// is read as any row: a last field too short to be read is passed over, as
// in a row with its line end. `time` gives a field's time in s and its list
// in `order` (false when the field stores nothing). Returns true when the
// row was left out.
template <class Time>
bool CutUnorderedLastRow(LastRow& last, std::string_view bytes, std::string_view line,
                         std::string_view p, size_t shortest, const SpikeTimeOrder& order,
                         Time time) {
  if (!IsUnendedLastRow(last, bytes, line)) return false;
  std::string why;
  WalkSpikeRow(p, shortest, [&](size_t col, std::string_view f) {
    double t, above;
    size_t list;
    if (why.empty() && time(col, f, t, list) && order.Breaks(list, t, above))
      why = TimeBeforeAboveWhy(t, above, " in column " + std::to_string(col + 1));
  });
  if (!why.empty()) {
    CutLastRow(last, bytes, why);
    return true;
  }
  return false;
}

// The spike times that the one-well view holds for its electrodes from
// `inUse` on, which no view shows and no analysis reads, and those
// electrodes (the first and the last); 0 when there are none.
int64_t SpikesBeyondInUse(int32_t inUse, int& electrodes, int& first, int& last) {
  int64_t spikes = 0;
  electrodes = 0;
  first = last = -1;
  for (int e = std::max(inUse, 0); e < kMaxElectrodes; ++e) {
    const int32_t n = rec.MEASpikeCounts1[e * 2];
    if (n <= 0) continue;
    spikes += n;
    ++electrodes;
    if (first < 0) first = e;
    last = e;
  }
  return spikes;
}

// Electrode index of a spike-column name: the integer after its last "_"
// (the whole name when it has none); -1 when that is not a number in 0..63.
int ColumnElectrode(std::string_view name) {
  size_t us = name.rfind('_');
  std::string_view num = us == std::string_view::npos ? name : name.substr(us + 1);
  int32_t v;
  if (!ParseInt32(num, v) || v < 0 || v >= kMaxElectrodes) return -1;
  return v;
}

}  // namespace

// ---- "Multi Channel" export --------------------------------------------------------

namespace {

// A last row without a line end is read unless its last number stops short
// (rows end after the last column that still has a spike, so their fields
// are not counted).
LastRow CheckLastCSVRow(std::string_view bytes) {
  return CheckLastRow(bytes, RowFields{",", false, -1});
}

// The start of a read of a one-well list: nothing left of the list before
// (its counts, names, duration and the times it had no room for); `bytes`
// without its byte order mark, and its last row checked.
LastRow StartOneWellList(std::string_view& bytes) {
  overCapacity = 0;
  bytes = WithoutByteOrderMark(bytes);
  rec.RecordingDuration = 0;
  ClearOneWellCounts();
  return CheckLastCSVRow(bytes);
}

}  // namespace

ReadStatus ParseMultiChannelCSV(std::string_view bytes) {
  LastRow lastRow = StartOneWellList(bytes);
  LineCursor lines(lastRow.rows);
  std::string_view line;
  for (int i = 1; i <= 5; ++i)
    if (!lines.Next(line)) return ReadStatus::Fail("fewer than 5 lines");
  if (!(line.size() >= 20 && line.substr(14, 6) == "Neural"))
    return ReadStatus::Fail("line 5 does not name the \"Neural\" data");
  std::string_view names;
  lines.Next(names);  // line 6
  names = {};
  lines.Next(names);  // line 7

  // Names: each field up to the first empty one, cut after its first ")".
  int k = 0;
  bool stoppedAtEmpty = false;
  auto takeName = [&](std::string_view f) {
    size_t close = f.find(')');
    std::string_view name =
        close == std::string_view::npos ? std::string_view{} : f.substr(0, close + 1);
    if (k < kMaxElectrodes) rec.ElectrodeNames[k] = CutName(name, kElectrodeNameLength);
    ++k;
  };
  for (size_t c; (c = names.find(',')) != std::string_view::npos;) {
    if (c == 0) {
      stoppedAtEmpty = true;
      break;
    }
    takeName(names.substr(0, c));
    names.remove_prefix(c + 1);
  }
  if (!stoppedAtEmpty && names.size() > 2) takeName(names);

  // Rows: column j holds the next spike of electrode j in µs. An empty cell
  // (a column that ends before the others, or a gap) is no spike, so each
  // value goes after the column's last one.
  double last = 0;
  bool any = false;
  SpikeTimeOrder order(kMaxElectrodes);
  UnplacedColumns unplaced;  // columns beyond the view's electrodes
  int32_t r = 1;
  for (; order.status().ok && lines.Next(line); ++r) {
    const auto time = [](size_t col, std::string_view f, double& t, size_t& list) {
      list = col;
      if (!ParseDouble(f, t)) return false;
      t *= 1e-6;
      return true;
    };
    if (CutUnorderedLastRow(lastRow, bytes, line, line, 1, order, time)) break;
    WalkSpikeRow(line, 1, [&](size_t j, std::string_view f) {
      if (j >= static_cast<size_t>(kMaxElectrodes)) {
        unplaced.Add(j, f);
        return;
      }
      const int e = static_cast<int>(j);
      any |= StoreOneWell(e, rec.MEASpikeCounts1[e * 2] + 1, f, 1e-6, last, order, j, r);
    });
  }
  if (!order.status().ok) return order.status();
  NoteLastRow(lastRow, r - 1);
  NoteAlso(PlateSpikesLeftOutText(overCapacity, MEASpikesPerSub(1)));
  NoteAlso(PlateSpikesWithoutPlaceText(unplaced.spikes, "in " + unplaced.Text() + ", beyond the " +
                                                            std::to_string(kMaxElectrodes) +
                                                            " electrodes that the list holds"));
  rec.PlateWells = 1;
  rec.ElectrodesInUse = 60;
  // Column j holds electrode j: the columns after the electrodes in use.
  int electrodes, first, lastOne;
  const int64_t beyond = SpikesBeyondInUse(rec.ElectrodesInUse, electrodes, first, lastOne);
  NoteAlso(PlateSpikesWithoutPlaceText(
      beyond, "in " + NumberedSpan("column", first + 1, lastOne + 1) + ", beyond the " +
                  std::to_string(rec.ElectrodesInUse) + " electrodes in use"));
  if (ReadStatus end = CheckSpikeRecordingEnd(any ? last * 1e-6 : 0); !end.ok) return end;
  if (any) rec.RecordingDuration = static_cast<float>(last * 1.005e-6);
  return ReadStatus::Ok();
}

ReadStatus ReadMultiChannelCSV(const std::filesystem::path& path) {
  return ParseFile(path, [](std::string_view text) { return ParseMultiChannelCSV(text); });
}

// ---- spike-column table -------------------------------------------------------------

ReadStatus ParseSpikeColumnsCSV(std::string_view bytes) {
  LastRow lastRow = StartOneWellList(bytes);
  LineCursor lines(lastRow.rows);
  std::string_view line;
  if (!lines.Next(line)) return ReadStatus::Fail("empty file");
  bool extraField = false;
  while (!line.empty() && line.front() == ',') {
    line.remove_prefix(1);
    extraField = true;
  }
  // Column k maps to an electrode (-1: the column has no electrode and its
  // values are not stored).
  std::vector<int> electrodeOf;
  int counted = 0;
  bool stoppedAtEmpty = false;
  auto takeColumn = [&](std::string_view f) {
    int e = ColumnElectrode(f);
    if (e >= 0) rec.ElectrodeNames[e] = CutName(f, kElectrodeNameLength);
    electrodeOf.push_back(e);
  };
  for (size_t c; (c = line.find(',')) != std::string_view::npos;) {
    if (c == 0) {
      stoppedAtEmpty = true;
      break;
    }
    takeColumn(line.substr(0, c));
    ++counted;
    line.remove_prefix(c + 1);
  }
  if (!stoppedAtEmpty && line.size() > 2) takeColumn(line);  // not counted
  // Two columns of one electrode would mix two trains into one list.
  for (size_t k = 0; k < electrodeOf.size(); ++k)
    for (size_t j = 0; j < k; ++j)
      if (electrodeOf[k] >= 0 && electrodeOf[j] == electrodeOf[k])
        return ReadStatus::Fail("columns " + std::to_string(j + 1) + " and " +
                                std::to_string(k + 1) + " both name electrode " +
                                std::to_string(electrodeOf[k]));

  SpikeTimeOrder order(electrodeOf.size());
  // A column's spikes are its values: an empty cell (a column that ends
  // before the others, or a gap) is no spike, so each value goes after the
  // column's last one.
  // A column without a name, or whose name gives no electrode, has no place
  // for its spikes: they are counted for the note.
  UnplacedColumns unplaced;
  auto store = [&](size_t col, int32_t r, std::string_view f, double& last) {
    const int e = col < electrodeOf.size() ? electrodeOf[col] : -1;
    if (e < 0 || e >= kMaxElectrodes) {
      unplaced.Add(col, f);
      return false;
    }
    return StoreOneWell(e, rec.MEASpikeCounts1[e * 2] + 1, f, 1.0, last, order, col, r);
  };
  double last = 0;
  bool any = false;
  int32_t r = 1;
  // The time of a field and the list that orders it, as `store` takes it.
  const auto time = [&](size_t col, std::string_view f, double& t, size_t& list) {
    list = col;
    const int e = col < electrodeOf.size() ? electrodeOf[col] : -1;
    return e >= 0 && e < kMaxElectrodes && ParseDouble(f, t);
  };
  for (; order.status().ok && lines.Next(line); ++r) {
    std::string_view p = line;
    if (extraField) {
      size_t c = p.find(',');
      p.remove_prefix(c == std::string_view::npos ? p.size() : c + 1);
    }
    if (CutUnorderedLastRow(lastRow, bytes, line, p, 2, order, time)) break;
    WalkSpikeRow(p, 2, [&](size_t col, std::string_view f) { any |= store(col, r, f, last); });
  }
  if (!order.status().ok) return order.status();
  NoteLastRow(lastRow, r - 1);
  NoteAlso(PlateSpikesLeftOutText(overCapacity, MEASpikesPerSub(1)));
  NoteAlso(PlateSpikesWithoutPlaceText(unplaced.spikes, "in " + unplaced.Text() +
                                                            ", which name no electrode from 0 to " +
                                                            std::to_string(kMaxElectrodes - 1)));
  int32_t inUse = 60;
  if (counted <= 48) inUse = 48;
  if (counted <= 24) inUse = 24;
  if (counted <= 12) inUse = 12;
  if (counted <= 6) inUse = 6;
  rec.ElectrodesInUse = inUse;
  rec.PlateWells = 1;
  // The electrodes that the names give beyond those in use.
  int electrodes, first, lastOne;
  const int64_t beyond = SpikesBeyondInUse(inUse, electrodes, first, lastOne);
  NoteAlso(PlateSpikesWithoutPlaceText(
      beyond, "of " +
                  (electrodes == 1 ? "electrode " + std::to_string(first)
                                   : std::to_string(electrodes) + " electrodes from " +
                                         std::to_string(first) + " to " + std::to_string(lastOne)) +
                  ", beyond the " + std::to_string(inUse) + " electrodes in use"));
  if (ReadStatus end = CheckSpikeRecordingEnd(any ? last : 0); !end.ok) return end;
  if (any) rec.RecordingDuration = static_cast<float>(last * 1.005);
  return ReadStatus::Ok();
}

ReadStatus ReadSpikeColumnsCSV(const std::filesystem::path& path) {
  return ParseFile(path, [](std::string_view text) { return ParseSpikeColumnsCSV(text); });
}

// ---- Axion spike list -----------------------------------------------------------------

namespace {

// Well columns of a plate and electrode columns of its wells (96: 12 x 3,
// 48: 8 x 4, 24: 6 x 4); false for another plate size.
bool AxionPlateGrid(int wells, int& columns, int& electrodeColumns) {
  switch (wells) {
    case 96:
      columns = 12;
      electrodeColumns = 3;
      return true;
    case 48:
      columns = 8;
      electrodeColumns = 4;
      return true;
    case 24:
      columns = 6;
      electrodeColumns = 4;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool AxionElectrode(std::string_view name, int wells, int& well, int& electrode) {
  int columns, electrodeColumns;
  if (!AxionPlateGrid(wells, columns, electrodeColumns)) return false;
  const int rows = wells / columns;
  size_t us = name.find('_');
  if (name.size() < 2 || us == std::string_view::npos || us < 2 || name.size() != us + 3)
    return false;
  char letter = name[0];
  if (letter < 'A' || letter > 'Z') return false;
  int L = letter - 'A' + 1;
  int32_t m;
  if (!ParseInt32(name.substr(1, us - 1), m)) return false;
  char pc = name[us + 1], qc = name[us + 2];
  if (pc < '0' || pc > '9' || qc < '0' || qc > '9') return false;
  int p = pc - '0', q = qc - '0';
  // Names outside the plate or outside a well are dropped, never folded into
  // a neighbouring well or electrode.
  if (L > rows || m < 1 || m > columns || p < 1 || q < 1 || q > electrodeColumns) return false;
  int w = (L - 1) * columns + m - 1;
  int e = (p - 1) * electrodeColumns + q - 1;
  if (e >= MEAElectrodesPerWell(wells)) return false;
  well = w;
  electrode = e;
  return true;
}

std::string AxionElectrodeName(int wells, int well, int electrode) {
  int columns, electrodeColumns;
  if (!AxionPlateGrid(wells, columns, electrodeColumns)) return {};
  if (well < 0 || well >= wells || electrode < 0 || electrode >= MEAElectrodesPerWell(wells))
    return {};
  std::string name(1, static_cast<char>('A' + well / columns));
  name += std::to_string(well % columns + 1) + "_";
  name += static_cast<char>('1' + electrode / electrodeColumns);
  name += static_cast<char>('1' + electrode % electrodeColumns);
  return name;
}

namespace {

// An Axion row gives its spike by its time and electrode, each closed by a
// comma; the fields after them are not read. An unended last row that stops
// short after those two keeps its spike, and the note names the field it
// leaves out.
void KeepRowCutAfterItsElectrode(LastRow& last, std::string_view bytes) {
  if (!last.cut) return;
  const std::string_view row = bytes.substr(last.rowStart);
  bool timeFollowed = false, nameFollowed = false;
  Field(row, 3, &timeFollowed);
  Field(row, 4, &nameFollowed);
  if (!timeFollowed || !nameFollowed) return;
  last.cut = false;
  last.why.clear();
  last.rows = bytes;
  last.dropped = std::string(row.substr(row.rfind(',') + 1));
}

}  // namespace

ReadStatus ParseAxionCSV(std::string_view bytes) {
  bytes = WithoutByteOrderMark(bytes);
  rec.RecordingDuration = 0;
  rec.PlateWells = 0;
  LineCursor lines(bytes);
  std::string_view line1, line;
  if (!lines.Next(line1) || !lines.Next(line)) return ReadStatus::Fail("fewer than 2 lines");
  // Line 2 begins "Recording" in some exports and "Experiment ID" in others;
  // a header naming the time and electrode columns identifies the list too.
  bool headerNamesColumns =
      Field(line1, 3).starts_with("Time") && Field(line1, 4).starts_with("Electrode");
  if (!line.starts_with("Recording") && !headerNamesColumns)
    return ReadStatus::Fail("line 2 does not begin with \"Recording\"");

  bool found = false;
  while (lines.Next(line)) {
    if (Field(line, 1).ends_with("Plate Type")) {
      found = true;
      break;
    }
  }
  if (!found) return ReadStatus::Fail("no \"Plate Type\" line");
  std::string_view type = Field(line, 2);
  int wells = 0;
  if (type.find("96") != std::string_view::npos) wells = 96;
  if (type.find("48") != std::string_view::npos) wells = 48;
  if (type.find("24") != std::string_view::npos) wells = 24;
  if (wells == 0) return ReadStatus::Fail("plate type of neither 24, 48 nor 96 wells");
  rec.PlateWells = wells;
  rec.ElectrodesInUse = MEAElectrodesPerWell(wells);
  for (int w = 0; w < wells; ++w)
    for (int e = 0; e < rec.ElectrodesInUse; ++e) {
      *MEASpikeCountRef(wells, w, e, 0) = 0;
      // The window and the result rows name an electrode as the list does.
      if (wells == 24) rec.ElectrodeNames24[w][e] = AxionElectrodeName(wells, w, e);
      if (wells == 48) rec.ElectrodeNames48[w][e] = AxionElectrodeName(wells, w, e);
    }

  const int32_t cap = MEASpikesPerSub(wells);
  int64_t leftOut = 0;
  double last = 0;
  bool anyTime = false;
  SpikeTimeOrder order(static_cast<size_t>(wells) * rec.ElectrodesInUse);
  // A last row without a line end is read when it holds the fields of the
  // row above it and its last number does not stop short; one that stops
  // short is left out, and noted when the rows run to it.
  LastRow lastRow = CheckLastRow(bytes, RowFields{",", false, 0});
  KeepRowCutAfterItsElectrode(lastRow, bytes);
  int64_t lineNumber = 1, timeRows = 0;  // lines read, rows with a time
  // Spikes left out for their electrode name, and the first such row: rows
  // that name no electrode, rows whose name has no comma after it (the name
  // is read only when a comma ends it), names that are not on the plate.
  struct LeftOutRows {
    int64_t spikes = 0;
    std::string name;  // the first one's name
    int64_t line = 0;  // and its line
    void Add(std::string_view n, int64_t lineNumber) {
      if (spikes++ == 0) {
        name = std::string(n.substr(0, 20));
        line = lineNumber;
      }
    }
  };
  LeftOutRows noName, notEnded, offPlate;
  bool footer = false;
  LineCursor rows(lastRow.rows);
  rows.Next(line);  // line 1
  while (rows.Next(line)) {
    ++lineNumber;
    if (line.starts_with("Well Info")) {
      footer = true;
      break;
    }
    bool timeFollowed = false, nameFollowed = false;
    std::string_view timeField = Field(line, 3, &timeFollowed);
    std::string_view name = Field(line, 4, &nameFollowed);
    double t;
    if (!timeFollowed || !ParseDouble(timeField, t)) continue;
    ++timeRows;
    if (!PlausibleTime(t)) return CheckTime(t, "the time on line " + std::to_string(lineNumber));
    last = anyTime ? std::max(last, t) : t;
    anyTime = true;
    int w, e;
    if (name.empty()) {
      noName.Add(name, lineNumber);
      continue;
    }
    if (!nameFollowed) {
      notEnded.Add(name, lineNumber);
      continue;
    }
    if (!AxionElectrode(name, wells, w, e)) {
      // A spike of an electrode that is not on the plate has no place.
      offPlate.Add(name, lineNumber);
      continue;
    }
    if (!order.Add(static_cast<size_t>(w) * rec.ElectrodesInUse + e, t, [&] {
          return "electrode " + std::string(name) + ", line " + std::to_string(lineNumber);
        }))
      return order.status();
    int32_t* count = MEASpikeCountRef(wells, w, e, 0);
    float* list = PlateSpikeList(wells, w, e);
    if (!count || !list) continue;
    if (*count >= cap) {  // a full sub-channel has no room for the spike
      ++leftOut;
      NoteMEAListFull(wells, w, e, 0, t);
      continue;
    }
    list[*count] = static_cast<float>(t);
    ++*count;
  }
  // The rows are counted by their spike times.
  if (!footer) NoteLastRow(lastRow, timeRows);
  NoteAlso(PlateSpikesLeftOutText(leftOut, cap));
  NoteAlso(PlateSpikesWithoutPlaceText(noName.spikes, "with no electrode name (the first on line " +
                                                          std::to_string(noName.line) + ")"));
  NoteAlso(PlateSpikesWithoutPlaceText(
      notEnded.spikes,
      "in rows that end at their electrode name, which is read only with a comma after it (the "
      "first, \"" +
          notEnded.name + "\", on line " + std::to_string(notEnded.line) + ")"));
  NoteAlso(PlateSpikesWithoutPlaceText(
      offPlate.spikes, "whose electrode is not on the " + std::to_string(wells) +
                           "-well plate (the first, \"" + offPlate.name + "\", on line " +
                           std::to_string(offPlate.line) + ")"));
  if (ReadStatus end = CheckSpikeRecordingEnd(anyTime ? last : 0); !end.ok) return end;
  if (anyTime) rec.RecordingDuration = static_cast<float>(last * 1.005);
  return ReadStatus::Ok();
}

ReadStatus ReadAxionCSV(const std::filesystem::path& path) {
  return ParseFile(path, [](std::string_view text) { return ParseAxionCSV(text); });
}

}  // namespace ovn

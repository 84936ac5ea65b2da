/*
 * Holds the state and rules of the acquisition, cell-type and colour dialogs, apart from any
 * widgets. AcquisitionFormShow fills the form from rec and the file-scope acquisition memory. With
 * a recording loaded, it also keeps a copy of the controls as shown. AcquisitionOkClicked compares
 * the form with that copy before writing channels, units and the sampling interval back.
 * CellTypeEditor copies cfg's 1-based name lists on Show, edits its copies through SelectItem,
 * Add, Change and Remove on activeList, and Ok writes them back only if they differ from cfg.
 * Colour items 0-7 read and write trace colours in cfg and panel colours.
 */
#include "shell/dialog_models.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "readers/open/open_recording.h"
#include "settings/settings_io.h"

namespace ovn {

// Multipliers and per-channel unit scales kept across dialog openings; the form reads them on Show
// and writes them on OK.
AcquisitionMemory acquisition;

// ---- acquisition settings ------------------------------------------------------------

std::string MultiplierText(double x) {
  if (!std::isfinite(x)) return FormatFixed(x, 0, 0);
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 1);
  std::string s(buf, r.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

namespace {

// The text of row k's multiplier edit for its signal; false for other signals.
bool StoredMultiplier(const AcquisitionForm& f, int row, std::string& text) {
  if (f.signal[row] == 0) {
    text = MultiplierText(acquisition.VoltageMultiplier);
    return true;
  }
  if (f.signal[row] == 1) {
    text = MultiplierText(acquisition.CurrentMultiplier);
    return true;
  }
  return false;
}

// Row 0 always counts; with ChannelCount 2, rows 0 and 1 count.
bool RowUsed(int row) {
  return row == 0 || rec.ChannelCount > row;
}

}  // namespace

void AcquisitionFormShow(AcquisitionForm& f) {
  // A ChannelCount of 0 or below still shows index 0, which means one channel.
  f.channelsIndex = std::clamp(rec.ChannelCount - 1, 0, 3);
  if (rec.SampleInterval > 0) {
    // The added 0.1 keeps an inverse just below a whole number from flooring one lower; for
    // example, 9999.99999 becomes 10000.
    const double rate = std::floor(1.0 / rec.SampleInterval + 0.1);
    f.samplingRate = FormatFixed(rate, 0, 0);
  }
  for (int k = 0; k < 4; ++k) {
    if (!RowUsed(k)) continue;
    // A unit is chosen only for a scale of exactly 1 or 0.001 (and 1 or 1000 for current); other
    // scales leave the row's unit as it was. If one row is both the Vm and the Im channel, the
    // current signal set second wins.
    if (rec.VmChannel[0] == k) {
      f.signal[k] = 0;
      if (acquisition.VoltageUnitScale[k] == 1) f.unit[k] = 0;
      if (acquisition.VoltageUnitScale[k] == 0.001) f.unit[k] = 1;
    }
    if (rec.ImChannel[0] == k) {
      f.signal[k] = 1;
      if (acquisition.CurrentUnitScale[k] == 1) f.unit[k] = 3;
      if (acquisition.CurrentUnitScale[k] == 1000) f.unit[k] = 4;
    }
  }
  // All four rows get their multiplier text, including rows not in use.
  for (int k = 0; k < 4; ++k) StoredMultiplier(f, k, f.multiplier[k]);
  f.shownOverRecording.reset();
  // The copy holds only the AcquisitionControls part of the form; without a recording there is no
  // copy, so AcquisitionUnchanged is false.
  if (rec.DataLoaded) f.shownOverRecording = static_cast<const AcquisitionControls&>(f);
}

// Uses the channel count picked in the form, so rows open or close as the choice changes, before
// OK.
bool AcquisitionRowEnabled(const AcquisitionForm& f, int row) {
  return row == 0 || f.channelsIndex + 1 > row;
}

void AcquisitionMultiplierChanged(AcquisitionForm& f, int row) {
  if (row < 0 || row > 3) return;
  double x = 0;
  // The edit keeps full precision in the store, but its text is re-formatted: typing 0.00123
  // stores 0.00123 and shows "1.2E-03". Text that fails to parse, or is not finite, restores the
  // stored value's text.
  if (ParseDouble(f.multiplier[row], x) && std::isfinite(x)) {
    if (f.signal[row] == 0) acquisition.VoltageMultiplier = x;
    if (f.signal[row] == 1) acquisition.CurrentMultiplier = x;
  }
  StoredMultiplier(f, row, f.multiplier[row]);
}

bool AcquisitionUnchanged(const AcquisitionForm& f) {
  return f.shownOverRecording &&
         *f.shownOverRecording == static_cast<const AcquisitionControls&>(f);
}

bool AcquisitionOk(AcquisitionForm& f) {
  // The channel count is written before the rate is checked, so it stays changed even when false
  // is returned.
  rec.ChannelCount = std::clamp(f.channelsIndex, 0, 3) + 1;
  double rate = 0;
  if (!ParseDouble(f.samplingRate, rate) || !std::isfinite(rate)) return false;
  // 100 us read from a file is 9.999999999999999e-05 s, shown as 10000 Hz,
  // whose inverse is another double. Without an interval the rate shown is
  // only the dialog's text, and OK takes it.
  const bool rateAsShown = f.shownOverRecording && rec.SampleInterval > 0 &&
                           f.samplingRate == f.shownOverRecording->samplingRate;
  // A rate of zero or below keeps the current interval.
  if (rate > 0 && !rateAsShown) rec.SampleInterval = 1.0 / rate;
  // RowUsed now sees the new channel count. If two rows carry the same signal, the later row
  // becomes that channel.
  for (int k = 0; k < 4; ++k) {
    if (!RowUsed(k)) continue;
    if (f.signal[k] == 0) {
      rec.VmChannel[0] = k;
      if (f.unit[k] == 0) acquisition.VoltageUnitScale[k] = 1;
      if (f.unit[k] == 1) acquisition.VoltageUnitScale[k] = 0.001;
    } else if (f.signal[k] == 1) {
      rec.ImChannel[0] = k;
      if (f.unit[k] == 3) acquisition.CurrentUnitScale[k] = 1;
      if (f.unit[k] == 4) acquisition.CurrentUnitScale[k] = 1000;
    }
  }
  open_state.ChannelMapKnown = 1;
  return true;
}

// Unchanged writes nothing; StaysOpen means the sampling-rate text did not parse as a finite
// number.
AcquisitionOkResult AcquisitionOkClicked(AcquisitionForm& f) {
  if (AcquisitionUnchanged(f)) return AcquisitionOkResult::Unchanged;
  return AcquisitionOk(f) ? AcquisitionOkResult::Confirmed : AcquisitionOkResult::StaysOpen;
}

// ---- cell-type lists -------------------------------------------------------------------

namespace {

// At most 255 characters, never cutting a UTF-8 sequence in two.
std::string Cut(const std::string& s) {
  return CutChars(s, 255);
}

}  // namespace

// Counts are clamped to the array sizes. selArea starts at 1 even with no areas, and SelectItem
// then shows the first area's first entries.
void CellTypeEditor::Show() {
  ok = false;
  areaCount = std::clamp<int>(cfg.BrainAreaCount, 0, kAreas);
  for (int a = 1; a <= kAreas; ++a) {
    areaNames[a] = cfg.BrainAreaNames[a];
    cellTypeCount[a] = std::clamp<int>(cfg.CellTypeCount[a], 0, kPerArea);
    treatmentCount[a] = std::clamp<int>(cfg.TreatmentCount[a], 0, kPerArea);
    for (int j = 1; j <= kPerArea; ++j) {
      cellTypeNames[a][j] = cfg.CellTypeNames[a][j];
      treatmentNames[a][j] = cfg.TreatmentNames[a][j];
    }
  }
  acuteCount = std::clamp<int>(cfg.AcuteTreatCount, 0, kAcute);
  for (int j = 1; j <= kAcute; ++j) acuteNames[j] = cfg.AcuteTreatNames[j];
  selArea = 1;
  for (std::string& e : edit) e.clear();
  removeChangeEnabled = false;
  if (areaCount >= 1) SelectItem(1, 0);
}

// The arrays are 1-based, so entries 1..count are copied. Lists 2 and 3 are those of the selected
// area; a list number outside 1-4 gives an empty vector.
std::vector<std::string> CellTypeEditor::Items(int list) const {
  std::vector<std::string> out;
  const int a = selArea;
  const bool area = a >= 1 && a <= kAreas;
  switch (list) {
    case 1:
      out.assign(areaNames + 1, areaNames + 1 + areaCount);
      break;
    case 2:
      if (area) out.assign(cellTypeNames[a] + 1, cellTypeNames[a] + 1 + cellTypeCount[a]);
      break;
    case 3:
      if (area) out.assign(treatmentNames[a] + 1, treatmentNames[a] + 1 + treatmentCount[a]);
      break;
    case 4:
      out.assign(acuteNames + 1, acuteNames + 1 + acuteCount);
      break;
  }
  return out;
}

// Returns a 1-based selection, where 0 means none; cell types and treatments keep a separate
// selection per area.
int CellTypeEditor::Selected(int list) const {
  const bool area = selArea >= 1 && selArea <= kAreas;
  switch (list) {
    case 1:
      return selArea;
    case 2:
      return area ? selCellType[selArea] : 0;
    case 3:
      return area ? selTreatment[selArea] : 0;
    case 4:
      return selAcute;
  }
  return 0;
}

// `index` is the list box's 0-based row. Choosing an area resets its cell-type, treatment and
// acute selections to their first entries and shows them.
void CellTypeEditor::SelectItem(int list, int index) {
  if (index < 0) return;
  const int item = index + 1;
  if (list == 1) {
    if (item > areaCount) return;
    selArea = item;
    edit[1] = areaNames[item];
    selCellType[item] = cellTypeCount[item] >= 1 ? 1 : 0;
    selTreatment[item] = treatmentCount[item] >= 1 ? 1 : 0;
    edit[2] = cellTypeCount[item] >= 1 ? cellTypeNames[item][1] : std::string();
    edit[3] = treatmentCount[item] >= 1 ? treatmentNames[item][1] : std::string();
    selAcute = acuteCount >= 1 ? 1 : 0;
    edit[4] = acuteCount >= 1 ? acuteNames[1] : std::string();
    removeChangeEnabled = true;
    return;
  }
  if (selArea < 1 || selArea > kAreas) return;
  const int a = selArea;
  if (list == 2 && item <= cellTypeCount[a]) {
    selCellType[a] = item;
    edit[2] = cellTypeNames[a][item];
  } else if (list == 3 && item <= treatmentCount[a]) {
    selTreatment[a] = item;
    edit[3] = treatmentNames[a][item];
  } else if (list == 4 && item <= acuteCount) {
    selAcute = item;
    edit[4] = acuteNames[item];
  } else {
    return;
  }
  removeChangeEnabled = true;
}

// Adding to a full list, or adding empty or placeholder text, does nothing. A new area starts with
// one kEmptyEntry placeholder in each of its lists, and nothing is selected in them.
void CellTypeEditor::Add() {
  const int list = activeList;
  if (list < 1 || list > 4) return;
  const std::string text = Cut(edit[list]);
  if (text.empty() || text == kEmptyEntry) return;
  const int a = selArea;
  const bool area = a >= 1 && a <= kAreas;
  switch (list) {
    case 1: {
      if (areaCount >= kAreas) return;
      const int n = ++areaCount;
      areaNames[n] = text;
      selArea = n;
      cellTypeCount[n] = treatmentCount[n] = 1;
      cellTypeNames[n][1] = treatmentNames[n][1] = kEmptyEntry;
      for (int j = 2; j <= kPerArea; ++j) cellTypeNames[n][j].clear(), treatmentNames[n][j].clear();
      selCellType[n] = selTreatment[n] = 0;
      edit[2].clear();
      edit[3].clear();
      return;
    }
    case 2:
      if (!area || cellTypeCount[a] >= kPerArea) return;
      cellTypeNames[a][++cellTypeCount[a]] = text;
      return;
    case 3:
      if (!area || treatmentCount[a] >= kPerArea) return;
      treatmentNames[a][++treatmentCount[a]] = text;
      return;
    case 4:
      if (acuteCount >= kAcute) return;
      acuteNames[++acuteCount] = text;
      return;
  }
}

// Unlike Add, Change stores empty text too.
void CellTypeEditor::Change() {
  const int list = activeList;
  const int sel = Selected(list);
  if (sel < 1) return;
  const std::string text = Cut(edit[list]);
  switch (list) {
    case 1:
      if (sel <= areaCount) areaNames[sel] = text;
      break;
    case 2:
      if (sel <= cellTypeCount[selArea]) cellTypeNames[selArea][sel] = text;
      break;
    case 3:
      if (sel <= treatmentCount[selArea]) treatmentNames[selArea][sel] = text;
      break;
    case 4:
      if (sel <= acuteCount) acuteNames[sel] = text;
      break;
  }
}

namespace {

// Entries sel+1..count of `names` move down by one; the last is cleared.
void RemoveEntry(std::string* names, int& count, int sel) {
  for (int j = sel; j < count; ++j) names[j] = names[j + 1];
  names[count].clear();
  --count;
}

// Removes entry sel of a list of names other than the areas (never its
// only entry), keeps the list's selection inside it and shows the selected
// name in `shown`.
void RemoveListEntry(std::string* names, int& count, int& selected, int sel, std::string& shown) {
  if (count <= 1 || sel > count) return;
  RemoveEntry(names, count, sel);
  if (selected > count) selected = count;
  shown = selected >= 1 ? names[selected] : std::string();
}

}  // namespace

// Selection 1 returns early, so the first entry of any list is never removed. Removing an area
// shifts every later area down, together with its cell-type and treatment lists. Afterwards the
// selection moves to the nearest area and its first entries are shown.
void CellTypeEditor::Remove() {
  const int list = activeList;
  const int sel = Selected(list);
  if (list < 1 || list > 4 || sel <= 1) return;
  const int a = selArea;
  switch (list) {
    case 1: {
      if (areaCount <= 1 || sel > areaCount) return;
      for (int j = sel; j < areaCount; ++j) {
        areaNames[j] = areaNames[j + 1];
        cellTypeCount[j] = cellTypeCount[j + 1];
        treatmentCount[j] = treatmentCount[j + 1];
        for (int k = 1; k <= kPerArea; ++k) {
          cellTypeNames[j][k] = cellTypeNames[j + 1][k];
          treatmentNames[j][k] = treatmentNames[j + 1][k];
        }
      }
      const int last = areaCount;
      areaNames[last].clear();
      cellTypeCount[last] = treatmentCount[last] = 0;
      for (int k = 1; k <= kPerArea; ++k) {
        cellTypeNames[last][k].clear();
        treatmentNames[last][k].clear();
      }
      --areaCount;
      if (selArea > areaCount) selArea = areaCount;
      const int s = selArea;
      edit[1] = s >= 1 ? areaNames[s] : std::string();
      const bool hasArea = s >= 1;
      selCellType[s] = hasArea && cellTypeCount[s] >= 1 ? 1 : 0;
      selTreatment[s] = hasArea && treatmentCount[s] >= 1 ? 1 : 0;
      edit[2] = selCellType[s] ? cellTypeNames[s][1] : std::string();
      edit[3] = selTreatment[s] ? treatmentNames[s][1] : std::string();
      selAcute = acuteCount >= 1 ? 1 : 0;
      edit[4] = selAcute ? acuteNames[1] : std::string();
      return;
    }
    case 2:
      RemoveListEntry(cellTypeNames[a], cellTypeCount[a], selCellType[a], sel, edit[2]);
      return;
    case 3:
      RemoveListEntry(treatmentNames[a], treatmentCount[a], selTreatment[a], sel, edit[3]);
      return;
    case 4:
      RemoveListEntry(acuteNames, acuteCount, selAcute, sel, edit[4]);
      return;
  }
}

// Builds a fresh editor from cfg through Show and compares every slot, including slots past the
// counts.
bool CellTypeEditor::ListsChanged() const {
  const auto shared = std::make_unique<CellTypeEditor>();
  shared->Show();
  if (areaCount != shared->areaCount || acuteCount != shared->acuteCount) return true;
  for (int a = 1; a <= kAreas; ++a) {
    if (areaNames[a] != shared->areaNames[a] || cellTypeCount[a] != shared->cellTypeCount[a] ||
        treatmentCount[a] != shared->treatmentCount[a])
      return true;
    for (int j = 1; j <= kPerArea; ++j)
      if (cellTypeNames[a][j] != shared->cellTypeNames[a][j] ||
          treatmentNames[a][j] != shared->treatmentNames[a][j])
        return true;
  }
  for (int j = 1; j <= kAcute; ++j)
    if (acuteNames[j] != shared->acuteNames[j]) return true;
  return false;
}

// `ok` tells the caller whether anything was written; when nothing differs, cfg is left untouched.
void CellTypeEditor::Ok() {
  ok = ListsChanged();
  if (!ok) return;
  cfg.BrainAreaCount = areaCount;
  for (int a = 1; a <= kAreas; ++a) {
    cfg.BrainAreaNames[a] = areaNames[a];
    cfg.CellTypeCount[a] = cellTypeCount[a];
    cfg.TreatmentCount[a] = treatmentCount[a];
    for (int j = 1; j <= kPerArea; ++j) {
      cfg.CellTypeNames[a][j] = cellTypeNames[a][j];
      cfg.TreatmentNames[a][j] = treatmentNames[a][j];
    }
  }
  cfg.AcuteTreatCount = acuteCount;
  for (int j = 1; j <= kAcute; ++j) cfg.AcuteTreatNames[j] = acuteNames[j];
}

// ---- colours and the about box ------------------------------------------------------------

const char* const kColourItemTexts[kColourItems] = {
    "Voltage traces (IV)",   "Current trace (mEPSC)",     "Vm trace (SpT)", "Full panel background",
    "Zoom panel background", "Plot panel 1-4 background", "Axis color",     "Grid color"};

// Items 5-7 read panel 1, because ApplyColour gives plot boxes 1-4 (or panels 1-8) the same
// colour. Any item outside 0-7 gives 0.
uint32_t ColourOfItem(int item) {
  switch (item) {
    case 0:
      return cfg.TraceColorIV;
    case 1:
      return cfg.TraceColorMEPSC;
    case 2:
      return cfg.TraceColorSpT;
    case 3:
      return Panel(kFullPanel).BackColor;
    case 4:
      return Panel(kZoomPanel).BackColor;
    case 5:
      return Panel(1).BackColor;
    case 6:
      return Panel(1).AxisColor;
    case 7:
      return Panel(1).GridColor;
  }
  return 0;
}

void ApplyColour(int item, uint32_t argb) {
  // The alpha byte is forced opaque: 0x00123456 is stored as 0xFF123456.
  argb |= 0xFF000000u;
  switch (item) {
    case 0:
      cfg.TraceColorIV = argb;
      return;
    case 1:
      cfg.TraceColorMEPSC = argb;
      return;
    case 2:
      cfg.TraceColorSpT = argb;
      return;
    case 3:
      Panel(kFullPanel).BackColor = argb;
      return;
    case 4:
      // The zoom background item also colours the spike panel.
      Panel(kZoomPanel).BackColor = argb;
      Panel(kSpikePanel).BackColor = argb;
      return;
    case 5:
      for (int p = 1; p <= 4; ++p) Panel(p).BackColor = argb;
      return;
    case 6:
      for (int p = 1; p <= 8; ++p) Panel(p).AxisColor = argb;
      return;
    case 7:
      for (int p = 1; p <= 8; ++p) Panel(p).GridColor = argb;
      return;
  }
}

std::string AboutVersionLine() {
  return std::string("Vuvuv clamp data analysis - 64 bit v. ") + VersionText;
}

// Each line ends in "\r\n", the last included, and a true third field adds " k"; for example,
// "Maximum number of samples per IV step:  128 k".
std::string AboutCapacityText() {
  const struct {
    const char* caption;
    int value;
    bool k;
  } lines[] = {
      {"Maximum number of samples per IV step:  ", 128, true},
      {"Maximum number of spikes per IV step:  ", 80, false},
      {"Maximum number of current steps:  ", 320, false},
      {"Maximum number of samples in 1ch trace:  ", 122880, true},
      {"Maximum number of samples in 2ch trace:  ", 61440, true},
      {"Maximum number of detectable EPSCs/spikes:  ", 96, true},
      {"Maximum number of correctable EPSCs/spikes:  ", 8192, false},
  };
  std::string out;
  for (const auto& l : lines) {
    out += l.caption;
    out += std::to_string(l.value);
    if (l.k) out += " k";
    out += "\r\n";
  }
  return out;
}

}  // namespace ovn

// Texts and item lists of the main window's small controls: the timing and
// correction labels, the ROI submenu, the cell-type combos and the MEA well
// and electrode combos. Pure functions of the settings and stores; the
// window only puts the results into its controls. GUI thread only.
#pragma once

#include <string>
#include <vector>

namespace ovn {

// The timing labels while nothing of the recording in view has been timed
// (at start, after a task switch, from the start of an open).
inline constexpr const char* kCalcTimeLabel = "Calc. [ms]";
inline constexpr const char* kDisplayTimeLabel = "Display [ms]";
// "Calc. [ms]:  153.26  (8)": the time with two decimals, then the worker count.
std::string CalcTimeText(double ms, int workerCount);
// "Disp. [ms]:  12.50".
std::string DisplayTimeText(double ms);
// "Corr.: 3".
std::string CorrCountText(int count);

struct RoiMenuItem {
  std::string text;
  int tag = 0;  // 101, 102, ...: the range-of-interest type the item sets
};
// Items of the ROI submenu: the acute-treatment names from the second on,
// tagged 101, 102, ... Empty when there is at most one name: the menu then
// keeps the items it has (at first start "ROI1").
std::vector<RoiMenuItem> RoiMenuItems();

// Items of the brain-area combo, and of the cell-type and treatment combos of
// an area (1-based area; empty for an area out of range).
std::vector<std::string> BrainAreaItems();
std::vector<std::string> CellTypeItems(int area);
std::vector<std::string> TreatmentItems(int area);
// Selects the first brain area, and the first cell type and treatment of
// area 1 (the state part of ResetCellTypeCombos).
void ResetCellTypeSelection();

// Items of the MEA well combo ("Single" for a one-well plate, the well label
// of 24- and 48-well plates) and of the electrode combo for SelWell.
std::vector<std::string> MeaWellItems();
std::vector<std::string> MeaElectrodeItems();

}  // namespace ovn

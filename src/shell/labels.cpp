/*
 * Builds label texts and combo items from the shared settings and the loaded MEA header on each
 * call, and holds no state of its own. Name lists are 1-based and bounded by both their count and
 * their capacity.
 */
#include "shell/labels.h"

#include "foundation/roi_types.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/ovnb.h"

namespace ovn {

namespace {

std::string Milliseconds(double ms) {
  // Twelve-wide fixed text with two decimals and its padding trimmed, e.g. 12.5 -> "12.50".
  return TrimLeadingBlanks(FormatFixed(ms, 12, 2));
}

std::vector<std::string> Names(const std::string* names, int count, int capacity) {
  std::vector<std::string> items;
  // Entry 0 is skipped; e.g. a count of 40 with a capacity of 32 yields names 1..32.
  for (int k = 1; k <= count && k <= capacity; ++k) items.push_back(names[k]);
  return items;
}

bool AreaInRange(int area) {
  return area >= 1 && area <= kMaxBrainAreas;
}

}  // namespace

std::string CalcTimeText(double ms, int workerCount) {
  return "Calc. [ms]:  " + Milliseconds(ms) + "  (" + std::to_string(workerCount) + ")";
}

std::string DisplayTimeText(double ms) {
  return "Disp. [ms]:  " + Milliseconds(ms);
}

std::string CorrCountText(int count) {
  return "Corr.: " + std::to_string(count);
}

std::vector<RoiMenuItem> RoiMenuItems() {
  std::vector<RoiMenuItem> items;
  if (cfg.AcuteTreatCount <= 1) return items;
  // Types run from 1 to count-1, e.g. three acute treatments give types 1 and 2.
  for (int type = 1; type + 1 <= cfg.AcuteTreatCount && type + 1 <= kMaxAcuteTreatments; ++type)
    items.push_back({RoiTypeName(type), RoiTagOfType(type)});
  return items;
}

std::vector<std::string> BrainAreaItems() {
  return Names(cfg.BrainAreaNames, cfg.BrainAreaCount, kMaxBrainAreas);
}

std::vector<std::string> CellTypeItems(int area) {
  if (!AreaInRange(area)) return {};
  return Names(cfg.CellTypeNames[area], cfg.CellTypeCount[area], kMaxCellTypes);
}

std::vector<std::string> TreatmentItems(int area) {
  if (!AreaInRange(area)) return {};
  return Names(cfg.TreatmentNames[area], cfg.TreatmentCount[area], kMaxCellTypes);
}

void ResetCellTypeSelection() {
  cfg.SelBrainArea = 1;
  cfg.SelCellType[1] = 1;
  cfg.SelTreatment[1] = 1;
}

std::vector<std::string> MeaWellItems() {
  std::vector<std::string> items;
  if (ovnb.ElNum < 1) return items;
  // Channels divided by the electrode count, or 1 when there are fewer channels than ElNum, e.g.
  // 768 channels over 16 electrodes give 48 wells.
  const int wells =
      static_cast<int>((ovnb.OvnbChannels < ovnb.ElNum ? 1 : ovnb.OvnbChannels / ovnb.ElNum) % 256);
  for (int w = 0; w < wells; ++w)
    if (ovnb.WellNum == 1 || (ovnb.WellNum == 24 && w < 24) || (ovnb.WellNum == 48 && w < 48))
      items.push_back(OvnbWellItem(w));
  return items;
}

std::vector<std::string> MeaElectrodeItems() {
  std::vector<std::string> items;
  const int n =
      static_cast<int>((ovnb.OvnbChannels < ovnb.ElNum ? ovnb.OvnbChannels : ovnb.ElNum) % 256);
  const int w = ovnb.SelWell;
  for (int e = 0; e < n; ++e)
    if ((ovnb.WellNum == 1 && w >= 0 && w * 64 + e < kMaxElectrodes) ||
        ((ovnb.WellNum == 24 || ovnb.WellNum == 48) && w >= 0 && w < ovnb.WellNum && e < 16))
      items.push_back(OvnbElectrodeItem(w, e));
  return items;
}

}  // namespace ovn

/*
 * Holds the global settings object and resets it, along with parts of rec and view, to the
 * program's defaults. It also maps a task number to that task's settings-changed flag.
 */
#include "foundation/settings.h"

#include <memory>

#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"

namespace ovn {

Settings cfg;

void SetDefaults() {
  // Everything not listed below starts at 0, false or the empty string.
  std::destroy_at(&cfg);
  // Destroying and reconstructing cfg returns every member to its initial value, so fields not set
  // below lose their old values.
  std::construct_at(&cfg);

  cfg.CurrentTask = 2;
  cfg.LayoutMode = 2;
  cfg.SelectedPbox = 1;
  cfg.SaveRes = 0;
  cfg.SaveSettings = 1;
  cfg.LoadSettings = 1;

  // The loaded-record and view state are cleared along with cfg.
  rec.DataLoaded = 0;
  rec.TraceHasSamples = 0;
  rec.StepsFromHeader = 0;
  for (int n = 1; n <= 4; ++n) rec.ChannelSamples[n] = 0;
  // The loop runs to kMaxSections inclusive, so index 0 is cleared too.
  for (int k = 0; k <= kMaxSections; ++k) {
    view.IgnoredSections[k] = {};
    view.RoiRanges[k] = {};
    view.RoiTypes[k] = 0;
  }
  view.IgnoredCount = 0;

  // File-name filters.
  for (int t = 1; t <= kTaskCount; ++t) {
    cfg.CustomFilterCount[t] = 0;
    cfg.SelFilter[t] = 1;
  }
  // Tasks 1 to 3 share the abf and atf filters, while tasks 4 and 5 get their own.
  for (int t = 1; t <= 3; ++t) {
    cfg.BuiltinFilterCount[t] = 2;
    cfg.BuiltinFilterDesc[t][0] = "Axon binary format";
    cfg.BuiltinFilterPattern[t][0] = "*.abf";
    cfg.BuiltinFilterDesc[t][1] = "Axon text format";
    cfg.BuiltinFilterPattern[t][1] = "*.atf";
  }
  cfg.BuiltinFilterCount[4] = 2;
  cfg.BuiltinFilterDesc[4][0] = "DasyLab VCl data";
  cfg.BuiltinFilterPattern[4][0] = "*3ch.ddf";
  cfg.BuiltinFilterDesc[4][1] = "Axon text format";
  cfg.BuiltinFilterPattern[4][1] = "*.atf";
  cfg.BuiltinFilterCount[5] = 1;
  cfg.BuiltinFilterDesc[5][0] = "MEA OVn binary";
  cfg.BuiltinFilterPattern[5][0] = "*.ovnb";

  // Cell-type lists.
  cfg.BrainAreaCount = 1;
  // These lists count from index 1, and entry 1 is the placeholder.
  cfg.BrainAreaNames[1] = "* Empty *";
  cfg.SelBrainArea = 1;
  for (int a = 1; a <= kMaxBrainAreas; ++a) {
    cfg.CellTypeCount[a] = 1;
    cfg.TreatmentCount[a] = 1;
    cfg.SelCellType[a] = 1;
    cfg.SelTreatment[a] = 1;
    cfg.CellTypeNames[a][1] = "* Empty *";
    cfg.TreatmentNames[a][1] = "* Empty *";
  }
  cfg.AcuteTreatCount = 5;
  const char* acute[] = {"* Empty *", "Control", "Drug application", "Washout", "Electrical stim."};
  // The names fill indices 1 to 5. So RoiTypeName(1) is "Control" at index 2, RoiTypeName(4) is
  // "Electrical stim.", and RoiTypeName(5) is empty because index 6 exceeds the count of 5.
  for (int k = 0; k < 5; ++k) cfg.AcuteTreatNames[k + 1] = acute[k];

  // Plot codes of plot boxes 1..4 per task.
  const int16_t codes[5][4] = {{1, 2, 3, 5},
                               {101, 102, 105, 108},
                               {201, 204, 206, 209},
                               {304, 302, 303, 301},
                               {201, 206, 204, 201}};
  for (int t = 1; t <= 5; ++t)
    for (int s = 1; s <= kPlotSlots; ++s) SetPlotCode(t, s, s <= 4 ? codes[t - 1][s - 1] : 0);
  // The titles are built only after every plot code has been set.
  BuildPlotTitles();

  // The analysis settings of each task start at their structs' values;
  // the spike-train result views share the mEPSC arrays.
  AimSpikeTrainViews();
}

// Tasks outside 1 to 5 give nullptr, which callers must check.
uint8_t* SettingsChangedFlag(int task) {
  switch (task) {
    case 1:
      return &cfg.IVSettingsChanged;
    case 2:
      return &cfg.MEPSCSettingsChanged;
    case 3:
      return &cfg.SpTSettingsChanged;
    case 4:
      return &cfg.VCSettingsChanged;
    case 5:
      return &cfg.MEASettingsChanged;
    default:
      return nullptr;
  }
}

}  // namespace ovn

/*
 * Tests the text and list builders behind the shell's labels and combos: timing and correction
 * labels, the ROI menu, the brain-area, cell-type and treatment combos, the MEA well and electrode
 * combos, the look and file filters of each task, and the recent-files list. Every builder reads
 * the shared settings and tables. The fixture therefore resets them to their start values with
 * InitShared, along with the shell and MEA header state, before each test. The expected counts and
 * names below rest on those start values.
 */
#include "shell/labels.h"

#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "readers/formats/ovnb.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"

namespace ovn {
namespace {

class LabelsTest : public ::testing::Test {
 protected:
  // The MEA header state is reset too, so well and electrode counts from an earlier test cannot
  // leak into the combo lists.
  void SetUp() override {
    InitShared();
    shell = ShellState{};
    ovnb = OvnbState{};
  }
};

TEST_F(LabelsTest, TimingAndCorrectionTexts) {
  // Times are shown with two decimals: 153.257 becomes "153.26" and 0.004 becomes "0.00". The
  // count follows in parentheses.
  EXPECT_EQ(CalcTimeText(153.257, 8), "Calc. [ms]:  153.26  (8)");
  EXPECT_EQ(CalcTimeText(0.004, 1), "Calc. [ms]:  0.00  (1)");
  EXPECT_EQ(DisplayTimeText(12.5), "Disp. [ms]:  12.50");
  EXPECT_EQ(DisplayTimeText(123456.789), "Disp. [ms]:  123456.79");
  EXPECT_EQ(CorrCountText(0), "Corr.: 0");
  EXPECT_EQ(CorrCountText(17), "Corr.: 17");
}

// With the start tables the menu holds four items. Their tags run from 101 for the first to 104
// for the fourth.
TEST_F(LabelsTest, RoiMenuOffersTheAcuteTreatmentsAfterThePlaceholder) {
  const auto items = RoiMenuItems();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].text, "Control");
  EXPECT_EQ(items[0].tag, 101);
  EXPECT_EQ(items[3].text, "Electrical stim.");
  EXPECT_EQ(items[3].tag, 104);
  cfg.AcuteTreatCount = 1;
  EXPECT_TRUE(RoiMenuItems().empty());  // the menu keeps "ROI1"
}

// Each list begins with its "* Empty *" first entry. An area index of 0 or 65 gives an empty list.
// Resetting the selection sets both the area and its cell type back to 1.
TEST_F(LabelsTest, CellTypeCombosListTheAreasLists) {
  cfg.BrainAreaCount = 2;
  cfg.BrainAreaNames[2] = "Cortex";
  cfg.CellTypeCount[2] = 2;
  cfg.CellTypeNames[2][2] = "Pyramidal";
  EXPECT_EQ(BrainAreaItems(), (std::vector<std::string>{"* Empty *", "Cortex"}));
  EXPECT_EQ(CellTypeItems(2), (std::vector<std::string>{"* Empty *", "Pyramidal"}));
  EXPECT_EQ(TreatmentItems(2), (std::vector<std::string>{"* Empty *"}));
  EXPECT_TRUE(CellTypeItems(0).empty());
  EXPECT_TRUE(CellTypeItems(65).empty());
  cfg.SelBrainArea = 2;
  cfg.SelCellType[1] = 3;
  ResetCellTypeSelection();
  EXPECT_EQ(cfg.SelBrainArea, 1);
  EXPECT_EQ(cfg.SelCellType[1], 1);
}

TEST_F(LabelsTest, MeaCombosByPlateType) {
  // On a 48-well plate a well's item is the first two characters of its first electrode name. For
  // w = 9 that is row 'A'+1 and column '1'+1, so "B2". The electrode items for a well are "01" to
  // "16".
  ovnb.WellNum = 48;
  ovnb.ElNum = 16;
  ovnb.OvnbChannels = 48 * 16;
  for (int w = 0; w < 48; ++w)
    for (int e = 0; e < 16; ++e)
      rec.ElectrodeNames48[w][e] = std::string{char('A' + w / 8), char('1' + w % 8), '_'} +
                                   (e < 9 ? "0" : "") + std::to_string(e + 1);
  const auto wells = MeaWellItems();
  ASSERT_EQ(wells.size(), 48u);
  EXPECT_EQ(wells[0], "A1");
  EXPECT_EQ(wells[9], "B2");  // "B2_01": the first two characters
  ovnb.SelWell = 1;
  const auto electrodes = MeaElectrodeItems();
  ASSERT_EQ(electrodes.size(), 16u);
  EXPECT_EQ(electrodes[0], "01");
  EXPECT_EQ(electrodes[15], "16");

  ovnb = OvnbState{};
  // On a single-well plate the one well item is "Single". The electrode list follows the 60
  // channels, not the 64 electrode slots.
  ovnb.WellNum = 1;
  ovnb.ElNum = 64;
  ovnb.OvnbChannels = 60;
  for (int e = 0; e < 64; ++e) rec.ElectrodeNames[e] = "E" + std::to_string(e);
  EXPECT_EQ(MeaWellItems(), (std::vector<std::string>{"Single"}));
  EXPECT_EQ(MeaElectrodeItems().size(), 60u);
  ovnb.ElNum = 0;  // a header that was not read lists nothing
  EXPECT_TRUE(MeaWellItems().empty());
}

TEST_F(LabelsTest, TaskLooksAndFilters) {
  EXPECT_EQ(LookOfTask(1).layoutMode, 1);
  EXPECT_EQ(LookOfTask(1).colour, 0xFF4DCDF6u);
  EXPECT_STREQ(LookOfTask(2).zoomTitle, "Selection from full trace");
  EXPECT_EQ(LookOfTask(4).spikePopup, SpikePopup::None);
  EXPECT_EQ(LookOfTask(5).colour, 0xFFFFDAB9u);
  EXPECT_EQ(LookOfTask(6).layoutMode, 0);

  // Task 1 has two built-in filters, so custom filter 0 becomes filter 3. Filter 4 does not exist
  // and gives an empty pattern.
  EXPECT_EQ(OpenDialogFilters(1), (std::vector<FilterEntry>{{"Axon binary format", "*.abf"},
                                                            {"Axon text format", "*.atf"}}));
  EXPECT_EQ(OpenDialogFilters(5), (std::vector<FilterEntry>{{"MEA OVn binary", "*.ovnb"}}));
  EXPECT_EQ(FilterDescriptions(5), (std::vector<std::string>{"MEA OVn binary"}));
  cfg.CustomFilterCount[1] = 1;
  cfg.CustomFilterDesc[1][0] = "Cell 3";
  cfg.CustomFilterPattern[1][0] = "*cell3*";
  EXPECT_EQ(FilterPattern(1, 3), "*cell3*");
  EXPECT_EQ(FilterPattern(1, 4), "");
  // A custom filter wins over a built-in one that also matches.
  EXPECT_EQ(MatchFilter(1, "/data/CELL3_0001.ABF"), 3);
  EXPECT_EQ(MatchFilter(1, "/data/x_0001.abf"), 1);
  EXPECT_EQ(MatchFilter(1, "/data/x_0001.txt"), 0);
  cfg.SelFilter[1] = 9;  // beyond the list: the first filter
  EXPECT_EQ(SelectedFilter(1), 1);
}

TEST_F(LabelsTest, RecentFilesMoveDownAndKeepListedEntries) {
  // Entries are stored as "task|path" with the newest at slot 1. The list holds five, so the sixth
  // add drops f1.
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(AddRecentFile("/d/f" + std::to_string(k) + ".abf", 1));
  EXPECT_EQ(cfg.RecentFiles[1], "1|/d/f6.abf");
  EXPECT_EQ(cfg.RecentFiles[5], "1|/d/f2.abf");  // f1 dropped
  // Adding a path already listed for the same task returns false and keeps the order. The same
  // path for another task is a new entry at the top.
  EXPECT_FALSE(AddRecentFile("/d/f3.abf", 1));   // fourth: order unchanged
  EXPECT_EQ(cfg.RecentFiles[4], "1|/d/f3.abf");
  EXPECT_TRUE(AddRecentFile("/d/f3.abf", 2));  // another task is another entry
  EXPECT_EQ(RecentCaption(1), "&1 f3.abf");
  EXPECT_EQ(RecentTask(1), 2);
  EXPECT_EQ(RecentPath(1), "/d/f3.abf");
  // A task part that is not a number gives task 0. Slot 6 lies past the list, so its caption is
  // empty.
  cfg.RecentFiles[2] = "x|/d/y.abf";
  EXPECT_EQ(RecentTask(2), 0);
  EXPECT_EQ(RecentCaption(6), "");
}

}  // namespace
}  // namespace ovn

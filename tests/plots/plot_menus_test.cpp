// The plot-type menus as a model: items, choosing an item for a box, the
// "Func" buttons, and the plot codes a box shows.
#include "plots/plot_menus.h"

#include <gtest/gtest.h>

#include <set>

#include "plots/plot_tasks.h"
#include "support/iv_plot_fixture.h"

namespace ovn::plotstest {
namespace {

using PlotMenusTest = PlotsTest;

// Only Code items are checked, since other kinds carry no code; each must belong to the menu's
// task, appear once and have a non-empty title, and the distinct codes must number exactly the
// table's count.
TEST_F(PlotMenusTest, EachTaskMenuNamesEveryCodeOfItsTaskOnce) {
  const struct {
    PlotMenu menu;
    int task;
    size_t codes;
  } cases[] = {{PlotMenu::IV, 1, 28},
               {PlotMenu::Mepsc, 2, 12},
               {PlotMenu::SpT, 3, 21},
               {PlotMenu::VC, 4, 6}};
  for (const auto& k : cases) {
    std::set<int> codes;
    for (const PlotMenuItem& it : PlotMenuItems(k.menu)) {
      if (it.kind != PlotItemKind::Code) continue;
      EXPECT_TRUE(PlotCodeBelongsToTask(k.task, it.code)) << it.name;
      // insert returns false in .second when the code is already in the set, so an item repeating
      // another item's code fails here, reported by its name.
      EXPECT_TRUE(codes.insert(it.code).second) << it.name;
      EXPECT_FALSE(PlotTitle(it.code).empty()) << it.code;
    }
    EXPECT_EQ(codes.size(), k.codes);
    EXPECT_EQ(PlotMenuOfTask(k.task), k.menu);
  }
  // Task 5 has no menu in the table; it opens the spike-train menu, and task 0 opens none.
  EXPECT_EQ(PlotMenuOfTask(5), PlotMenu::SpT);
  EXPECT_EQ(PlotMenuOfTask(0), PlotMenu::None);
  const PlotMenuItem* amp = FindPlotMenuItem(PlotMenu::IV, "m_ivspikeamp");
  ASSERT_NE(amp, nullptr);
  EXPECT_EQ(amp->caption, "Spike amplidude");
  EXPECT_EQ(amp->submenu, "Spike shape parameters");
  // Lookup is by menu and item name together: a spike-train item name asked of the IV menu gives
  // nullptr.
  EXPECT_EQ(FindPlotMenuItem(PlotMenu::IV, "m_sptisi"), nullptr);
  EXPECT_EQ(PlotSubmenuName("Correlations"), "m_sptcorr");
  // Items differ in whether they start enabled, and a submenu is checked by the name
  // PlotSubmenuName gives for its caption.
  EXPECT_FALSE(PlotMenuEnabledAtStart("m_sptcorr"));
  EXPECT_FALSE(PlotMenuEnabledAtStart("m_mepscbiexptau2"));
  EXPECT_TRUE(PlotMenuEnabledAtStart("m_mepscdecaytau"));
}

TEST_F(PlotMenusTest, ChoosingAnItemStoresItsCodeAndRetitlesRepaintsAndRestatesTheBox) {
  FillIVFixture();
  // The item lands in the selected box; ChoosePlotItem takes no box argument.
  cfg.SelectedPbox = 3;
  // Cleared first so the choice is seen to turn it back on.
  Panel(3).Autoscale = 0;
  ChoosePlotItem(v, PlotMenu::IV, *FindPlotMenuItem(PlotMenu::IV, "m_ivspnum"));
  EXPECT_EQ(PlotCode(1, 3), 5);
  EXPECT_EQ(Panel(3).Autoscale, 1);
  EXPECT_EQ(cfg.IVSettingsChanged, 0);  // plot types are not stored with recordings
  ASSERT_EQ(v.titles.size(), 1u);
  EXPECT_EQ(v.titles[0], (std::pair<int, std::string>{3, "Spike number vs. current [# vs. pA]"}));
  EXPECT_EQ(v.repainted, std::vector<int>{3});
  ASSERT_EQ(v.statuses.size(), 1u);
  // The box's status is restated once, with the text the fixture's data give for the new code.
  EXPECT_EQ(v.statuses[0].second, "Rheobase [pA]: 50.0");
}

TEST_F(PlotMenusTest, SettingsChangedOnlyWhenPlotTypesAreStoredAndNotForVoltageClamp) {
  cfg.LoadPbox = 1;
  cfg.SelectedPbox = 1;
  // With LoadPbox set the IV choice marks the IV settings changed; the voltage-clamp choice below
  // still stores its code but leaves VCSettingsChanged at 0.
  ChoosePlotItem(v, PlotMenu::IV, *FindPlotMenuItem(PlotMenu::IV, "m_ivlat"));
  EXPECT_EQ(cfg.IVSettingsChanged, 1);
  cfg.CurrentTask = 4;
  ChoosePlotItem(v, PlotMenu::VC, *FindPlotMenuItem(PlotMenu::VC, "m_vcleakresist"));
  EXPECT_EQ(cfg.VCSettingsChanged, 0);
  EXPECT_EQ(PlotCode(4, 1), 303);
}

TEST_F(PlotMenusTest, SpikeTrainMenuWritesTheRowOfTheTaskAndMultiUnitItemsNeedTheView) {
  cfg.SelectedPbox = 2;
  cfg.CurrentTask = 5;
  // CurrentTask 5 makes the spike-train item write row 5; row 3 of the same box keeps its start
  // code.
  ChoosePlotItem(v, PlotMenu::SpT, *FindPlotMenuItem(PlotMenu::SpT, "m_sptbcp"));
  EXPECT_EQ(PlotCode(5, 2), 209);
  EXPECT_EQ(PlotCode(3, 2), 204);  // start value, untouched
  cfg.CurrentTask = 3;
  // Outside the multi-unit view the coherence item stores nothing, yet the box is retitled with
  // the code it keeps.
  ChoosePlotItem(v, PlotMenu::SpT, *FindPlotMenuItem(PlotMenu::SpT, "m_sptcoherence"));
  EXPECT_EQ(PlotCode(3, 2), 204);
  EXPECT_EQ(v.titles.back().second, PlotTitle(204));
  cfg.MultiUnitMode = 1;
  ChoosePlotItem(v, PlotMenu::SpT, *FindPlotMenuItem(PlotMenu::SpT, "m_sptcoherence"));
  EXPECT_EQ(PlotCode(3, 2), 221);
}

// "Fourier-amplitude from SDF" forgets the window before, in both views, so
// the spectrum of the zoom window is computed whole; other items keep it.
TEST_F(PlotMenusTest, SpectrumChoiceForgetsThePreviousWindow) {
  cfg.CurrentTask = 3;
  cfg.SelectedPbox = 1;
  // Both the single-train and the multi-unit view are run, each starting from a nonzero previous
  // window.
  for (uint8_t multi : {0, 1}) {
    cfg.MultiUnitMode = multi;
    view.PrevZoomFirstTime = 2;
    view.PrevZoomLastTime = 3;
    ChoosePlotItem(v, PlotMenu::SpT, *FindPlotMenuItem(PlotMenu::SpT, "m_sptsdf"));
    EXPECT_EQ(view.PrevZoomLastTime, 3);
    ChoosePlotItem(v, PlotMenu::SpT, *FindPlotMenuItem(PlotMenu::SpT, "m_sptsdffour"));
    EXPECT_EQ(PlotCode(3, 1), 207);
    EXPECT_EQ(view.PrevZoomFirstTime, 0);
    EXPECT_EQ(view.PrevZoomLastTime, 0);
  }
}

TEST_F(PlotMenusTest, ExportAndAnimationStoreNoCode) {
  cfg.CurrentTask = 3;
  cfg.SelectedPbox = 1;
  Panel(1).Autoscale = 0;
  // The export item counts one export and re-arms Autoscale, yet writes no code and no title.
  ChoosePlotItem(v, PlotMenu::SpT, *FindPlotMenuItem(PlotMenu::SpT, "m_sptexportplot"));
  EXPECT_EQ(v.exports, 1);
  EXPECT_EQ(Panel(1).Autoscale, 1);
  EXPECT_TRUE(v.titles.empty());
  EXPECT_EQ(PlotCode(3, 1), 201);
  // The animation item also leaves the code, but unlike export it retitles the box.
  ChoosePlotItem(v, PlotMenu::SpT, *FindPlotMenuItem(PlotMenu::SpT, "m_animsptplot"));
  EXPECT_EQ(PlotCode(3, 1), 201);
  EXPECT_EQ(v.titles.size(), 1u);  // retitled with the unchanged code
}

// Each case gives task, panel, manual mode and irregular steps, and the menu the panel's Func
// button opens; None means no menu.
TEST_F(PlotMenusTest, FuncButtons) {
  const struct {
    int task, panel;
    uint8_t manual, irregular;
    PlotMenu menu;
  } cases[] = {
      {1, 1, 0, 0, PlotMenu::IV},
      {2, 4, 0, 0, PlotMenu::Mepsc},
      {5, 2, 0, 0, PlotMenu::SpT},
      {4, 3, 0, 0, PlotMenu::VC},
      {1, kSpikePanel, 0, 0, PlotMenu::IVSpike},
      {2, kSpikePanel, 0, 0, PlotMenu::MepscSpike},
      {3, kSpikePanel, 0, 0, PlotMenu::None},
      {1, kZoomPanel, 0, 0, PlotMenu::ZoomIV},
      {2, kZoomPanel, 0, 0, PlotMenu::ZoomMepsc},
      {2, kZoomPanel, 1, 0, PlotMenu::None},
      {3, kZoomPanel, 1, 0, PlotMenu::ZoomMepsc},
      {4, kZoomPanel, 0, 0, PlotMenu::ZoomVC},
      {5, kZoomPanel, 0, 0, PlotMenu::None},
      {1, kFullPanel, 0, 0, PlotMenu::None},
      {1, kFullPanel, 0, 1, PlotMenu::ZoomMepsc},
      {4, kFullPanel, 0, 0, PlotMenu::None},
  };
  for (const auto& k : cases) {
    cfg.CurrentTask = static_cast<uint8_t>(k.task);
    cfg.ManualMode = k.manual;
    iv.IVIrregularSteps = k.irregular;
    cfg.SelectedPbox = 0;
    EXPECT_EQ(FuncButtonClick(k.panel), k.menu) << k.task << " " << k.panel;
    // Only a panel numbered 1 to 4 becomes the selected box; any other panel leaves it at the 0
    // set above.
    EXPECT_EQ(cfg.SelectedPbox, k.panel <= 4 ? k.panel : 0);
  }
  // The full-trace panel's button asks only the step kind, loaded or not.
  rec.DataLoaded = 0;
  cfg.CurrentTask = 1;
  iv.IVIrregularSteps = 1;
  EXPECT_EQ(FuncButtonClick(kFullPanel), PlotMenu::ZoomMepsc);
}

// A code of another task's plot (a settings file may hold one) stays the
// box's code: it titles the box with its own title, and the box paints
// nothing.
TEST_F(PlotMenusTest, PlotCodesOutsideTheTaskStayAsStored) {
  // Every stored code of tasks 1 to 5 and boxes 1 to 4 must read back through PlotCodeOf and equal
  // the task's start code.
  for (int task = 1; task <= 5; ++task)
    for (int box = 1; box <= 4; ++box) {
      EXPECT_EQ(PlotCodeOf(task, box), PlotCode(task, box)) << task << box;  // SetDefaults
      EXPECT_EQ(PlotTaskOf(task).startCodes[box - 1], PlotCode(task, box));
    }
  // Three codes are stored: 101 in task 1 box 2, 0 in task 4 box 1 and 113 in task 2 box 3; each
  // reads back unchanged.
  SetPlotCode(1, 2, 101);
  SetPlotCode(4, 1, 0);
  SetPlotCode(2, 3, 113);
  EXPECT_EQ(PlotCodeOf(1, 2), 101);
  // PaintedPlotCode gives 0 for it, so the box draws nothing while PlotCodeOf still reports 101.
  EXPECT_EQ(PaintedPlotCode(1, 2), 0);
  EXPECT_EQ(PlotCodeOf(4, 1), 0);
  EXPECT_EQ(PlotCodeOf(2, 3), 113);
  // A box past 4 or a task past 5 reads as 0.
  EXPECT_EQ(PlotCodeOf(1, 5), 0);
  EXPECT_EQ(PlotCodeOf(6, 1), 0);
  // A multi-unit-only item outside the multi-unit view retitles the box
  // with the code it holds.
  cfg.CurrentTask = 3;
  cfg.MultiUnitMode = 0;
  cfg.SelectedPbox = 2;
  SetPlotCode(3, 2, 101);
  // A fresh FakeView shadows the fixture's v, so titles from earlier choices cannot satisfy the
  // checks below.
  FakeView v;
  ChoosePlotItem(v, PlotMenu::SpT, *FindPlotMenuItem(PlotMenu::SpT, "m_sptcoherence"));
  ASSERT_FALSE(v.titles.empty());
  EXPECT_EQ(v.titles.back().second, PlotTitle(101));
}

}  // namespace
}  // namespace ovn::plotstest

// The spike panel's mouse in the spike-train task: the plate-map pick of a
// well or an electrode, the switch to the single train of the picked
// electrode, and the Y drags of the return map, on synthetic plates.
#include "shell/spike_mouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/spt/spt_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "plots/plot_state.h"
#include "shell/fake_view.h"
#include "shell/shell_state.h"
#include "shell/task_runners.h"
#include "support/iv_plot_fixture.h"

namespace ovn {
namespace {

// The map is 310 x 210 px: a 3 x 2 grid (5 electrodes) has cells of 100 px
// from (5, 5); a 24-well plate (6 x 4) in 610 x 410 px the same cells.
constexpr int kW = 310, kH = 210, kPlateW = 610, kPlateH = 410;

float Centre(int cell) {
  return 5 + 100 * cell + 50.0f;
}

// Spike i of (well, electrode, sub) at 0.05 + 0.1 i + 0.001 (electrode + 8 sub) s.
float SpikeTime(int electrode, int sub, int32_t i) {
  return 0.05f + 0.1f * static_cast<float>(i) + 0.001f * static_cast<float>(electrode + 8 * sub);
}

class SpikeMouseTest : public testing::ShellStoreTest {
 protected:
  void SetUp() override {
    ShellStoreTest::SetUp();
    ResetSpTStore();
    plots = PlotsState{};
    cfg.CurrentTask = 3;
    cfg.LayoutMode = 3;
    pv.visibleBoxes = 1;
  }

  // A loaded plate of `wells` wells with `counts` spikes on every well's
  // electrodes 0.. on both sub-channels (sub-channel 1 one spike fewer),
  // 10 s long, in the multi-unit view.
  void LoadPlate(int wells, const std::vector<int32_t>& counts) {
    rec.PlateWells = wells;
    rec.ElectrodesInUse = static_cast<int32_t>(counts.size());
    rec.RecordingDuration = 10;
    rec.TraceHasSamples = 0;
    for (int w = 0; w < wells; ++w)
      for (int e = 0; e < rec.ElectrodesInUse; ++e)
        for (int sub = 0; sub <= 1; ++sub) {
          const int32_t n = std::max(counts[e] - sub, 0);
          *MEASpikeCountRef(wells, w, e, sub) = n;
          float* t = rec.TraceStore + MEASpikeIndex(wells, w, e, sub, 0);
          for (int32_t i = 0; i < n; ++i) t[i] = SpikeTime(e, sub, i);
        }
    cfg.MultiUnitMode = 1;
    ASSERT_TRUE(InitMUAView(v));
    rec.DataLoaded = 1;
  }

  testing::FakeView v;
  plotstest::FakeView pv;
};

TEST_F(SpikeMouseTest, PlateMapPickTurnsCellsIntoWellsAndElectrodes) {
  using K = PlatePick::Kind;
  const struct {
    int wells, electrodes;
    float x, y;
    K kind;
    int index;
  } cases[] = {
      // One well, 5 electrodes on 3 x 2 cells: the sixth cell is the last electrode.
      {1, 5, Centre(0), Centre(0), K::Electrode, 0},
      {1, 5, Centre(2), Centre(0), K::Electrode, 2},
      {1, 5, Centre(1), Centre(1), K::Electrode, 4},
      {1, 5, Centre(2), Centre(1), K::Electrode, 4},
      {1, 5, 5, 5, K::Electrode, 0},
      {1, 5, 304.9f, 204.9f, K::Electrode, 4},
      // Around the grid.
      {1, 5, 4.9f, Centre(0), K::None, -1},
      {1, 5, Centre(0), 4.9f, K::None, -1},
      {1, 5, 305, Centre(0), K::None, -1},
      {1, 5, Centre(0), 205, K::None, -1},
      {1, 5, -50, -50, K::None, -1},
      // 12 electrodes: 4 x 3 cells of 66.7 px from (21.7, 5); the bottom
      // right cell is the last electrode, right of it nothing.
      {1, 12, 280, 200, K::Electrode, 11},
      {1, 12, 300, 200, K::None, -1},
      // No electrodes, no plate: no grid.
      {1, 0, Centre(0), Centre(0), K::None, -1},
      {0, 5, Centre(0), Centre(0), K::None, -1},
  };
  for (const auto& c : cases) {
    rec.PlateWells = c.wells;
    rec.ElectrodesInUse = c.electrodes;
    const PlatePick p = PlateMapPick(c.x, c.y, kW, kH);
    EXPECT_EQ(p.kind, c.kind) << c.wells << "/" << c.electrodes << " at " << c.x << "," << c.y;
    EXPECT_EQ(p.index, c.index) << c.wells << "/" << c.electrodes << " at " << c.x << "," << c.y;
  }
  // A 24-well plate, 6 x 4 wells, numbered row by row.
  rec.PlateWells = 24;
  rec.ElectrodesInUse = 16;
  const struct {
    float x, y;
    int well;
  } wells[] = {{Centre(0), Centre(0), 0},
               {Centre(2), Centre(1), 8},
               {Centre(5), Centre(3), 23},
               {Centre(6), Centre(0), -1},
               {Centre(0), Centre(4), -1}};
  for (const auto& c : wells) {
    const PlatePick p = PlateMapPick(c.x, c.y, kPlateW, kPlateH);
    EXPECT_EQ(p.kind, c.well < 0 ? K::None : K::Well) << c.x << "," << c.y;
    EXPECT_EQ(p.index, c.well) << c.x << "," << c.y;
  }
}

TEST_F(SpikeMouseTest, SingleTrainCodesReplaceTheMultiUnitItems) {
  const int16_t cases[][2] = {{219, 206}, {220, 209}, {221, 206}, {206, 206},
                              {204, 204}, {218, 218}, {222, 222}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(SingleTrainPlotCode(c[0]), c[1]) << c[0];
}

TEST_F(SpikeMouseTest, ElectrodePickShowsTheSingleTrainOfTheLastElectrodeForTheSixthCell) {
  LoadPlate(1, {30, 40, 50, 60, 70});
  for (int sub : {0, 1}) {
    SCOPED_TRACE(sub);
    cfg.MultiUnitMode = 1;
    cfg.LayoutMode = 3;
    rec.CurrentSubChannel = sub;
    SetPlotCode(3, 1, 221);
    SetPlotCode(3, 2, 220);
    SetPlotCode(3, 3, 219);
    v.layouts = 0;
    v.evaluation.clear();
    SpikePanelMouseDown(v, pv, Centre(2), Centre(1), kW, kH);
    EXPECT_EQ(rec.CurrentElectrode, 4);
    EXPECT_EQ(cfg.MultiUnitMode, 0);
    ASSERT_EQ(ev.SpikeCount, 70 - sub);
    for (int32_t i = 0; i < ev.SpikeCount; ++i)
      ASSERT_EQ(ev.SpikeTimes[i], SpikeTime(4, sub, i)) << i;
    EXPECT_EQ(cfg.LayoutMode, 2);
    EXPECT_EQ(v.layouts, 1);
    EXPECT_FALSE(v.enabledItems.at("m_sptcorr"));
    EXPECT_TRUE(v.enabledItems.at("m_sdfspectro"));
    EXPECT_EQ(PlotCode(3, 1), 206);
    EXPECT_EQ(PlotCode(3, 2), 209);
    EXPECT_EQ(PlotCode(3, 3), 219);  // boxes 3 and 4 keep theirs
    EXPECT_EQ(v.titles.at(1), PlotTitle(206));
    EXPECT_EQ(v.titles.at(2), PlotTitle(209));
    EXPECT_FALSE(v.evaluation.empty());  // the train was analysed
    // The interspike intervals of the copied train: 0.1 s.
    EXPECT_NEAR(ev.ISISeries[5], 0.1f, 1e-5f);
  }
}

TEST_F(SpikeMouseTest, OverviewAndElectrodeTrainSwitchLayoutMenusAndAnalysis) {
  LoadPlate(1, {30, 40, 50, 60, 70});
  SetPlotCode(3, 1, 221);
  rec.CurrentElectrode = 3;
  cfg.MultiUnitMode = 0;
  ShowElectrodeTrain(v);
  EXPECT_EQ(ev.SpikeCount, 60);
  EXPECT_EQ(ev.SpikeTimes[59], SpikeTime(3, 0, 59));
  EXPECT_EQ(cfg.LayoutMode, 2);
  EXPECT_FALSE(v.enabledItems.at("m_sptcorr"));
  EXPECT_TRUE(v.enabledItems.at("m_sdfspectro"));
  // The double click keeps the plot codes: the plate-only coherence stays
  // (its box is blank in the single train until another item is chosen).
  EXPECT_EQ(PlotCode(3, 1), 221);
  EXPECT_NE(v.evaluation.find("Number of spikes in recording"), std::string::npos) << v.evaluation;
  cfg.MultiUnitMode = 1;
  ShowPlateOverview(v);
  EXPECT_EQ(cfg.LayoutMode, 3);
  EXPECT_TRUE(v.enabledItems.at("m_sptcorr"));
  EXPECT_FALSE(v.enabledItems.at("m_sdfspectro"));
  EXPECT_EQ(v.layouts, 2);
  EXPECT_NE(v.evaluation.find(" Number of spikes in well: "), std::string::npos) << v.evaluation;
  WaitForWorkers();
}

TEST_F(SpikeMouseTest, ElectrodeTrainCopyStopsAtTheEventStoreCapacity) {
  LoadPlate(1, {4, 4, 4, 4});
  const int32_t n = kEventCapacity + 1'000;  // a plate list holds up to 983,040
  ASSERT_LE(n, MEASpikesPerSub(1));
  float* t = rec.TraceStore + MEASpikeIndex(1, 0, 2, 0, 0);
  for (int32_t i = 0; i < n; ++i) t[i] = 1e-4f * static_cast<float>(i);
  *MEASpikeCountRef(1, 0, 2, 0) = n;
  rec.CurrentElectrode = 2;
  CopyElectrodeTrain();
  EXPECT_EQ(ev.SpikeCount, kEventCapacity);
  EXPECT_EQ(ev.SpikeTimes[kEventCapacity - 1], t[kEventCapacity - 1]);
}

TEST_F(SpikeMouseTest, WellPickShowsTheOverviewOfThatWell) {
  LoadPlate(24, std::vector<int32_t>(16, 12));
  SpikePanelMouseDown(v, pv, Centre(2), Centre(1), kPlateW, kPlateH);
  EXPECT_EQ(rec.CurrentWell, 8);
  EXPECT_EQ(cfg.MultiUnitMode, 1);
  EXPECT_EQ(cfg.LayoutMode, 3);
  EXPECT_NE(v.evaluation.find(" Number of spikes in well: "), std::string::npos) << v.evaluation;
  EXPECT_NE(std::find(v.repaints.begin(), v.repaints.end(), kSpikePanel), v.repaints.end());
  WaitForWorkers();

  // Shorter than 1 s: the well is chosen but the view is not rebuilt.
  rec.RecordingDuration = 0.5f;
  v.repaints.clear();
  v.evaluation.clear();
  SpikePanelMouseDown(v, pv, Centre(5), Centre(3), kPlateW, kPlateH);
  EXPECT_EQ(rec.CurrentWell, 23);
  EXPECT_TRUE(v.repaints.empty());
  EXPECT_TRUE(v.evaluation.empty());
}

TEST_F(SpikeMouseTest, PressesThatPickNothing) {
  const struct {
    const char* what;
    int task;
    uint8_t loaded, samples;
    float x, y;
  } cases[] = {{"outside the grid", 3, 1, 0, 2, 2},
               {"right of the grid", 3, 1, 0, 306, Centre(0)},
               {"no recording", 3, 0, 0, Centre(0), Centre(0)},
               {"a sampled trace", 3, 1, 1, Centre(0), Centre(0)},
               {"another task", 5, 1, 0, Centre(0), Centre(0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadPlate(1, {30, 40, 50, 60, 70});
    rec.CurrentElectrode = 1;
    ev.SpikeCount = 7;
    SetPlotCode(3, 1, 221);
    cfg.CurrentTask = c.task;
    rec.DataLoaded = c.loaded;
    rec.TraceHasSamples = c.samples;
    v = testing::FakeView{};
    SpikePanelMouseDown(v, pv, c.x, c.y, kW, kH);
    EXPECT_EQ(cfg.MultiUnitMode, 1);
    EXPECT_EQ(rec.CurrentElectrode, 1);
    EXPECT_EQ(ev.SpikeCount, 7);
    EXPECT_EQ(PlotCode(3, 1), 221);
    EXPECT_EQ(cfg.LayoutMode, 3);
    EXPECT_EQ(v.layouts, 0);
    EXPECT_TRUE(v.repaints.empty());
    EXPECT_EQ(cfg.AxisZoomDragging[kSpikePanel] + cfg.AxisPanDragging[kSpikePanel], 0);
  }
}

TEST_F(SpikeMouseTest, ReturnMapTakesTheYDragsOfThePlotBoxes) {
  rec.DataLoaded = 1;
  rec.TraceHasSamples = 0;
  cfg.MultiUnitMode = 0;
  PanelCoords& p = Panel(kSpikePanel);
  p.LeftMargin = 40;
  p.TopMargin = 10;
  p.PlotHeight = 100;  // bottom of the plot area at 110 px
  p.YFrom = 0;
  p.YTo = 1;
  p.YScale = 100;
  // Rescale: pressed 50 px above the bottom, moved to 25 px: the range doubles.
  SpikePanelMouseDown(v, pv, 45, 60, kW, kH);
  EXPECT_EQ(cfg.AxisZoomDragging[kSpikePanel], 1);
  SpikePanelMouseMove(pv, 85);
  EXPECT_DOUBLE_EQ(p.YFrom, 0);
  EXPECT_DOUBLE_EQ(p.YTo, 2);
  EXPECT_EQ(pv.repainted, std::vector<int>{kSpikePanel});
  SpikePanelMouseMove(pv, 60);  // back at the start: the start range
  EXPECT_DOUBLE_EQ(p.YTo, 1);
  SpikePanelMouseUp(pv);
  EXPECT_EQ(cfg.AxisZoomDragging[kSpikePanel], 0);
  EXPECT_EQ(pv.cursors.back(), PlotCursor::Default);
  // Shift: 10 px down at 100 px per unit moves the range by 0.1 up.
  SpikePanelMouseDown(v, pv, 20, 60, kW, kH);
  EXPECT_EQ(cfg.AxisPanDragging[kSpikePanel], 1);
  EXPECT_EQ(pv.cursors.back(), PlotCursor::HandPoint);
  SpikePanelMouseMove(pv, 70);
  EXPECT_NEAR(p.YFrom, 0.1, 1e-6);
  EXPECT_NEAR(p.YTo, 1.1, 1e-6);
  SpikePanelMouseUp(pv);
  SpikePanelMouseMove(pv, 90);  // released: nothing moves
  EXPECT_NEAR(p.YFrom, 0.1, 1e-6);
  // The multi-unit view of a plate picks instead of dragging.
  LoadPlate(1, {30, 40, 50, 60, 70});
  Panel(kSpikePanel) = p;
  SpikePanelMouseDown(v, pv, 45, 60, kW, kH);
  EXPECT_EQ(cfg.AxisZoomDragging[kSpikePanel], 0);
  EXPECT_EQ(rec.CurrentElectrode, 0);
  EXPECT_EQ(cfg.MultiUnitMode, 0);
}

}  // namespace
}  // namespace ovn

// The status line texts of the I-V plot boxes, as a table of cases over the
// single-step and whole-cell views.
#include "plots/status_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/mua/mua_store.h"
#include "foundation/threads.h"
#include "support/iv_plot_fixture.h"

namespace ovn::plotstest {
namespace {

using StatusLineTest = PlotsTest;

std::string Status(int code, int box = 1) {
  SetPlotCode(1, box, static_cast<int16_t>(code));
  return PboxStatusText(box);
}

TEST_F(StatusLineTest, WholeCellTexts) {
  FillIVFixture();
  IVParamsRecord& P = iv.IVParams;
  P.VsagSl0 = -0.0123f;  // per pA: -12.3 per nA
  P.ADPSl0 = 0;
  P.SpAmp = 81.25f;
  P.SpHW = 0.8449f;
  P.SpTtoP = 0.5f;
  P.ISIAcc = 1.2345f;
  P.ISIAcc1 = 0;
  P.MTau0 = 12.34f;
  P.IVTauOff0 = 0;
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {1, "Rmaxv0 | Rendv0 [MOhm]: 200.0 | 150.0"},
      {2, "Rmax0 | Rend0 [MOhm]: 205.0 | 155.0"},
      {3, "VsagSl | ADPSl [mV/nA]: -12.3 | -"},
      {4, "Rel. Vsag0 | ADP0 [%]: 1.5 | 0.5"},
      {5, "Rheobase [pA]: 50.0"},
      {6, "Latency(1.3) [ms]: 40.0"},
      {7, "TauOn0 | TauDec0 [ms]: 12.3 | -"},
      {8, "Cap0 [pF]: 108.0"},
      {9, "Mean 1st spike amplitude [mV]: 81.3"},
      {11, "Mean 1st spike half-width [ms]: 0.84"},
      {12, "Mean 1st spike time-to-peak [ms]: 0.500"},
      {16, "Total: 15"},
      {17, ""},
      {18, "Mean ISI irregularity: -"},
      {19, "Mean burstiness: -"},
      {20, "ISIAcc | ISIAcc1 [ms]: 1.235 | -"},
      {28, "Mean 1st spike kink slope [1/ms]: 0.00"},
  };
  for (const auto& k : cases) EXPECT_EQ(Status(k.code), k.text) << k.code;
}

// A resistance at rest that could not be found is stored as 0 and shown as
// 0.0 in the whole-cell line, beside one that was found.
TEST_F(StatusLineTest, ResistancesAtRestNotFoundReadZero) {
  FillIVFixture();
  IVParamsRecord& P = iv.IVParams;
  P.Rmaxv0 = 0;
  P.Rend0 = 0;
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {1, "Rmaxv0 | Rendv0 [MOhm]: 0.0 | 150.0"},
      {2, "Rmax0 | Rend0 [MOhm]: 205.0 | 0.0"},
  };
  for (const auto& k : cases) EXPECT_EQ(Status(k.code), k.text) << k.code;
}

TEST_F(StatusLineTest, SingleStepTexts) {
  FillIVFixture();
  view.SingleSweepView = 1;
  const struct {
    int step, code;
    const char* text;
  } cases[] = {
      {2, 1, "Vmax | Vend [mV]: -100.0 | -92.5"},
      {2, 2, "Rmax | Rend [MOhm]: 202.0 | 152.0"},
      {7, 2, "Rmax | Rend [MOhm]: - | -"},
      {2, 3, "Vsag | ADP [mV]: 1.00 | 0.50"},
      {8, 5, "Spike count | Total: 3 | 6 | Idelta [pA]: 150.0"},
      {5, 5, "Spike count | Total: 0 | 0 | Idelta [pA]: 0.0"},
      {6, 6, "Latency [ms]: 100.0"},
      {1, 6, "Latency [ms]: -"},
      {3, 7, "TauOn | TauOff [ms]: 23.0 | 28.0"},
      {3, 8, "Capacitance [pF]: 106.0"},
      {9, 16, "Idelta [pA] | SpNum: 200.0 | 4"},
      // Step 9 has 4 spikes: contrasts 0.1, 0.2, 0.3 over 3 intervals.
      {9, 18, "ISI contrast: 0.20"},
      {6, 18, "ISI contrast: -"},
      {9, 19, "Burstiness: 0.40"},
      {9, 20, "ISIAcc | ISIAcc1 [-]: 0.800 | 1.200"},
      {9, 10, "Mean 1st spike threshold [mV]: 0.0"},  // whole-cell in both views
  };
  for (const auto& k : cases) {
    view.SelectedSweep = k.step;
    EXPECT_EQ(Status(k.code), k.text) << k.code << " step " << k.step;
  }
}

TEST_F(StatusLineTest, ReboundSpikeCountOfANegativeStep) {
  FillIVFixture();
  iv.IVReboundSpCount[1] = 2;
  view.SingleSweepView = 1;
  view.SelectedSweep = 1;
  EXPECT_EQ(Status(5), "Spike count | Total: 2 | 0 | Idelta [pA]: -200.0");
}

TEST_F(StatusLineTest, OtherBoxesTasksAndTheWindow) {
  FillIVFixture();
  EXPECT_EQ(PboxStatusText(0), "");
  EXPECT_EQ(PboxStatusText(5), "");
  cfg.CurrentTask = 0;
  EXPECT_EQ(PboxStatusText(1), "");
  cfg.CurrentTask = 1;
  SetPlotCode(1, 3, 999);  // outside the task: no entry, an empty line
  FakeView fake;
  UpdatePboxStatus(fake, 3);
  UpdatePboxStatus(fake, 5);
  ASSERT_EQ(fake.statuses.size(), 1u);
  EXPECT_EQ(fake.statuses[0].first, 3);
  EXPECT_EQ(fake.statuses[0].second, "");
}

// Without a loaded recording the line is built all the same, with zeros
// whatever the result stores still hold (of a recording unloaded by a task
// switch or a refused open), in the whole-cell form also while a step is
// selected; loaded again, the same stores give their values.
TEST_F(StatusLineTest, BuiltWithNothingLoaded) {
  FillIVFixture();
  view.SingleSweepView = 1;
  view.SelectedSweep = 8;
  rec.DataLoaded = 0;
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {1, "Rmaxv0 | Rendv0 [MOhm]: 0.0 | 0.0"},
      {2, "Rmax0 | Rend0 [MOhm]: 0.0 | 0.0"},
      {5, "Rheobase [pA]: 0.0"},
      {7, "TauOn0 | TauDec0 [ms]: - | -"},
      {8, "Cap0 [pF]: -"},
      {9, "Mean 1st spike amplitude [mV]: 0.0"},
      {16, "Total: 0"},
      {18, "Mean ISI irregularity: -"},
  };
  for (const auto& k : cases) EXPECT_EQ(Status(k.code), k.text) << k.code;
  rec.DataLoaded = 1;
  EXPECT_EQ(Status(5), "Spike count | Total: 3 | 6 | Idelta [pA]: 150.0");
  view.SingleSweepView = 0;
  EXPECT_EQ(Status(8), "Cap0 [pF]: 108.0");
}

struct StatsView : FakeView {
  PlotStat MepscStat(int block) override {
    return {0, 0, 0, 0.25f * (block + 1), 1.5f * (block + 1)};
  }
  bool MepscZoomRectOn() override { return zoomRect; }
  bool zoomRect = false;
};

TEST_F(StatusLineTest, MepscTextsOverTheZoomWindow) {
  cfg.CurrentTask = 2;
  mepsc.MepscFreq = 2.5f;
  mepsc.MepscOverlapCount = 3;
  mepsc.MepscFitCount = 7;
  mepsc.MepscFitTried = 8;
  view.ZoomFirstItem = 10;
  view.ZoomLastItem = 29;
  StatsView sv;
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {101, "mEPSC IEI [s]: 1.500 ± 0.250 (n=20) | Freq [Hz]: 2.50"},
      {110, "mEPSC IEI [s]: 1.500 ± 0.250 (n=20) | Freq [Hz]: 2.50"},
      {102, "mEPSC amp. [pA]: 3.00 ± 0.50 (n=20)"},
      {104, "mEPSC decay time [ms]: 6.00 ± 1.00 (n=20)"},
      {112, "mEPSC charge [fC]: 7.5 ± 1.3 (Overlaps: 3)"},
      {109, "Normalized area [fC/pA]: 9.00 ± 1.50"},
      {105, "mEPSC tau [ms]: 10.50 ± 1.75 (Fitted: 87.5 %)"},
      {107, "mEPSC decay tau [ms]: 13.50 ± 2.25 (Fitted: 87.5 %)"},
  };
  for (const auto& k : cases) {
    SetPlotCode(2, 1, static_cast<int16_t>(k.code));
    EXPECT_EQ(PboxStatusText(1, sv), k.text) << k.code;
  }
  sv.zoomRect = true;
  SetPlotCode(2, 1, 106);
  EXPECT_EQ(PboxStatusText(1, sv), "mEPSC rise tau [ms]: 12.00 ± 2.00");
  // One event in the window: the median alone, without the frequency.
  view.ZoomLastItem = 10;
  SetPlotCode(2, 1, 101);
  EXPECT_EQ(PboxStatusText(1, sv), "mEPSC IEI [s]: 1.500");
  mepsc.MepscFitTried = 0;
  view.ZoomLastItem = 12;
  sv.zoomRect = false;
  SetPlotCode(2, 1, 105);
  EXPECT_EQ(PboxStatusText(1, sv), "mEPSC tau [ms]: 10.50 ± 1.75 (Fitted: 0.0 %)");
}

struct SpTView : FakeView {
  PlotStat SpTStat(int block) override { return {0, 0, 0, 0.1f * (block + 1), 2.0f * (block + 1)}; }
  float SpTFiringRate() override { return 12.345f; }
};

TEST_F(StatusLineTest, SpikeTrainTextsOverTheZoomWindow) {
  SpTView sv;
  view.ZoomFirstItem = 0;
  view.ZoomLastItem = 49;
  view.ZoomFirstBurst = 3;
  view.ZoomLastBurst = 3;  // one burst among many spikes
  view.ZoomFirstTime = 1.0f;
  view.ZoomLastTime = 3.0f;
  const struct {
    int task, code;
    const char* text;
  } cases[] = {
      {3, 201, "Median ISI [s]: 2.000 ± 0.100 (n=50)"},
      {5, 204, "Median ISI [s]: 2.000 ± 0.100 (n=50)"},
      {3, 202, "ISI Deviation [s]: 4.000 ± 0.200 (n=50)"},
      {3, 209, "Burst cycle period [s]: 6.00 ± 0.30 (n=1)"},
      {3, 213, "Intraburst spike number: 12.00 ± 0.60 (n=1)"},
      {3, 210, "Intraburst spike freq. [Hz]: 10.00 ± 0.50 (n=1)"},
      {3, 206, "Mean firing rate [Hz]: 12.35 Hz | SDF samples per channel: 101"},
      {3, 207, ""},
  };
  for (const auto& k : cases) {
    cfg.CurrentTask = static_cast<uint8_t>(k.task);
    SetPlotCode(k.task, 2, static_cast<int16_t>(k.code));
    EXPECT_EQ(PboxStatusText(2, sv), k.text) << k.code;
  }
  view.ZoomLastItem = 0;
  cfg.CurrentTask = 3;
  SetPlotCode(3, 2, 203);
  EXPECT_EQ(PboxStatusText(2, sv), "ISI [s]: 2.000");
  SetPlotCode(3, 2, 214);
  EXPECT_EQ(PboxStatusText(2, sv), "Burstiness [-]: 14.00");
}

struct MUAView : FakeView {
  bool rect = false;
  bool SpTZoomRectOn() override { return rect; }
};

// The multi-unit view: sums over all electrodes in use, or over the rows a
// zoom rectangle selects; pairs, worker count and entropy.
TEST_F(StatusLineTest, MultiUnitTexts) {
  ResetMUAStore();
  MUAView mv;
  cfg.CurrentTask = 3;
  cfg.MultiUnitMode = 1;
  rec.PlateWells = 1;
  rec.ElectrodesInUse = 4;
  workers.WorkerCount = 3;
  view.ZoomFirstTime = 1.0f;
  view.ZoomLastTime = 3.0f;
  for (int c = 0; c < 4; ++c) {
    mua.MUAZoomFirstSpike[c] = 10;
    mua.MUAZoomLastSpike[c] = 10 + 9 * (c + 1);  // 10, 19, 28, 37 spikes: 94
    mua.MUAZoomFirstBurst[c] = 0;
    mua.MUAZoomLastBurst[c] = c;  // 1 + 2 + 3 + 4 = 10 bursts
  }
  mua.MUAEntropy[1] = 0.25f;
  mua.MUAEntropy[2] = 0.75f;
  mua.MUAEntropy[3] = 0.75f;  // a tie: the first electrode wins
  mua.MUASDFCorr[0][2] = 0.8123f;
  mua.MUASDFCorr[1][3] = -0.4567f;
  mua.MUASpectrumCorr[2][3] = 0.5f;
  const int32_t pairs[8] = {0, 2, 1, 3, -1, 0, 2, 3};  // no positive spectrum pair
  std::copy(pairs, pairs + 8, mua.MUACorrPairs);
  const struct {
    int code;
    bool rect;
    const char* text;
  } cases[] = {
      {201, false, "Number of spikes: 94"},
      {202, false, "Number of spikes: 94"},
      {203, false, "Number of spikes: 94"},
      {204, false, "Number of spikes: 94"},
      {206, false, "Total firing rate: 11.75 Hz | SDF samples per channel: 101"},
      {217, false, "Total firing rate: 11.75 Hz | SDF samples per channel: 101"},
      {207, false, "Threads: 3"},
      {209, false, "Number of bursts: 10"},
      {210, false, "Number of bursts: 10"},
      {211, false, "Number of bursts: 10"},
      {213, false, "Number of bursts: 10"},
      {214, false, "Number of bursts: 10"},
      {219, false, "Max/Min correlations: 0.812 | -0.457"},
      {221, false, "No coherencess found."},
      // Electrodes count from 0: the third is "#2".
      {222, false, "Max entropy: 0.7500 at #2"},
      {205, false, ""},
      // Rows 1.2 .. 2.9 of the zoom rectangle: electrodes 1 and 2.
      {201, true, "Number of spikes: 47"},
      {203, true, "Number of spikes: 47"},
      {209, true, "Number of bursts: 5"},
      {222, true, "Max entropy: 0.7500 at #2"},
  };
  for (const auto& k : cases) {
    mv.rect = k.rect;
    view.ZoomYMin = k.rect ? 1.2f : 0.0f;
    view.ZoomYMax = k.rect ? 2.9f : 4.0f;
    SetPlotCode(3, 1, static_cast<int16_t>(k.code));
    EXPECT_EQ(PboxStatusText(1, mv), k.text) << k.code << (k.rect ? " rect" : "");
  }
  mua.MUACorrPairs[2] = -1;  // only the positive SDF pair
  SetPlotCode(3, 1, 219);
  mv.rect = false;
  EXPECT_EQ(PboxStatusText(1, mv), "Max correlation: 0.812");
  mua.MUACorrPairs[0] = -1;
  mua.MUACorrPairs[2] = 1;  // only a negative pair
  EXPECT_EQ(PboxStatusText(1, mv), "No correlations found.");
  // The first electrode is number 0; on 16 electrodes the last is #15.
  for (float& h : mua.MUAEntropy) h = 0;
  mua.MUAEntropy[0] = 0.5f;
  SetPlotCode(3, 1, 222);
  EXPECT_EQ(PboxStatusText(1, mv), "Max entropy: 0.5000 at #0");
  rec.ElectrodesInUse = 16;
  mua.MUAEntropy[15] = 0.875f;
  EXPECT_EQ(PboxStatusText(1, mv), "Max entropy: 0.8750 at #15");
  rec.ElectrodesInUse = 4;
  // No entropy above 0 over the electrodes: the empty line, no note.
  for (float& h : mua.MUAEntropy) h = 0;
  SetPlotCode(3, 1, 222);
  EXPECT_EQ(PboxStatusText(1, mv), "");
  // No electrode in use: the lines with sums over none.
  rec.ElectrodesInUse = 0;
  const struct {
    int code;
    const char* text;
  } none[] = {{201, "Number of spikes: 0"},
              {209, "Number of bursts: 0"},
              {207, "Threads: 3"},
              {219, "No correlations found."},
              {222, ""}};
  for (const auto& k : none) {
    SetPlotCode(3, 1, static_cast<int16_t>(k.code));
    EXPECT_EQ(PboxStatusText(1, mv), k.text) << k.code;
  }
  ResetMUAStore();
  cfg.MultiUnitMode = 0;
  workers.WorkerCount = 0;
}

TEST_F(StatusLineTest, NumberFormats) {
  EXPECT_EQ(Fixed(12.34, 1), "12.3");
  EXPECT_EQ(Fixed(-0.25, 1), "-0.3");  // half away from zero
  EXPECT_EQ(Fixed(1234.5, 0), "1235");
  EXPECT_EQ(FixedOrDash(0, 2), "-");
  EXPECT_EQ(FixedOrDash(0.001, 2), "0.00");
}

}  // namespace
}  // namespace ovn::plotstest

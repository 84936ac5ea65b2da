// Shared start state of the plot-box tests (tests/plots and the window
// test of tests/app): cleared stores and view, start settings and tables,
// fresh panel records, task 1 with a recording loaded; a fake window that
// records what the handlers ask of it; and a small I-V result fixture with
// known values.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/spt/spt_store.h"
#include "analysis/vc/vc_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "plots/plot_box.h"
#include "plots/plot_state.h"
#include "readers/protocol/episodes.h"

namespace ovn::plotstest {

// Records what the plot boxes are told; no zoom window (empty statistics, no
// zoom rectangle, no plate views).
struct FakeView : NoWindowPlotBoxView {
  void SetPlotBoxTitle(int box, const std::string& text) override { titles.push_back({box, text}); }
  void SetPlotBoxStatus(int box, const std::string& text) override {
    statuses.push_back({box, text});
  }
  void RepaintPlotBox(int box) override { repainted.push_back(box); }
  bool PlotBoxVisible(int box) override { return box <= visibleBoxes; }
  void RepaintTracePanels() override { ++traceRepaints; }
  void PopupMenu(PlotMenu menu, int box, float x, float y) override { popups.push_back(menu); }
  void SetCursor(PlotCursor cursor) override { cursors.push_back(cursor); }
  void ShowCorrCount(int count) override { corrCounts.push_back(count); }
  void ExportPlotData() override { ++exports; }

  std::vector<std::pair<int, std::string>> titles, statuses;
  std::vector<int> repainted, corrCounts;
  std::vector<PlotMenu> popups;
  std::vector<PlotCursor> cursors;
  int visibleBoxes = 4, traceRepaints = 0, exports = 0;
};

// Control size of the boxes in these tests: plot area 254 x 171 px.
inline constexpr SizeF kBox = {300, 200};

inline void ResetPlotsState() {
  ResetRecordingStore();
  ResetIVStore();
  ResetVCStore();
  ResetEventStore();
  ResetMepscStore();
  markers = StimMarkerState{};
  InitShared();
  view = ViewState{};
  drawing = DrawingState{};
  InitPanelRecords();
  plots = PlotsState{};
  cfg.CurrentTask = 1;
  rec.DataLoaded = 1;
  for (int box = 1; box <= 4; ++box) {
    PanelCoords& p = Panel(box);
    p.PlotWidth = kBox.width - p.LeftMargin - p.RightMargin;
    p.PlotHeight = kBox.height - p.TopMargin - p.BottomMargin;
  }
}

// Steps 1..n at currents first, first + inc, ..., every one present, each
// 0.5 s long starting every second.
inline void SetSteps(int n, float first, float inc) {
  rec.EpisodeCount = n;
  for (int s = 1; s <= n; ++s) {
    iv.IVIstep[s] = first + (s - 1) * inc;
    rec.SweepPresent[s] = 1;
    rec.EpisodeStartTime[s] = static_cast<float>(s - 1);
    rec.EpisodeEndTime[s] = static_cast<float>(s - 1) + 0.5f;
  }
  rec.MaxStepDuration = 0.5f;
  iv.IVNegStepCount = 0;
  for (int s = 1; s <= n; ++s)
    if (iv.IVIstep[s] >= 1) {
      iv.IVNegStepCount = s;
      break;
    }
  iv.IVFirstSpikingSweep = n + 1;
}

// Ten steps -200..250 pA: passive values on steps 1..5, spikes from step 6
// on (n = step - 5 spikes, up to 5), fits in the slots the items draw, and
// the whole-cell values. Values follow simple closed forms of s and k.
inline void FillIVFixture() {
  SetSteps(10, -200, 50);
  iv.IVFirstSpikingSweep = 6;
  for (int s = 1; s <= 5; ++s) {
    const float i = iv.IVIstep[s];
    iv.IVVmMax[s] = 0.2f * i - 70;
    iv.IVVmEnd[s] = 0.15f * i - 70;
    iv.IVRmax[s] = 200 + s;
    iv.IVRend[s] = 150 + s;
    iv.IVVsag[s] = 0.5f * s;
    iv.IVAdp[s] = 0.25f * s;
    iv.IVVsagRel[s] = 2.0f * s;
    iv.IVAdpRel[s] = 1.0f * s;
    iv.IVTauOn[s] = 20 + s;
    iv.IVTauOff[s] = 25 + s;
    iv.IVCapac[s] = 100 + 2 * s;
  }
  for (int s = 6; s <= 10; ++s) {
    const int n = s - 5;
    iv.IVSpCount[s] = static_cast<float>(n);
    iv.IVSpLatency[s] = 100.0f / n;
    iv.IVBurstiness[s] = n > 1 ? 0.1f * n : 0;
    iv.IVAccomm[s] = n > 1 ? 0.2f * n : 0;
    iv.IVAccomm1[s] = n > 1 ? 0.3f * n : 0;
    for (int k = 1; k <= n; ++k) {
      iv.IVSpTime[s][k] = 0.05f + 0.08f * k;
      for (auto* a :
           {&iv.IVSpAmp, &iv.IVSpThVm, &iv.IVSpHalfWidth, &iv.IVSpTimeToPeak, &iv.IVSpFallTime,
            &iv.IVSpAhp, &iv.IVSpUpSlope, &iv.IVSpDownSlope, &iv.IVSpUpPhase, &iv.IVSpDownPhase,
            &iv.IVSpTimeToKink, &iv.IVSpKinkD2Max, &iv.IVSpIniPhSl, &iv.IVSpKinkPhSl})
        (*a)[s][k] = 60.0f + s + 0.5f * k;
      if (k < n) {
        iv.IVSpMinPhase[s][k] = 0.4f + 0.01f * k;
        iv.IVSpISI[s][k] = 0.08f;
        iv.IVSpISIContrast[s][k] = 0.1f * k;
      }
    }
  }
  iv.IVSpikeTotal = 15;
  iv.IVMaxSpikeCount = 5;
  iv.IVReboundSpikeTotal = 0;
  auto line = [](int slot, float a, float b, float from, float to) {
    iv.IVFitParams[slot][1] = a;
    iv.IVFitParams[slot][2] = b;
    iv.IVFitRange[slot][0] = from;
    iv.IVFitRange[slot][1] = to;
  };
  line(kIVFitVmMax, 0.2f, -70, -200, 0);
  line(kIVFitVmEnd, 0.15f, -70, -200, 0);
  line(kIVFitRmax, 0.01f, 205, -200, 0);
  line(kIVFitRend, 0.01f, 155, -200, 0);
  line(kIVFitVsag, -0.01f, 0, -200, 0);
  line(kIVFitAdp, -0.005f, 0, -200, 0);
  line(kIVFitVsagRel, -0.02f, 0, -200, 0);
  line(kIVFitAdpRel, -0.01f, 0, -200, 0);
  line(kIVFitTauOn, 0.01f, 24, -200, -50);
  line(kIVFitTauOff, 0.01f, 29, -200, -50);
  line(kIVFitCapac, 0.02f, 108, -200, -50);
  line(kIVFitSpikeCount, 0.02f, -1, 50, 250);
  line(kIVFitLatency, 2000, 20, 50, 250);
  iv.IVFitParams[kIVFitLatency][3] = -0.5f;
  IVParamsRecord& P = iv.IVParams;
  P.Rmaxv0 = 200;
  P.Rendv0 = 150;
  P.Rmax0 = 205;
  P.Rend0 = 155;
  P.MTau0 = 24;
  P.IVTauOff0 = 29;
  P.MCap0 = 108;
  P.VsagPct0 = 1.5f;
  P.ADPPct0 = 0.5f;
  P.Rheob = 50;
  P.LatR1_3 = 40;
}

// Four voltage-clamp steps whose command potentials fall from +40 to -20 mV,
// every result a multiple of the step number.
inline void FillVCFixture() {
  // The results that are a factor times the step number.
  const std::pair<float*, float> multiples[] = {
      {vc.VCImax, 100.0f},        {vc.VCIend, 50.0f},        {vc.VCImaxLsub, 90.0f},
      {vc.VCIendLsub, 40.0f},     {vc.VCTtoPeak, 1.5f},      {vc.VCTHalfAct, 0.5f},
      {vc.VCIampmax, 80.0f},      {vc.VCIampend, 30.0f},     {vc.VCCapPeak, 10.0f},
      {vc.VCIampmaxLsub, 70.0f},  {vc.VCIampendLsub, 20.0f}, {vc.VCTtoPeakLsub, 1.25f},
      {vc.VCTHalfActLsub, 0.25f},
  };
  markers.Level4Count = 4;
  for (int s = 1; s <= 4; ++s) {
    markers.VCStepValid[s] = 1;
    markers.MarkerStartTime[s] = 2.0f * s;
    markers.MarkerEndTime[s] = 2.0f * s + 0.5f;
    vc.VCVcmd[s] = 60 - 20.0f * s;  // 40, 20, 0, -20
    vc.VCVhold[s] = -70;
    vc.VCLeakR[s] = 500 + s;
    vc.VCLeakV0[s] = -60 - s;
    for (const auto& [values, factor] : multiples) values[s] = factor * s;
  }
  vc.VCLeakRMean = 502.5f;
}

// 20 mEPSC events, one every 1,000 samples at 0.1 ms per sample, with
// amplitudes 5, 10, ..., 100 pA; all of them in the zoom window.
inline void FillMepscFixture() {
  rec.SampleInterval = 1e-4;
  mepsc.MepscEventCount = 20;
  for (int i = 0; i < 20; ++i) {
    ev.EventPeakPos[i] = 500 + 1000 * i;
    ev.MepscAmp[i] = 5.0f * (i + 1);
    ev.MepscIEI[i] = i == 19 ? 0 : 0.1f;
    ev.MepscArea[i] = 25.0f * (i + 1);
    ev.MepscMonoTau[i] = 3;
  }
  ev.MepscIEI[7] = 0;  // next to an ignored section
  view.ZoomFirstSample = 0;
  view.ZoomLastSample = 19999;
  view.ZoomFirstItem = 0;
  view.ZoomLastItem = 19;
}

class PlotsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPlotsState(); }
  // Box `box` of `task` set to `code` and painted by `draw` on a canvas of
  // the box size.
  template <class Draw>
  static RecordingCanvas PaintWith(Draw draw, int task, int box, int code) {
    SetPlotCode(task, box, static_cast<int16_t>(code));
    RecordingCanvas c(300, 200);
    draw(c, kBox, box);
    return c;
  }
  FakeView v;
};

// The boxes of `Task` over the result fixture `Fill`, painted by `Draw`.
template <int Task, void (*Fill)(), auto Draw>
class TaskPlotsTest : public PlotsTest {
 protected:
  void SetUp() override {
    PlotsTest::SetUp();
    cfg.CurrentTask = Task;
    Fill();
  }
  static RecordingCanvas Paint(int box, int code) { return PaintWith(Draw, Task, box, code); }
};

// The spike-train boxes: the sample store reserved once for the test
// program, a fresh spike-train store, task 3.
class SpTPlotsFixture : public PlotsTest {
 protected:
  void SetUp() override {
    static bool reserved = ReserveSampleStore();
    ASSERT_TRUE(reserved);
    PlotsTest::SetUp();
    ResetSpTStore();
    cfg.CurrentTask = 3;
  }
};

}  // namespace ovn::plotstest

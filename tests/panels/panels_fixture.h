// Shared fixture of the panel tests: a fresh drawing kit, panel state, view
// and recording store, a sampled trace of known length, and a host that
// records what the handlers ask of the window.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "analysis/mepsc/mepsc_store.h"
#include "drawing/canvas.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "panels/corrections.h"
#include "panels/panel_state.h"

namespace ovn::paneltest {

struct FakeHost : PanelHost {
  void RepaintPanel(int panel) override { repaints.push_back(panel); }
  void RepaintPlotBoxes() override { ++boxRepaints; }
  void UpdateZoomStatistics() override { ++statistics; }
  void UpdateZoomStatisticsOfDragMove() override { ++statistics; }
  void FinishZoomRectDrag() override { ++dragEnds; }
  void ShowZoomRect(float l, float t, float w, float h) override {
    rectShown = true;
    rect[0] = l;
    rect[1] = t;
    rect[2] = w;
    rect[3] = h;
  }
  void HideZoomRect() override { rectShown = false; }
  void SetScrollBar(double value, double viewport) override {
    scroll = value;
    viewport_ = viewport;
  }
  void SetScrollTimer(bool running) override { timer = running; }
  void ShowPopup(PanelPopup p, int panel, float, float) override {
    popups.push_back(p);
    popupPanels.push_back(panel);
  }
  bool PlotBoxVisible(int box) override { return box >= 1 && box <= 4 && visibleBoxes[box]; }
  void RepaintPlotBox(int box) override { plotBoxes.push_back(box); }
  void ShowCorrCount(int count) override { corrCount = count; }
  void EnableCorrReset() override { resetEnabled = true; }
  void SetEvaluationText(const std::string& text) override { evaluation = text; }
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
  void SetMepscMedian(int block, float value) override {
    if (block >= 0 && block < 9) medians[block] = value;
  }
  void StartDisplayTimer() override { ++displayTimers; }
  void ShowDisplayTime() override { ++displayTimes; }
  int AddVCCorrection() override { return 0; }
  void SetEditText(const std::string& edit, const std::string& text) override {
    editTexts.push_back({edit, text});
  }
  void CommitMEAThreshold() override { ++meaThresholdCommits; }
  bool Repainted(int panel) const {
    for (int p : repaints)
      if (p == panel) return true;
    return false;
  }
  std::vector<int> repaints;
  int boxRepaints = 0, statistics = 0, dragEnds = 0;
  bool rectShown = false, timer = false;
  float rect[4] = {};
  double scroll = -1, viewport_ = -1;
  std::vector<PanelPopup> popups;
  std::vector<int> popupPanels;
  bool visibleBoxes[5] = {false, true, false, false, false};
  std::vector<int> plotBoxes;
  int corrCount = -1;
  bool resetEnabled = false;
  std::string evaluation;
  std::vector<std::string> warnings;
  float medians[9] = {};
  int displayTimers = 0, displayTimes = 0, meaThresholdCommits = 0;
  std::vector<std::pair<std::string, std::string>> editTexts;
};

class PanelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitShared(); }
  void SetUp() override {
    ASSERT_TRUE(ReserveSampleStore());
    ResetRecordingStore();
    SetDefaults();
    drawing = DrawingState{};
    InitPanelRecords();
    panels = PanelsState{};
    static const ViewState fresh{};
    view = fresh;
    mepsc.MepscEventCount = 0;
    ev.SpikeCount = 0;
    ClearMepscEventFlags();  // and the correction log
    correctionDrag = CorrectionDrag{};
  }
  // A loaded recording of n samples at dt in `task`, the full and zoom
  // windows on the whole trace; the trace is a ramp 0 .. n - 1 (mV).
  void Recording(int task, int32_t n, double dt = 1e-4) {
    cfg.CurrentTask = static_cast<uint8_t>(task);
    trace_.resize(n);
    for (int32_t i = 0; i < n; ++i) trace_[i] = static_cast<float>(i % 1000);
    rec.TraceLength = n;
    rec.SampleInterval = dt;
    rec.VmTrace = rec.ImTrace = rec.ImWork = trace_.data();
    rec.VmChannel[0] = 0;
    rec.ChannelMin[0] = 0;
    rec.ChannelMax[0] = 999;
    rec.TraceHasSamples = 1;
    rec.DataLoaded = 1;
    view.FullFirstSample = view.ZoomFirstSample = 0;
    view.FullLastSample = view.ZoomLastSample = n - 1;
    view.FullYMin = view.ZoomYMin = 0;
    view.FullYMax = view.ZoomYMax = 1000;
  }
  // Panel 5 or 6 with a plot area of 510 x 200 px from x 36 (the default
  // margins), range x0..x1 by 0..1000.
  static void Place(int panel, double x0, double x1) {
    SetPanelRange({556, 229}, panel, x0, x1, 0, 1000);
  }
  std::vector<float> trace_;
  FakeHost host_;
};

// A painter's bitmap and the 546 x 229 paint box it is copied onto: with
// the default margins a plot area of 500 x 200 px from (36, 8).
class PaintedPanelTest : public PanelsTest {
 protected:
  using Painter = void (*)(Bitmap& bitmap, Canvas& box, int width, int height);
  // Paints the box with `paint`, the calls of earlier paints cleared.
  void PaintWith(Painter paint) {
    bitmap_.Recording().calls.clear();
    box_.calls.clear();
    paint(bitmap_, box_, 546, 229);
  }
  // The calls of `kind` on `c` in `colour`: the stroke colour of a line, the
  // fill colour of anything else.
  static std::vector<CanvasCall> Calls(RecordingCanvas& c, CallKind kind, Argb colour) {
    std::vector<CanvasCall> out;
    for (const CanvasCall& call : c.Only(kind))
      if ((kind == CallKind::Line ? call.state.strokeColor : call.state.fillColor) == colour)
        out.push_back(call);
    return out;
  }
  std::vector<CanvasCall> Calls(CallKind kind, Argb colour) {
    return Calls(bitmap_.Recording(), kind, colour);
  }
  // The y range `range` gives is lo .. hi.
  static void ExpectYRange(void (*range)(float& lo, float& hi), float lo, float hi) {
    float a = 0, b = 0;
    range(a, b);
    EXPECT_FLOAT_EQ(a, lo);
    EXPECT_FLOAT_EQ(b, hi);
  }
  RecordingBitmap bitmap_{10, 10};
  RecordingCanvas box_{546, 229};
};

inline MouseInput Mouse(MouseButton b, float x, float y, bool ctrl = false) {
  MouseInput m;
  m.button = b;
  m.x = x;
  m.y = y;
  m.ctrl = ctrl;
  return m;
}

}  // namespace ovn::paneltest

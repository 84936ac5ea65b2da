// The full-trace and zoom panels in the real main window, offscreen: a
// current-step recording in the I-V task and a gap-free recording with
// action potentials in the spike-train task, driven with the mouse and the
// panel buttons, and the spike panel of mEPSC, voltage-clamp and MEA
// recordings; pictures go to panels_iv.png, panels_spikes.png and
// panels_spike_*.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "analysis/iv/iv_store.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/spt/spt_chain.h"
#include "app/main_window.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/full_panel.h"
#include "panels/panel_state.h"
#include "panels/spike_panel.h"
#include "panels/zoom_panel.h"
#include "readers/protocol/episodes.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/task_runners.h"
#include "support/abf_writer.h"
#include "support/mea_synth.h"
#include "support/test_work.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

// The real recordings hold no gap-free voltage trace with action potentials
// (18425108.abf is stored as one episode, which the spike-train task
// refuses), so the spike-train picture uses a gap-free ABF 2 written here:
// 10 s at 10 kHz of -65 mV with 2-ms raised-cosine action potentials of
// 90 mV at the times below.
const double kSpikeTimes[] = {0.40, 0.95, 1.30, 1.33, 1.36, 2.20, 3.05, 3.70, 4.45, 4.48,
                              5.10, 5.90, 6.30, 7.25, 7.28, 7.31, 8.15, 9.00, 9.60};

std::string WriteSpikeTrainFile() {
  testing::SynthABF a;
  a.mode = 3;  // gap-free
  a.dataFormat = 1;
  a.intervalUs = 100;
  a.channels = {testing::SynthChannel{"Vm", "mV"}};
  a.floatData.assign(100'000, -65.0f);
  testing::AddActionPotentials(a.floatData, kSpikeTimes);
  return testing::SaveABF(a, std::string(OVN_TEST_WORK) + "/panels_spike_train.abf");
}

class PanelsWindowTest : public apptest::WindowTest {
 protected:
  std::unique_ptr<Tmainform> Open(int tab, const std::string& file) {
    auto w = StartWindow(prompts_);
    OpenInTab(*w, tab, file);
    return w;
  }
  static QImage Grab(QWidget* box) { return box->grab().toImage(); }
  // A colour at opacity 0.5 over white.
  static Argb BlendHalf(Argb c) {
    auto ch = [&](int shift) { return ((((c >> shift) & 0xFF) + 255 + 1) / 2) << shift; };
    return ch(16) | ch(8) | ch(0);
  }
};

TEST_F(PanelsWindowTest, IVRecordingShowsItsSweepsMarkersCursorsAndSelectedSweep) {
  auto w = Open(0, kIVFile);
  ASSERT_EQ(cfg.CurrentTask, 1);
  QWidget* full = w->pan_full->box();
  QWidget* zoom = w->pan_zoom->box();
  const PanelCoords& p5 = Panel(kFullPanel);
  const PanelCoords& p6 = Panel(kZoomPanel);
  EXPECT_EQ(view.FullLastSample, rec.TraceLength - 1);
  EXPECT_EQ(view.FirstVisibleItem, 1);
  EXPECT_EQ(view.LastVisibleItem, 16);
  EXPECT_FLOAT_EQ(p5.PlotWidth, full->width() - 46.0f);

  // The zoom panel: the steady-state marker of every sweep lies where the
  // analysis put it, green over the trace.
  QImage img = Grab(zoom);
  int greens = 0;
  for (int s = 1; s <= 16; ++s) {
    float x = 0, y = 0;
    if (!IVFeaturePosition(2, s, x, y)) continue;
    EXPECT_NEAR(y, YPx(p6, iv.IVVmEnd[s]), 1e-3);
    if (Near(At(img, x, y), kIVSteadyColor, 40)) ++greens;
  }
  EXPECT_GE(greens, 14);

  // The full panel: the trace of the last sweep near its steady state.
  img = Grab(full);
  const int32_t mid = (rec.EpisodeStart[16] + rec.EpisodeEnd[16]) / 2;
  const float tx = XPx(p5, mid), ty = YPx(p5, rec.VmTrace[mid]);
  int traceDots = 0;
  for (int dy = -2; dy <= 2; ++dy)
    if (At(img, tx, ty + dy).lightness() < 200) ++traceDots;
  EXPECT_GT(traceDots, 0);

  // Cursors: drag the first one with the mouse; it follows in the full panel.
  cfg.IVCursorsOn = 1;
  panels.CursorSample[0] = rec.EpisodeStart[3];
  panels.CursorSample[1] = rec.EpisodeStart[12];
  w->RepaintPanel(kFullPanel);
  const QPoint grabAt(static_cast<int>(XPx(p5, panels.CursorSample[0])) + 2, 60);
  QTest::mousePress(full, Qt::LeftButton, {}, grabAt);
  EXPECT_EQ(panels.DragKind, kDragFirstCursor);
  MoveHeld(full, QPointF(300, 60));
  QTest::mouseRelease(full, Qt::LeftButton, {}, QPoint(300, 60));
  const int32_t dropped = panels.CursorSample[0];
  EXPECT_NEAR(dropped, p5.XMin + (300 - p5.LeftMargin) / p5.XScale, 1.0);
  img = Grab(full);
  // The dotted line may fall between two pixel columns: count bluish pixels in both.
  const int cx = static_cast<int>(std::floor(XPx(p5, dropped)));
  EXPECT_GT(CursorPixels(img, cx, static_cast<int>(p5.TopMargin), p5.TopMargin + p5.PlotHeight),
            20);

  // A range of interest between the cursors, from the zoom popup's submenu:
  // a band along the top of the full panel.
  ASSERT_FALSE(w->m_mepscroi->actions().isEmpty());
  QAction* roi = w->m_mepscroi->actions().front();
  roi->trigger();
  ASSERT_EQ(view.RoiCount, 1);
  EXPECT_EQ(view.RoiTypes[1], roi->data().toInt() - 100);
  EXPECT_EQ(view.RoiRanges[1].start, std::min(dropped, panels.CursorSample[1]));
  img = Grab(full);
  const QColor inBand = At(img, XPx(p5, rec.EpisodeStart[12]) - 10, p5.TopMargin + 8);
  const QColor below = At(img, XPx(p5, rec.EpisodeStart[12]) - 10, p5.TopMargin + 24);
  EXPECT_NE(inBand, below);
  EXPECT_TRUE(Near(inBand, 0xFF000000u | BlendHalf(RoiColor(view.RoiTypes[1])), 40));

  // Single-sweep view of the last sweep: the grey band over its sweep in the
  // full panel, its step current as a caption in the zoom panel.
  view.SingleSweepView = 1;
  view.SelectedSweep = 16;
  UpdateIVZoomYRange();
  w->RepaintPanel(kFullPanel);
  w->RepaintPanel(kZoomPanel);
  img = Grab(full);
  const QColor band = At(img, XPx(p5, rec.EpisodeStart[16]) + 5, p5.TopMargin + 5);
  EXPECT_LT(band.lightness(), 250);
  EXPECT_GT(band.lightness(), 150);

  // Manual mode: grab the steady-state marker; the crosshair follows it.
  cfg.ManualMode = 1;
  float mx = 0, my = 0;
  ASSERT_TRUE(IVFeaturePosition(2, 16, mx, my));
  QTest::mousePress(zoom, Qt::LeftButton, {}, QPoint(static_cast<int>(mx), static_cast<int>(my)));
  EXPECT_EQ(panels.Dragging, 1);
  EXPECT_EQ(panels.DragKind, kDragIVSteady);
  img = Grab(zoom);
  int arm = 0;  // greenish pixels of the crosshair's left arm
  for (int y = static_cast<int>(my) - 1; y <= static_cast<int>(my) + 1; ++y) {
    const QColor c = img.pixelColor(static_cast<int>(mx) - 20, y);
    if (c.green() - c.red() > 40 && c.green() - c.blue() > 40) ++arm;
  }
  EXPECT_GT(arm, 0);
  SaveGrab(w.get(), "panels_iv.png");
  QTest::mouseRelease(zoom, Qt::LeftButton, {}, QPoint(static_cast<int>(mx), static_cast<int>(my)));
  EXPECT_EQ(panels.Dragging, 0);

  // "+" shows three quarters of the recording; the scroll bar moves it.
  QTest::mouseClick(w->but_fullinc, Qt::LeftButton);
  EXPECT_EQ(panels.FullZoomLevel, 1);
  EXPECT_EQ(view.SingleSweepView, 0);
  EXPECT_EQ(view.FullLastSample, static_cast<int32_t>(std::floor(rec.TraceLength * 0.75)));
  EXPECT_EQ(w->scroll_full->pageStep(), 75'000);
  w->scroll_full->setValue(25'000);
  EXPECT_EQ(view.FullFirstSample, static_cast<int32_t>(std::floor(rec.TraceLength * 0.25)));
  EXPECT_EQ(view.FullLastSample, rec.TraceLength);  // the right end of the bar
  EXPECT_GT(view.FirstVisibleItem, 1);
  EXPECT_EQ(view.LastVisibleItem, 16);
  QTest::mouseClick(w->but_fullfull, Qt::LeftButton);
  EXPECT_EQ(view.FullFirstSample, 0);
  EXPECT_EQ(w->scroll_full->value(), 0);
}

TEST_F(PanelsWindowTest, SpikeTrainShowsItsSpikesAndTheZoomRectangleSetsTheZoomWindow) {
  auto w = Open(2, WriteSpikeTrainFile());
  ASSERT_EQ(cfg.CurrentTask, 3);
  ASSERT_EQ(rec.TraceHasSamples, 1);
  // The open ran the spike-train runner; the panel buttons find the spikes.
  ASSERT_EQ(ev.SpikeCount, static_cast<int32_t>(std::size(kSpikeTimes)));
  QTest::mouseClick(w->but_fullinc, Qt::LeftButton);
  QTest::mouseClick(w->but_fulldec, Qt::LeftButton);
  EXPECT_EQ(view.FullLastSample, rec.TraceLength);  // the whole bar
  EXPECT_EQ(view.FirstVisibleItem, 0);
  EXPECT_EQ(view.LastVisibleItem, ev.SpikeCount - 1);

  QWidget* full = w->pan_full->box();
  const PanelCoords& p5 = Panel(kFullPanel);
  QImage img = Grab(full);
  int salmon = 0;
  for (int32_t k = 0; k < ev.SpikeCount; ++k) {
    const float x = XPx(p5, ev.EventPeakPos[k]), y = YPx(p5, ev.EventPeakLevel[k]);
    EXPECT_GE(x, p5.LeftMargin - 1);
    EXPECT_LE(x, p5.LeftMargin + p5.PlotWidth + 1);
    if (Near(At(img, x, y), kEventDotColor, 50)) ++salmon;
  }
  EXPECT_GE(salmon, ev.SpikeCount * 9 / 10) << ev.SpikeCount;

  // A rectangle dragged over the middle of the panel.
  const QPoint a(150, 30), b(350, 80);
  DragOver(full, a, b);
  EXPECT_EQ(panels.SpTZoomRectOn, 1);
  EXPECT_TRUE(w->zoomrect->isVisible());
  EXPECT_EQ(w->zoomrect->geometry(), QRect(a, b - QPoint(1, 1)));
  const double span = static_cast<double>(view.FullLastSample) - view.FullFirstSample;
  EXPECT_EQ(view.ZoomFirstSample,
            static_cast<int32_t>(std::floor((150 - p5.LeftMargin) * span / p5.PlotWidth)));
  EXPECT_EQ(view.ZoomLastSample,
            static_cast<int32_t>(std::floor((350 - p5.LeftMargin) * span / p5.PlotWidth)));
  EXPECT_FLOAT_EQ(view.ZoomFirstTime,
                  static_cast<float>(rec.SampleInterval * view.ZoomFirstSample));
  EXPECT_LE(view.ZoomFirstItem, view.ZoomLastItem + 1);
  SaveGrab(w.get(), "panels_spikes.png");

  // A click without a drag returns the zoom to the full window.
  QTest::mouseClick(full, Qt::LeftButton, {}, QPoint(400, 60));
  EXPECT_EQ(panels.SpTZoomRectOn, 0);
  EXPECT_FALSE(w->zoomrect->isVisible());
  EXPECT_EQ(view.ZoomFirstSample, 0);
  EXPECT_EQ(view.ZoomLastSample, rec.TraceLength);
}

TEST_F(PanelsWindowTest, MepscSpikePanelOverlaysTheZoomEventsOrTheirAverage) {
  auto w = Open(1, kMepscFile);
  ASSERT_EQ(cfg.CurrentTask, 2);
  // The window ran the analysis on open; the minis of this recording are
  // outward currents: run it again as the "Outward minis" box does.
  cfg.MOutwardCurr = 1;
  RunMEPSCAnalysis(*w);
  WaitForWorkers();
  ASSERT_GT(mepsc.MepscEventCount, 20);
  ASSERT_EQ(view.ZoomFirstItem, 0);
  ASSERT_GE(view.ZoomLastItem, 19);
  QWidget* spike = w->pan_spike->box();
  QMenu* menu = w->popup_mepscspike;
  QAction* show20 = menu->findChild<QAction*>("m_show20traces");
  QAction* average = menu->findChild<QAction*>("m_averageepsc");
  ASSERT_TRUE(show20 && average);
  EXPECT_EQ(show20->text(), "Show up to 20 traces");
  EXPECT_EQ(average->text(), "Average EPSC waveform");
  EXPECT_TRUE(show20->isChecked());
  EXPECT_FALSE(average->isChecked());

  // The first 20 events of the zoom window: their peak dots in salmon at the
  // window's peak offset, at each event's peak level.
  const PanelCoords& p7 = Panel(kSpikePanel);
  EXPECT_FLOAT_EQ(p7.PlotWidth, spike->width() - 46.0f);
  EXPECT_DOUBLE_EQ(p7.YMin, view.ZoomYMin);
  QImage img = Grab(spike);
  int salmon = 0, inside = 0;
  for (int32_t i = 0; i < 20; ++i) {
    const float y = YPx(p7, ev.EventPeakLevel[i]);
    if (y < p7.TopMargin || y > p7.TopMargin + p7.PlotHeight) continue;
    ++inside;
    if (Near(At(img, XPx(p7, 0), y), kSpikePeakDotColor, 60)) ++salmon;
  }
  EXPECT_GE(inside, 10);
  EXPECT_GE(salmon, inside * 8 / 10);
  SaveGrab(w.get(), "panels_spike_mepsc.png");

  // "Average EPSC waveform": normalised units, the black mean near 1 at the
  // peak, no event dots.
  average->trigger();
  EXPECT_EQ(cfg.AverageEvs, 1);
  EXPECT_TRUE(average->isChecked());
  EXPECT_DOUBLE_EQ(p7.YMin, -0.5);
  EXPECT_DOUBLE_EQ(p7.YMax, 1.05);
  img = Grab(spike);
  const float px = XPx(p7, 0);
  int dark = 0;
  for (int y = static_cast<int>(YPx(p7, 1.05)); y <= static_cast<int>(YPx(p7, 0.8)); ++y)
    for (int dx = -1; dx <= 1; ++dx)
      if (At(img, px + dx, y).lightness() < 90) ++dark;
  EXPECT_GT(dark, 0);
  EXPECT_FALSE(Near(At(img, px, YPx(p7, 1)), kSpikePeakDotColor, 30));
  SaveGrab(spike, "panels_spike_mepsc_average.png");

  // "Show up to 20 traces" off: the first event alone.
  average->trigger();
  show20->trigger();
  EXPECT_EQ(cfg.Show20Evs, 0);
  img = Grab(spike);
  salmon = 0;
  for (int32_t i = 1; i < 20; ++i) {
    const float y = YPx(p7, ev.EventPeakLevel[i]);
    if (std::fabs(y - YPx(p7, ev.EventPeakLevel[0])) > 4 &&
        Near(At(img, XPx(p7, 0), y), kSpikePeakDotColor, 60))
      ++salmon;
  }
  EXPECT_EQ(salmon, 0);
  show20->trigger();
}

TEST_F(PanelsWindowTest, VoltageClampSpikePanelShowsTheStepAndLeakCommands) {
  // Ten test steps from -80 mV to -45 .. 45 mV, each after a leak pulse of
  // -20 mV, 40 ms long at 20 kHz.
  vcsynth::Protocol protocol;
  const std::string file = std::string(OVN_TEST_WORK) + "/panels_vc_steps.ddf";
  std::ofstream(file, std::ios::binary)
      << vcsynth::MakeDDF(protocol, vcsynth::Make(protocol, vcsynth::Cell{}));
  auto w = Open(3, file);
  ASSERT_EQ(cfg.CurrentTask, 4);
  ASSERT_EQ(markers.Level4Count, 10);
  w->RepaintPanel(kSpikePanel);
  QWidget* spike = w->pan_spike->box();
  const PanelCoords& p7 = Panel(kSpikePanel);
  EXPECT_DOUBLE_EQ(p7.YMin, -125);
  EXPECT_DOUBLE_EQ(p7.YMax, 75);
  const QImage img = Grab(spike);
  // Middle of the step, in samples of the step window.
  const double mid = markers.MarkerPre / rec.SampleInterval + protocol.pulseSamples / 2.0;
  auto found = [&](double mv, auto test) {
    const float x = XPx(p7, mid), y = YPx(p7, mv);
    for (int dy = -1; dy <= 1; ++dy)
      if (test(At(img, x, y + dy))) return true;
    return false;
  };
  auto green = [](const QColor& c) {
    return c.green() - c.red() > 40 && c.green() - c.blue() > 40;
  };
  auto dark = [](const QColor& c) { return c.lightness() < 100; };
  int steps = 0;
  for (double v : protocol.stepV) steps += found(v, green);
  EXPECT_EQ(steps, 10);
  // The leak pulses all go to -100 mV and are drawn over the steps in black.
  EXPECT_TRUE(found(protocol.hold + protocol.leakdV, dark));
  SaveGrab(spike, "panels_spike_vc.png");
}

TEST_F(PanelsWindowTest, MeaSpikePanelOverlaysTheSpikesOfTheElectrode) {
  auto w = Open(4, testing::WriteRunnerPlate(fs::path(OVN_TEST_WORK) / "panels_mea"));
  ASSERT_EQ(cfg.CurrentTask, 5);
  ASSERT_EQ(ev.MEASpikeCount, 5);
  EXPECT_TRUE(w->m_savesptdata->isEnabled());
  w->RepaintPanel(kSpikePanel);
  QWidget* spike = w->pan_spike->box();
  const PanelCoords& p7 = Panel(kSpikePanel);
  EXPECT_NEAR(p7.XMin, -1.5e-3 / rec.SampleInterval, 1e-6);
  const QImage img = Grab(spike);
  // All five spikes reach their trough at the window's zero, under a salmon dot.
  int salmon = 0;
  for (int i = 0; i < 5; ++i)
    if (Near(At(img, XPx(p7, 0), YPx(p7, ev.EventPeakLevel[i])), kSpikePeakDotColor, 60)) ++salmon;
  EXPECT_EQ(salmon, 5);
  SaveGrab(spike, "panels_spike_mea.png");
}

}  // namespace
}  // namespace ovn

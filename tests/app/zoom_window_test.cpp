// The zoom panel of the voltage-clamp task and the zoom popups in the real
// main window, offscreen: a synthetic DDF recording of a cell with transient inward and
// delayed outward currents (the task reads DDF files), its steps and markers,
// the leak-subtracted steps, the popup of the zoom panel and its "Show
// leakage traces" (pictures panels_vc*.png); the I-V popup and its "Auto
// rescale Y-axis" on a real current-step recording; a peak dragged in manual
// mode (panels_vc_drag.png).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "analysis/vc/vc_store.h"
#include "app/main_window.h"
#include "app/vc_zoom_pixels.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "panels/zoom_vc.h"
#include "plots/vc_plots.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

std::string WriteVCFile(const fs::path& dir) {
  return apptest::WriteVCStepsFile(dir / "panels_vc.ddf");
}

class ZoomWindowTest : public apptest::WindowTest {
 protected:
  // Markers of kind `kind` of the drawn steps whose pixel has the colour.
  static int MarkersOnScreen(const QImage& img, int kind, Argb colour, int& measured) {
    int32_t first = 0, last = -1;
    VCZoomSteps(first, last);
    const PanelCoords& p = Panel(kZoomPanel);
    int hits = 0;
    measured = 0;
    for (int32_t s = first; s <= last; ++s) {
      double x = 0, y = 0;
      if (!VCFeatureData(kind, s, x, y)) continue;
      // A peak under the step-end marker drawn after it is not counted.
      double ex = 0, ey = 0;
      if (kind == kDragVCPeak && VCFeatureData(kDragVCEnd, s, ex, ey) &&
          std::hypot(XPx(p, x) - XPx(p, ex), YPx(p, y) - YPx(p, ey)) < 6)
        continue;
      ++measured;
      if (Near(At(img, XPx(p, x), YPx(p, y)), colour, 40)) ++hits;
    }
    return hits;
  }
  // Pixels of the trace colour within 2 px of the window samples of step s.
  static int TraceHits(const QImage& img, int region, int s, Argb colour) {
    const PanelCoords& p = Panel(kZoomPanel);
    const float* v = EventWindowData(region, s);
    const VCStepWindow w = VCZoomStepWindow();
    int hits = 0;
    for (int32_t i = 5; i < w.stored; i += w.stored / 40) {
      bool near = false;
      for (int dy = -2; dy <= 2 && !near; ++dy)
        near = Near(At(img, XPx(p, i), YPx(p, v[i]) + dy), colour, 60);
      hits += near;
    }
    return hits;
  }
};

TEST_F(ZoomWindowTest, StepsMarkersAndLeakSubtractedTracesAreWhereTheAnalysisPutsThem) {
  auto w = OpenWindow(3, WriteVCFile(dataHome_));
  ASSERT_FALSE(HasFatalFailure());
  QApplication::processEvents();
  ASSERT_GT(VCStepCount(), 3);
  QWidget* zoom = w->pan_zoom->box();
  const PanelCoords& p6 = Panel(kZoomPanel);

  // All steps: x is the sample of the step window, y the current range of
  // all steps; the stored y range is the one painted.
  const VCStepWindow win = VCZoomStepWindow();
  EXPECT_DOUBLE_EQ(p6.XMax, static_cast<double>(win.count - 1));
  EXPECT_FLOAT_EQ(view.ZoomYMin, vc.VCYRangeAll[0][0]);
  EXPECT_DOUBLE_EQ(p6.YMin, vc.VCYRangeAll[0][0]);
  QImage img = zoom->grab().toImage();
  int measured = 0;
  EXPECT_GE(TraceHits(img, 0, 1, kVCStepTraceColor), 30);
  const int bases = MarkersOnScreen(img, kDragVCBaseline, kVCBaselineColor, measured);
  EXPECT_GE(bases, measured - 1);
  EXPECT_GT(measured, 3);
  const int peaks = MarkersOnScreen(img, kDragVCPeak, kVCPeakColor, measured);
  EXPECT_GE(peaks, measured - 1);
  EXPECT_GT(measured, 0);

  // Leak subtraction on and the analysis run again: the subtracted steps and
  // their markers.
  cfg.LeakSub = 1;
  RunVCAnalysis(*w, 0, true);
  QApplication::processEvents();
  img = zoom->grab().toImage();
  EXPECT_DOUBLE_EQ(p6.YMin, vc.VCYRangeAll[4][0]);
  int32_t first = 0, last = -1;
  VCZoomSteps(first, last);
  EXPECT_GE(TraceHits(img, 4, last, kVCLsubTraceColor), 30);
  const int lsubPeaks = MarkersOnScreen(img, kDragVCPeak, kVCPeakColor, measured);
  EXPECT_GE(lsubPeaks, measured - 1);
  EXPECT_GT(measured, 0);
  ASSERT_TRUE(zoom->window()->grab().toImage().save(QString(OVN_TEST_OUT) + "/panels_vc.png"));

  // Hovering a step in plot box 1 shows it alone, scaled to its own range,
  // with its test potential as a caption in the top right corner.
  QWidget* box1 = w->pan_pbox[1]->box();
  const int pick = last - 1;
  const PanelCoords& p1 = Panel(1);
  QTest::mouseMove(box1, QPoint(static_cast<int>(XPx(p1, VCStepXArray()[pick])),
                                static_cast<int>(p1.TopMargin + p1.PlotHeight / 2)));
  QApplication::processEvents();
  ASSERT_EQ(view.SingleVCSweepView, 1);
  ASSERT_EQ(view.SelectedVCSweep, pick);
  EXPECT_FLOAT_EQ(view.ZoomYMin, vc.VCSweepYRanges[4][pick][0]);
  EXPECT_DOUBLE_EQ(p6.YMin, vc.VCSweepYRanges[4][pick][0]);
  img = zoom->grab().toImage();
  EXPECT_GE(TraceHits(img, 4, pick, kVCLsubTraceColor), 30);
  int navy = 0;  // caption pixels in the top right corner
  for (int y = 0; y < 30; ++y)
    for (int x = img.width() - 160; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.blue() > 90 && c.red() < 60 && c.green() < 60) ++navy;
    }
  EXPECT_GT(navy, 10);
  ASSERT_TRUE(zoom->window()->grab().toImage().save(QString(OVN_TEST_OUT) + "/panels_vc_step.png"));
  QTest::mouseMove(box1, QPoint(2, 2));  // leaving the plot area ends the single-step view
  QApplication::processEvents();
  EXPECT_EQ(view.SingleVCSweepView, 0);
  EXPECT_FLOAT_EQ(view.ZoomYMin, vc.VCYRangeAll[4][0]);

  // A right click opens the voltage-clamp popup; "Show leakage traces"
  // switches to the leak residuals, which carry no markers with leak subtraction.
  QTest::mousePress(zoom, Qt::RightButton, {}, QPoint(200, 100));
  QMenu* popup = w->findChild<QMenu*>("popup_zoomvc");
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  popup->hide();
  QAction* leak = w->findChild<QAction*>("m_vcshowleak");
  ASSERT_NE(leak, nullptr);
  leak->trigger();
  EXPECT_EQ(panels.VCShowLeak, 1);
  EXPECT_TRUE(leak->isChecked());
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(p6.YMin, vc.VCYRangeAll[5][0]);
  img = zoom->grab().toImage();
  EXPECT_GE(TraceHits(img, 5, last, kVCLsubTraceColor), 30);
  EXPECT_EQ(MarkersOnScreen(img, kDragVCPeak, kVCPeakColor, measured), 0);
  ASSERT_TRUE(zoom->window()->grab().toImage().save(QString(OVN_TEST_OUT) + "/panels_vc_leak.png"));
  QAction* autoscale = w->findChild<QAction*>("m_vcautoscale");
  ASSERT_NE(autoscale, nullptr);
  EXPECT_TRUE(autoscale->isChecked());
  autoscale->trigger();
  EXPECT_EQ(panels.VCAutoscale, 0);
  EXPECT_FALSE(autoscale->isChecked());
}

// Regression: with "Inward currents" the inward peak of a step lies within
// 2 ms of the onset, which the y range left out, so the peak and its marker
// were off the panel. In the all-steps view and with every step hovered in
// plot box 1, with and without leak subtraction, every marked point (peak,
// end, holding current) lies inside the zoom panel and is drawn there.
TEST_F(ZoomWindowTest, EveryMarkedPointOfInwardPeaksIsInsideThePanel) {
  auto w = OpenWindow(3, WriteVCFile(dataHome_));
  ASSERT_FALSE(HasFatalFailure());
  Tick(*w, "cb_vcinward");
  ASSERT_EQ(cfg.Inward, 1);
  QWidget* box1 = w->pan_pbox[1]->box();
  QWidget* zoom = w->pan_zoom->box();
  const PanelCoords& p1 = Panel(1);
  const PanelCoords& p6 = Panel(kZoomPanel);
  const auto inside = [&](const char* what) {
    int32_t first = 0, last = -1;
    VCZoomSteps(first, last);
    ASSERT_LE(first, last);
    const QImage img = zoom->grab().toImage();
    for (int32_t s = first; s <= last; ++s)
      for (const int kind : {kDragVCPeak, kDragVCEnd, kDragVCBaseline}) {
        double x = 0, y = 0;
        if (!VCFeatureData(kind, s, x, y)) continue;
        EXPECT_GE(y, p6.YMin) << what << " step " << s << " marker " << kind;
        EXPECT_LE(y, p6.YMax) << what << " step " << s << " marker " << kind;
      }
    int measured = 0;
    const int peaks = MarkersOnScreen(img, kDragVCPeak, kVCPeakColor, measured);
    EXPECT_GE(peaks, measured - 1) << what;
  };
  for (const bool lsub : {false, true}) {
    auto* leak = w->findChild<QCheckBox*>("cb_vcleaksub");
    if (leak->isChecked() != lsub) Tick(*w, "cb_vcleaksub");
    ASSERT_EQ(cfg.LeakSub, lsub);
    QTest::mouseMove(box1, QPoint(2, 2));  // outside the plot: all steps
    QApplication::processEvents();
    ASSERT_EQ(view.SingleVCSweepView, 0);
    inside(lsub ? "all steps, leak-subtracted" : "all steps");
    for (int s = 1; s <= VCStepCount(); ++s) {
      QTest::mouseMove(box1, QPoint(static_cast<int>(XPx(p1, VCStepXArray()[s])),
                                    static_cast<int>(p1.TopMargin + p1.PlotHeight / 2)));
      QApplication::processEvents();
      ASSERT_EQ(view.SelectedVCSweep, s);
      inside(lsub ? "one step, leak-subtracted" : "one step");
      if (s == 5) {
        const std::string name = std::string("/panels_vc_inward") + (lsub ? "_lsub" : "") + ".png";
        ASSERT_TRUE(zoom->window()->grab().toImage().save(QString(OVN_TEST_OUT) + name.c_str()));
      }
    }
  }
}

TEST_F(ZoomWindowTest, ManualModeDragsThePeakOfTheSelectedStep) {
  auto w = OpenWindow(3, WriteVCFile(dataHome_));
  ASSERT_FALSE(HasFatalFailure());
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_EQ(cfg.ManualMode, 1);
  QApplication::processEvents();

  // Hover a step of plot box 1: the zoom panel shows it alone.
  QWidget* box1 = w->pan_pbox[1]->box();
  const PanelCoords& p1 = Panel(1);
  const int pick = VCStepCount() - 1;
  QTest::mouseMove(box1, QPoint(static_cast<int>(XPx(p1, VCStepXArray()[pick])),
                                static_cast<int>(p1.TopMargin + p1.PlotHeight / 2)));
  QApplication::processEvents();
  ASSERT_EQ(view.SingleVCSweepView, 1);
  ASSERT_EQ(view.SelectedVCSweep, pick);

  QWidget* zoom = w->pan_zoom->box();
  const PanelCoords& p6 = Panel(kZoomPanel);
  double sy = 0;
  QPoint from;
  ASSERT_TRUE(VCMarkerPixel(kDragVCPeak, pick, sy, from));
  // Halfway between the peak and the top of the panel, 40 px later.
  const double target = sy + (p6.YMax - sy) / 2;
  const QPoint to(from.x() + 40, ZoomRowOf(target));
  QTest::mousePress(zoom, Qt::LeftButton, {}, from);
  ASSERT_EQ(panels.Dragging, 1);
  ASSERT_EQ(panels.DragKind, kDragVCPeak);
  QTest::mouseMove(zoom, QPoint(from.x() + 20, from.y()));
  QTest::mouseMove(zoom, to);
  QApplication::processEvents();
  EXPECT_EQ(vc.VCCorrImmax[pick], 1);
  EXPECT_EQ(shell.VCCorrTotal, 1);  // two moves, one corrected value
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  EXPECT_NEAR(vc.VCImax[pick], target, std::fabs(1.5 / p6.YScale));
  EXPECT_NEAR(XPx(p6, vc.VCImaxT[pick] / rec.SampleInterval), to.x(), 1.5);
  EXPECT_NEAR(vc.VCIampmax[pick], vc.VCImax[pick] - vc.VCIhold[pick], 1e-3);
  // The dragged marker follows the pointer as a salmon overlay.
  const QImage img = zoom->grab().toImage();
  EXPECT_TRUE(Near(At(img, to.x(), to.y()), kVCPeakColor, 40));
  ASSERT_TRUE(zoom->window()->grab().toImage().save(QString(OVN_TEST_OUT) + "/panels_vc_drag.png"));
  EXPECT_FALSE(w->but_correset->isEnabled());
  QTest::mouseRelease(zoom, Qt::LeftButton, {}, to);
  EXPECT_EQ(panels.Dragging, 0);
  EXPECT_TRUE(w->but_correset->isEnabled());
  EXPECT_FALSE(w->memo_evaluation->toPlainText().isEmpty());
  EXPECT_EQ(cfg.VCSettingsChanged, 1);
}

TEST_F(ZoomWindowTest, IVPopupRescalesTheSelectedSweep) {
  auto w = OpenWindow(0, "2020_03_02_0000.abf");
  ASSERT_FALSE(HasFatalFailure());
  QWidget* zoom = w->pan_zoom->box();
  QTest::mousePress(zoom, Qt::RightButton, {}, QPoint(200, 100));
  QMenu* popup = w->findChild<QMenu*>("popup_zoomiv");
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  popup->hide();
  view.SingleSweepView = 1;
  view.SelectedSweep = 5;
  QAction* autoscale = w->findChild<QAction*>("m_ivautoscale");
  ASSERT_NE(autoscale, nullptr);
  EXPECT_TRUE(autoscale->isChecked());
  autoscale->trigger();  // off: the full panel's range
  EXPECT_FALSE(autoscale->isChecked());
  EXPECT_FLOAT_EQ(view.ZoomYMin, view.FullYMin);
  EXPECT_DOUBLE_EQ(Panel(kZoomPanel).YMin, view.FullYMin);
  autoscale->trigger();  // on: the sweep's own range
  EXPECT_NE(view.ZoomYMin, view.FullYMin);
  EXPECT_DOUBLE_EQ(Panel(kZoomPanel).YMin, view.ZoomYMin);
}

}  // namespace
}  // namespace ovn

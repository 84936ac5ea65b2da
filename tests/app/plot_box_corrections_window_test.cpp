// What the plot boxes show after the user changes what they hold, in the
// real main window: an I-V step value deleted with Ctrl-click in a plot box
// (the correction count, "Reset", the zoom panel's fits), and the title of
// the mEPSC box whose plot "Biexp. fitting" swaps. Driven by clicks, keys and
// menus only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <string>

#include "analysis/iv/iv_store.h"
#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/zoom_panel.h"

namespace ovn {
namespace {

class PlotBoxCorrectionsWindowTest : public apptest::PlotWindowTest {
 protected:
  // Chooses the item captioned `text` from the "Func" menu of `box`.
  static void Choose(Tmainform& w, int box, const QString& text) {
    QTest::mouseClick(w.pan_pbox[box]->func(), Qt::LeftButton);
    QMenu* shown = nullptr;
    for (QMenu* m : w.findChildren<QMenu*>())
      if (m->isVisible()) shown = m;
    ASSERT_NE(shown, nullptr);
    QAction* item = nullptr;
    for (QAction* a : shown->actions())
      if (a->text() == text) item = a;
    ASSERT_NE(item, nullptr) << text.toStdString();
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(item).center());
    QApplication::processEvents();
  }
  // The pointer moved in box 2 over the first step with both time
  // constants fitted: that step and the point.
  static void HoverFittedStep(Tmainform& w, int& step, QPoint& at) {
    step = 0;
    for (int s = 1; s <= rec.EpisodeCount && !step; ++s)
      if (iv.IVTauOn[s] != 0 && iv.IVTauOff[s] != 0 && !iv.IVIrregularSteps) step = s;
    ASSERT_GT(step, 0);
    QWidget* box = w.pan_pbox[2]->box();
    const PanelCoords& p = Panel(2);
    at = QPoint(static_cast<int>(XPx(p, iv.IVIstep[step])),
                static_cast<int>(p.TopMargin + p.PlotHeight / 2));
    // From the box's corner first: a pointer already at `at` (left there
    // by an earlier window) would get no move.
    QTest::mouseMove(box, QPoint(1, 1));
    QApplication::processEvents();
    QTest::mouseMove(box, at);
    QApplication::processEvents();
  }
  // Pixels within 40 of a colour in the zoom panel.
  static int ZoomPixels(Tmainform& w, Argb argb) {
    QApplication::processEvents();
    const QImage img = w.pan_zoom->box()->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += Near(img.pixelColor(x, y), argb, 40);
    return n;
  }
};

// Manual mode, box 2 showing "Membrane time constant": hovering a step
// selects it, Ctrl-click deletes its time constants. "Corr.: 1", and the
// zoom panel no longer draws the step's two fits; "Reset" stays as it was
// (disabled: only the corrections in the trace panels enable it).
TEST_F(PlotBoxCorrectionsWindowTest, CtrlClickDeletionCountsAndRedrawsTheZoomFits) {
  auto w = OpenWindow(0, kIVFile);
  Choose(*w, 2, "Membrane time constant");
  ASSERT_EQ(CurrentPlotCode(2), 7);
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_EQ(w->but_autocorr->text(), "Corr");
  EXPECT_FALSE(w->but_correset->isEnabled());
  // A step with both time constants fitted, under the pointer.
  int step = 0;
  QPoint at;
  ASSERT_NO_FATAL_FAILURE(HoverFittedStep(*w, step, at));
  QWidget* box = w->pan_pbox[2]->box();
  ASSERT_EQ(view.SingleSweepView, 1);
  ASSERT_EQ(view.SelectedSweep, step);
  EXPECT_GT(ZoomPixels(*w, kIVTauOnColor), 0);
  EXPECT_GT(ZoomPixels(*w, kIVTauOffColor), 0);

  QTest::mouseClick(box, Qt::LeftButton, Qt::ControlModifier, at);
  QApplication::processEvents();
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  EXPECT_FALSE(w->but_correset->isEnabled());
  EXPECT_EQ(ZoomPixels(*w, kIVTauOnColor), 0);
  EXPECT_EQ(ZoomPixels(*w, kIVTauOffColor), 0);
  SaveGrab(w.get(), "plot_box_ctrl_click_deleted.png");
}

// A time constant deleted ("Corr.: 1"), then another task: nothing is
// loaded there, so Reset is disabled, also when coming back to the task
// before; the switch leaves the correction label as it was.
TEST_F(PlotBoxCorrectionsWindowTest, ATaskSwitchLeavesNoCorrectionToReset) {
  auto w = OpenWindow(0, kIVFile);
  Choose(*w, 2, "Membrane time constant");
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  int step = 0;
  QPoint at;
  ASSERT_NO_FATAL_FAILURE(HoverFittedStep(*w, step, at));
  QWidget* box = w->pan_pbox[2]->box();
  QTest::mouseClick(box, Qt::LeftButton, Qt::ControlModifier, at);
  QApplication::processEvents();
  ASSERT_EQ(w->lab_corr->text(), "Corr.: 1");
  for (int tab : {1, 0}) {
    ClickTab(*w, tab);
    EXPECT_EQ(w->lab_corr->text(), "Corr.: 1") << tab;
    EXPECT_FALSE(w->but_correset->isEnabled()) << tab;
  }
}

// mEPSC box 3 shows the decay time constant; ticking "Biexp. fitting" turns
// it into the rise time constant, title and all, and unticking turns it back.
TEST_F(PlotBoxCorrectionsWindowTest, BiexponentialFittingSwapsTheTitleWithThePlot) {
  auto w = OpenWindow(1, "2020_07_29_0062.abf");
  const auto title = [&] { return w->pan_pbox[3]->title()->text().toStdString(); };
  ASSERT_EQ(CurrentPlotCode(3), 105);
  EXPECT_EQ(title(), "mEPSC decay time constant [ms vs. s]");
  Tick(*w, "cb_mepscbiexp");
  ASSERT_EQ(CurrentPlotCode(3), 106);
  EXPECT_EQ(title(), "mEPSC rise time constant [ms vs. s]");
  SaveGrab(w.get(), "plot_box_biexp_title.png");
  Tick(*w, "cb_mepscbiexp");
  ASSERT_EQ(CurrentPlotCode(3), 105);
  EXPECT_EQ(title(), "mEPSC decay time constant [ms vs. s]");
}

}  // namespace
}  // namespace ovn

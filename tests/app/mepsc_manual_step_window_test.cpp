// Stepping from event to event in mEPSC manual mode after "Delete this
// event", in the real main window, offscreen, driven as the user drives it:
// the steps go on from the index of the deleted event, whose place the
// following event takes, so ">" lands on the second event after the deleted
// one and "<" on the one before it, and the plot
// boxes of amplitude, decay tau and area, which autoscaled on the empty
// window the deletion left, scale to the events again when one comes into
// view. Pictures mepsc_step_after_delete_{fwd,back}.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QTest>
#include <cmath>
#include <string>

#include "analysis/mepsc/mepsc_store.h"
#include "app/main_window.h"
#include "app/mepsc_window_steps.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"

namespace ovn {
namespace {

class MepscManualStepWindowTest : public apptest::WindowTest {
 protected:
  static QImage Grab(QWidget* w) {
    QApplication::processEvents();
    return w->grab().toImage();
  }
  // Pixels of `img` within 40 of `argb` in every channel.
  static int PixelsOf(const QImage& img, Argb argb) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (Near(img.pixelColor(x, y), argb, 40)) ++n;
    return n;
  }
  // The middle sample of the zoom window, where a step puts its event's peak.
  static int64_t ZoomMiddle() { return (int64_t{view.ZoomFirstSample} + view.ZoomLastSample) / 2; }
  void StepAfterDelete(bool forward, const char* picture);
};

// Box 2 shows the amplitude (maroon dots) and box 4 the area (orange): the
// start plot types of the task. (Box 3, the decay tau, follows the same
// rule, but this recording's taus of about 1 ms fit 0..1 anyway.)
struct BoxColour {
  int box;
  Argb colour;
};
constexpr BoxColour kEventBoxes[] = {{2, 0xFF800000}, {4, 0xFFFFA500}};

// Deletes an event of manual mode whose window holds no other event, then
// steps once (`forward`: ">", else "<").
void MepscManualStepWindowTest::StepAfterDelete(bool forward, const char* picture) {
  auto w = StartWindow(prompts_, 1400, 900);  // wide enough for all four boxes
  ClickTab(*w, 1);
  auto* outward = w->findChild<QCheckBox*>("cb_mipsc");  // the recording's minis are outward
  ASSERT_NE(outward, nullptr);
  QTest::mouseClick(outward, Qt::LeftButton, {}, QPoint(6, outward->height() / 2));
  OpenInTab(*w, 1, kMepscFile);
  WaitForWorkers();
  QApplication::processEvents();
  ASSERT_GT(mepsc.MepscEventCount, 20);

  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);  // manual mode
  ASSERT_EQ(cfg.ManualMode, 1);
  ASSERT_TRUE(w->but_eventfwd->isVisible());
  // Step to an event whose neighbours lie outside its zoom window, so that
  // the window is empty once it is deleted.
  for (int k = 0; k < 5; ++k) QTest::mouseClick(w->but_eventfwd, Qt::LeftButton);
  auto isolated = [] {
    const int32_t e = panels.CurrentEvent;
    return e > 0 && e + 2 < mepsc.MepscEventCount && view.ZoomFirstItem == e &&
           view.ZoomLastItem == e;
  };
  while (!isolated() && panels.CurrentEvent + 3 < mepsc.MepscEventCount)
    QTest::mouseClick(w->but_eventfwd, Qt::LeftButton);
  ASSERT_TRUE(isolated());
  for (const BoxColour& b : kEventBoxes) ASSERT_TRUE(w->pan_pbox[b.box]->isVisible());
  const int32_t e = panels.CurrentEvent;
  const int32_t peak = ev.EventPeakPos[e];
  ASSERT_EQ(ZoomMiddle(), peak);
  const int32_t target = ev.EventPeakPos[forward ? e + 2 : e - 1];
  const int32_t count = mepsc.MepscEventCount;

  // Right click on the peak, "Delete this event".
  apptest::DeleteEventAtPeak(*w, peak);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(mepsc.MepscEventCount, count - 1);
  // The window around the deleted peak holds no event now: no dots.
  for (const BoxColour& b : kEventBoxes)
    EXPECT_EQ(PixelsOf(Grab(w->pan_pbox[b.box]->box()), b.colour), 0) << "box " << b.box;

  // One step from the deleted event's index, which the following event
  // holds now.
  EXPECT_EQ(panels.CurrentEvent, e);
  QTest::mouseClick(forward ? w->but_eventfwd : w->but_eventback, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(panels.CurrentEvent, forward ? e + 1 : e - 1);
  EXPECT_EQ(ZoomMiddle(), target) << "deleted peak " << peak;
  // Its dots are drawn: the boxes scaled to it, not kept at 0..1.
  for (const BoxColour& b : kEventBoxes) {
    EXPECT_GT(PixelsOf(Grab(w->pan_pbox[b.box]->box()), b.colour), 4) << "box " << b.box;
    EXPECT_GT(Panel(b.box).YMax, 1.0) << "box " << b.box;
  }
  SaveGrab(w.get(), picture);
}

TEST_F(MepscManualStepWindowTest, ForwardAfterDeleteStepsFromTheDeletedIndexAndBoxesRescale) {
  StepAfterDelete(true, "mepsc_step_after_delete_fwd.png");
}

TEST_F(MepscManualStepWindowTest, BackAfterDeleteLandsOnThePreviousEventAndBoxesRescale) {
  StepAfterDelete(false, "mepsc_step_after_delete_back.png");
}

}  // namespace
}  // namespace ovn

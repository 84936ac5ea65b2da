// Steps of the mEPSC window tests that act as the user does.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "analysis/mepsc/mepsc_store.h"
#include "app/main_window.h"
#include "drawing/panel_coords.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"

namespace ovn::apptest {

// A right click on the zoom panel at `at`: the popup the press opens takes
// the release, as it does under the user's hand.
inline void RightClickZoom(Tmainform& w, QPoint at) {
  QWidget* zoom = w.pan_zoom->box();
  QTest::mousePress(zoom, Qt::RightButton, {}, at);
  QWidget* popup = QApplication::activePopupWidget();
  QWidget* target = popup ? popup : zoom;
  QTest::mouseRelease(target, Qt::RightButton, {}, target->mapFromGlobal(zoom->mapToGlobal(at)));
  QApplication::processEvents();
}

// In manual mode: a right click on the zoom panel at `sample` (in the zoom
// window) and `item` of the correction popup; returns when the analysis it
// starts has finished.
inline void ChooseFromZoomPopup(Tmainform& w, int32_t sample, const char* item) {
  QWidget* zoom = w.pan_zoom->box();
  const PanelCoords& p = Panel(kZoomPanel);
  const QPoint at(static_cast<int>(std::lround(p.LeftMargin + (sample - p.XMin) * p.XScale)),
                  zoom->height() / 2);
  RightClickZoom(w, at);
  auto* popup = w.findChild<QMenu*>("popup_mepsccorr");
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->isVisible());
  auto* action = popup->findChild<QAction*>(item);
  ASSERT_NE(action, nullptr);
  ASSERT_TRUE(action->isEnabled()) << item;
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
  QApplication::processEvents();
  WaitForWorkers();
  QApplication::processEvents();
}

// "Delete this event" from the popup at the peak sample `peak`.
inline void DeleteEventAtPeak(Tmainform& w, int32_t peak) {
  ChooseFromZoomPopup(w, peak, "m_mepsceventdelete");
}

// ">" clicked `steps` times in manual mode, then "Delete this event" from the
// popup at the event reached; `peak` is the peak sample that event had.
inline void DeleteEventAfterSteps(Tmainform& w, int steps, int32_t& peak) {
  for (int k = 0; k < steps; ++k) QTest::mouseClick(w.but_eventfwd, Qt::LeftButton);
  ASSERT_GE(panels.CurrentEvent, 0);
  peak = ev.EventPeakPos[panels.CurrentEvent];
  DeleteEventAtPeak(w, peak);
}

// The sample of the zoom window before `peak` that lies farthest from every
// event: where an inserted event meets no other.
inline int32_t QuietSampleBefore(int32_t peak) {
  int32_t at = view.ZoomFirstSample, far = -1;
  for (int32_t s = view.ZoomFirstSample; s < peak; s += std::max(1, (peak - s) / 64)) {
    int32_t nearest = INT32_MAX;
    for (int32_t k = 0; k < mepsc.MepscEventCount; ++k)
      nearest = std::min(nearest, std::abs(ev.EventPeakPos[k] - s));
    if (nearest > far) {
      far = nearest;
      at = s;
    }
  }
  return at;
}

}  // namespace ovn::apptest

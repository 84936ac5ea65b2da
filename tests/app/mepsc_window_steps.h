// Steps of the mEPSC window tests that act as the user does.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <cmath>
#include <cstdint>

#include "app/main_window.h"
#include "drawing/panel_coords.h"
#include "foundation/threads.h"

namespace ovn::apptest {

// In manual mode: a right click on the zoom panel at the peak sample `peak`
// (in the zoom window) and "Delete this event" from the popup; returns when
// the analysis it starts has finished.
inline void DeleteEventAtPeak(Tmainform& w, int32_t peak) {
  QWidget* zoom = w.pan_zoom->box();
  const PanelCoords& p = Panel(kZoomPanel);
  const QPoint at(static_cast<int>(std::lround(p.LeftMargin + (peak - p.XMin) * p.XScale)),
                  zoom->height() / 2);
  QTest::mousePress(zoom, Qt::RightButton, {}, at);
  QTest::mouseRelease(zoom, Qt::RightButton, {}, at);
  auto* popup = w.findChild<QMenu*>("popup_mepsccorr");
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->isVisible());
  auto* del = popup->findChild<QAction*>("m_mepsceventdelete");
  ASSERT_NE(del, nullptr);
  ASSERT_TRUE(del->isEnabled());
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(del).center());
  QApplication::processEvents();
  WaitForWorkers();
  QApplication::processEvents();
}

}  // namespace ovn::apptest

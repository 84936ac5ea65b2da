/*
 * Keeps the full-trace panel's window and the zoom window in step with the scroll bar, the
 * zoom-level buttons, the mouse in the full panel, and the event-stepping buttons and timer. Each
 * handler first changes the sample or time bounds in view. It then runs the shown task's hooks
 * from its PanelTask entry (followFullWindow, findZoomItems, resetZoomWindow, stepZoomYRange), so
 * that finders and y ranges are current. Only then does it ask the host to repaint. A press, move
 * and release in the full panel form one gesture, linked through panels.FullMouseDown: in cursor
 * tasks it drags one of the two cursors, and elsewhere it draws or moves the zoom rectangle. A
 * Ctrl press on "<" or ">" sets ScrollDirection and starts the scroll timer, and the click that
 * follows stops it.
 */
#include "panels/full_nav.h"

#include <algorithm>
#include <cmath>

#include "analysis/iv/iv_setup.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/mua/mua_series.h"
#include "analysis/spt/spt_train.h"
#include "analysis/vc/vc_peaks.h"
#include "analysis/vc/vc_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_tasks.h"
#include "panels/zoom_mouse.h"
#include "panels/zoom_vc.h"

namespace ovn {

namespace {

// How the full window changed: Full makes the task hook treat it as the whole recording, and Inc
// also repaints the spike panel whatever the task.
enum class Nav { Scroll, Inc, Dec, Full };

bool SpikeTimesOnly() {
  return ShownPanelTask().spikeTimesOnly();
}

// Times are the sample index times SampleInterval, narrowed to float; for example, sample 2000
// with an interval of 0.5 gives 1000.
void FullTimesFromSamples() {
  view.FullFirstTime = static_cast<float>(rec.SampleInterval * view.FullFirstSample);
  view.FullLastTime = static_cast<float>(rec.SampleInterval * view.FullLastSample);
}

void ZoomReset() {
  view.ZoomFirstSample = view.FullFirstSample;
  view.ZoomLastSample = view.FullLastSample;
}

// The zoom times in place become the previous ones before both are set to the full window.
void ZoomTimeReset() {
  view.PrevZoomFirstTime = view.ZoomFirstTime;
  view.PrevZoomLastTime = view.ZoomLastTime;
  view.ZoomFirstTime = view.FullFirstTime;
  view.ZoomLastTime = view.FullLastTime;
}

// Channels outside 0..3 are clamped, so 7 reads channel 3 and -1 reads channel 0.
void ChannelRange(int32_t channel) {
  const int c = std::clamp<int32_t>(channel, 0, 3);
  view.FullYMin = rec.ChannelMin[c];
  view.FullYMax = rec.ChannelMax[c];
}

// Tasks without a zoom rectangle give a null member pointer, and the mouse handlers then ignore
// the gesture.
uint8_t* TaskRectFlag() {
  uint8_t PanelsState::*flag = ShownPanelTask().zoomRectOn;
  return flag ? &(panels.*flag) : nullptr;
}

void HideRect(PanelHost& host) {
  host.HideZoomRect();
  ClearZoomRectFlags();
}

// Panels are numbered from 1 to kPanelCount, and each gets its Autoscale flag set.
void AutoscaleAll() {
  for (int p = 1; p <= kPanelCount; ++p) Panel(p).Autoscale = 1;
}

// Everything the new full window needs before the repaint, then the repaints.
void AfterFullWindowChange(PanelHost& host, Nav nav) {
  // The task hook runs first so finders and y ranges are current when the repaints read them; zoom
  // statistics and plot boxes follow only where the task asks.
  const PanelTask& t = ShownPanelTask();
  if (t.followFullWindow) t.followFullWindow(nav == Nav::Full);
  if (t.zoomStatisticsFollowFull) host.UpdateZoomStatistics();
  host.RepaintPanel(kFullPanel);
  host.RepaintPanel(kZoomPanel);
  if (t.spikePanelFollowsWindows || nav == Nav::Inc) host.RepaintPanel(kSpikePanel);
  if (t.plotBoxesFollowFull) host.RepaintPlotBoxes();
}

// The full panel's window from the scroll state, then the updates.
void ApplyScroll(PanelHost& host, Nav nav) {
  SetScrollWindow(panels.ScrollValue, panels.Viewport);
  AfterFullWindowChange(host, nav);
}

void StartButton(PanelHost& host) {
  host.StartDisplayTimer();
  HideRect(host);
}

// Pixel x of panel 5 as a sample (float).
double SampleAt(float x) {
  // This inverts the pixel mapping: with XMin 1000, LeftMargin 40 and XScale 0.5, pixel 140 gives
  // sample 1200.
  const PanelCoords& p = Panel(kFullPanel);
  return p.XMin + (x - p.LeftMargin) / p.XScale;
}

bool CursorTask() {
  return ShownPanelTask().cursorPanel == CursorPanel::Full;
}

// Repaints after a change of the zoom window.
void RepaintZoomSide(PanelHost& host) {
  host.RepaintPanel(kZoomPanel);
  if (ShownPanelTask().spikePanelFollowsWindows) host.RepaintPanel(kSpikePanel);
  host.RepaintPlotBoxes();
}

// Finders of the new zoom window, then the statistics (of a move of a drag:
// without what its end computes).
void AfterZoomWindowChange(PanelHost& host, bool dragMove = false) {
  // Tasks without a zoom finder go straight to the statistics.
  if (void (*find)() = ShownPanelTask().findZoomItems) find();
  if (dragMove)
    host.UpdateZoomStatisticsOfDragMove();
  else
    host.UpdateZoomStatistics();
}

}  // namespace

double ViewportSize(int level) {
  // Each level shrinks the viewport to three quarters, rounded to three decimals: level 0 is 100,
  // 1 is 75, 2 is 56.25 and 3 is 42.188. Levels outside 0..kFullZoomLevels-1 are clamped.
  level = std::clamp(level, 0, kFullZoomLevels - 1);
  return std::round(std::pow(0.75, level) * 100 * 1000) / 1000;
}

void SetScrollWindow(double value, double viewport) {
  // Spike-time tasks have no samples, so the window is set in time, as a percentage of
  // RecordingDuration.
  if (SpikeTimesOnly()) {
    view.FullFirstTime = static_cast<float>(rec.RecordingDuration * value / 100);
    view.FullLastTime = static_cast<float>(rec.RecordingDuration * (value + viewport) / 100);
    return;
  }
  // The window ends on TraceLength at the right end of the scroll bar;
  // readers of the trace cut it to the last sample.
  const double n = rec.TraceLength;
  const int32_t end = std::max<int32_t>(rec.TraceLength, 0);
  // Example: TraceLength 10000, value 25 and viewport 50 give samples 2500..7500, while value 50
  // gives 5000..10000. A negative TraceLength clamps both to 0.
  view.FullFirstSample =
      std::clamp<int32_t>(static_cast<int32_t>(std::floor(n * value / 100)), 0, end);
  view.FullLastSample =
      std::clamp<int32_t>(static_cast<int32_t>(std::floor(n * (value + viewport) / 100)), 0, end);
  FullTimesFromSamples();
}

void ZoomWindowFromRect(float rx, float rw, int32_t& first, int32_t& last) {
  const PanelCoords& p = Panel(kFullPanel);
  const double span = static_cast<double>(view.FullLastSample) - view.FullFirstSample;
  // A non-positive plot width counts as 1 pixel, so the division stays defined.
  const double w = p.PlotWidth > 0 ? p.PlotWidth : 1;
  // Pixels from the plot's left edge scale to the full span. With LeftMargin 40 and PlotWidth 400
  // over samples 1000..5000, rx 140 and rw 100 give 2000..3000.
  first = static_cast<int32_t>(std::floor((rx - p.LeftMargin) * span / w)) + view.FullFirstSample;
  last =
      static_cast<int32_t>(std::floor((rx + rw - p.LeftMargin) * span / w)) + view.FullFirstSample;
}

void scroll_fullChange(PanelHost& host, double value) {
  if (!rec.DataLoaded) return;
  host.StartDisplayTimer();
  // The clamp keeps value plus viewport at or below 100, so the window stays inside the recording.
  panels.ScrollValue = std::clamp(value, 0.0, 100.0 - panels.Viewport);
  // The zoom rectangle was drawn over the old full window, so it is taken away.
  HideRect(host);
  ApplyScroll(host, Nav::Scroll);
  host.ShowDisplayTime();
}

namespace {

// "+" and "-": the zoom level `level`, the scroll position kept inside the
// new viewport.
void GoToZoomLevel(PanelHost& host, int level, Nav nav) {
  StartButton(host);
  panels.FullZoomLevel = static_cast<uint8_t>(level);
  panels.Viewport = ViewportSize(panels.FullZoomLevel);
  // Growing the viewport with "-" can push the window past the end. The clamp pulls the scroll
  // position back, and the scroll bar is set before the window is rebuilt from it.
  panels.ScrollValue = std::clamp(panels.ScrollValue, 0.0, 100.0 - panels.Viewport);
  host.SetScrollBar(panels.ScrollValue, panels.Viewport);
  ApplyScroll(host, nav);
  host.ShowDisplayTime();
}

}  // namespace

void but_fullincClick(PanelHost& host) {
  // Levels run 0..kFullZoomLevels-1; at the highest level "+" does nothing.
  if (!rec.DataLoaded || panels.FullZoomLevel >= kFullZoomLevels - 1) return;
  GoToZoomLevel(host, panels.FullZoomLevel + 1, Nav::Inc);
}

void but_fulldecClick(PanelHost& host) {
  if (!rec.DataLoaded || panels.FullZoomLevel == 0) return;
  GoToZoomLevel(host, panels.FullZoomLevel - 1, Nav::Dec);
}

void but_fullfullClick(PanelHost& host) {
  // Level 0 already shows everything, so the button acts only above it.
  if (!rec.DataLoaded || panels.FullZoomLevel == 0) return;
  StartButton(host);
  panels.FullZoomLevel = 0;
  panels.Viewport = 100;
  panels.ScrollValue = 0;
  host.SetScrollBar(0, 100);
  if (SpikeTimesOnly()) {
    view.FullFirstTime = 0;
    view.FullLastTime = rec.RecordingDuration;
  } else {
    view.FullFirstSample = 0;
    // The window ends on the last sample, or on 0 for an empty trace.
    view.FullLastSample = std::max<int32_t>(rec.TraceLength - 1, 0);
    FullTimesFromSamples();
  }
  AfterFullWindowChange(host, Nav::Full);
  host.ShowDisplayTime();
}

void pbox_fullMouseDown(PanelHost& host, const MouseInput& m) {
  // The work still running for the recording (the spectra of a well) ends
  // at the press: the moves of a zoom rectangle never wait for it.
  WaitForWorkers();
  if (!rec.DataLoaded) return;
  const PanelCoords& p = Panel(kFullPanel);
  const PanelTask& t = ShownPanelTask();
  // In cursor tasks the right button opens the task's popup when its hook agrees, and the left
  // button grabs a cursor only while the task's cursors are shown.
  if (CursorTask()) {
    if (m.button == MouseButton::Right) {
      if (t.fullPanelPopup && t.fullPanelPopup())
        host.ShowPopup(PanelPopup::ZoomMepsc, kFullPanel, m.x, m.y);
      return;
    }
    const bool on = cfg.*t.showCursors;
    if (m.button != MouseButton::Left || !on) return;
    // A cursor is grabbed within 10 pixels. The first cursor is tested first, so it wins when both
    // are that close.
    if (std::fabs(m.x - XPx(p, panels.CursorSample[0])) <= 10)
      panels.DragKind = kDragFirstCursor;
    else if (std::fabs(m.x - XPx(p, panels.CursorSample[1])) <= 10)
      panels.DragKind = kDragSecondCursor;
    else
      return;
    panels.Dragging = 1;
    panels.FullMouseDown = 1;
    // CopyOnly stays set for the whole drag; the release clears it.
    Panel(kFullPanel).CopyOnly = 1;
    return;
  }
  // In rectangle tasks, only a left press outside manual mode and inside the plot area starts a
  // gesture.
  if (m.button != MouseButton::Left || cfg.ManualMode || !TaskRectFlag()) return;
  if (m.x < p.LeftMargin || m.x > p.LeftMargin + p.PlotWidth || m.y < p.TopMargin ||
      m.y > p.TopMargin + p.PlotHeight)
    return;
  panels.FullMouseDown = 1;
  // A press inside the last rectangle's bounds moves it, even when it is hidden; the release then
  // decides whether a rectangle is in place.
  panels.ZoomRectMoving = m.x >= panels.ZoomRectX[0] && m.x <= panels.ZoomRectX[1] &&
                          m.y >= panels.ZoomRectY[0] && m.y <= panels.ZoomRectY[1];
  if (!panels.ZoomRectMoving) {
    // A new rectangle starts at 3 by 3 pixels at the pointer, the size the release treats as a
    // click.
    panels.ZoomRectX[0] = m.x;
    panels.ZoomRectX[1] = m.x + 3;
    panels.ZoomRectY[0] = m.y;
    panels.ZoomRectY[1] = m.y + 3;
    panels.ZoomRectVisible = 1;
    host.ShowZoomRect(m.x, m.y, 3, 3);
  } else {
    // The grab offset and the size let each move keep the rectangle's shape at the same place
    // under the pointer.
    panels.ZoomRectGrabX = m.x - panels.ZoomRectX[0];
    panels.ZoomRectGrabY = m.y - panels.ZoomRectY[0];
    panels.ZoomRectWidth = panels.ZoomRectX[1] - panels.ZoomRectX[0];
    panels.ZoomRectHeight = panels.ZoomRectY[1] - panels.ZoomRectY[0];
  }
}

void pbox_fullMouseMove(PanelHost& host, const MouseInput& m) {
  // Only a gesture started by a press in this panel continues.
  if (!rec.DataLoaded || !panels.FullMouseDown) return;
  host.StartDisplayTimer();
  PanelCoords& p = Panel(kFullPanel);
  const PanelTask& t = ShownPanelTask();
  if (CursorTask()) {
    if (!panels.Dragging) return;
    MarkTaskSettingsChanged();
    // The cursor follows the pointer, also out of the window and the
    // recording; the release brings it back into the window.
    const int32_t k = panels.DragKind == kDragSecondCursor ? 1 : 0;
    panels.CursorSample[k] = DraggedCursorSample(SampleAt(m.x), panels.CursorSample[k]);
    p.CopyOnly = 1;
    host.RepaintPanel(kFullPanel);
    host.ShowDisplayTime();
    return;
  }
  uint8_t* flag = TaskRectFlag();
  if (!flag) return;
  const float left = p.LeftMargin, right = p.LeftMargin + p.PlotWidth;
  const float top = p.TopMargin, bottom = p.TopMargin + p.PlotHeight;
  if (panels.ZoomRectMoving) {
    // The left edge is clamped first, then the right, so a rectangle wider than the plot ends
    // flush with the right edge.
    float l = std::max(left, m.x - panels.ZoomRectGrabX);
    if (l + panels.ZoomRectWidth > right) l = right - panels.ZoomRectWidth;
    panels.ZoomRectX[0] = l;
    panels.ZoomRectX[1] = l + panels.ZoomRectWidth;
    float t = std::max(top, m.y - panels.ZoomRectGrabY);
    if (t + panels.ZoomRectHeight > bottom) t = bottom - panels.ZoomRectHeight;
    panels.ZoomRectY[0] = t;
    panels.ZoomRectY[1] = t + panels.ZoomRectHeight;
  } else {
    // Resizing keeps the anchor corner and moves the other only once the pointer is 3 pixels away
    // on that axis, so small jitter leaves the 3-pixel start size.
    const float x = std::clamp(m.x, left, right), y = std::clamp(m.y, top, bottom);
    if (std::fabs(panels.ZoomRectX[0] - x) >= 3) panels.ZoomRectX[1] = x;
    if (std::fabs(panels.ZoomRectY[0] - y) >= 3) panels.ZoomRectY[1] = y;
  }
  *flag = 1;
  p.CopyOnly = 1;
  // The corners are ordered here, so a rectangle dragged up or left still gives a positive width
  // and height.
  const float rx = std::min(panels.ZoomRectX[0], panels.ZoomRectX[1]);
  const float ry = std::min(panels.ZoomRectY[0], panels.ZoomRectY[1]);
  const float rw = std::fabs(panels.ZoomRectX[1] - panels.ZoomRectX[0]);
  const float rh = std::fabs(panels.ZoomRectY[1] - panels.ZoomRectY[0]);
  panels.ZoomRectVisible = 1;
  host.ShowZoomRect(rx, ry, rw, rh);
  // Non-positive plot sizes count as 1 pixel to keep the divisions defined.
  const double pw = p.PlotWidth > 0 ? p.PlotWidth : 1, ph = p.PlotHeight > 0 ? p.PlotHeight : 1;
  // Spike-time tasks map the rectangle onto the full time span, saving the old zoom times first.
  if (SpikeTimesOnly()) {
    view.PrevZoomFirstTime = view.ZoomFirstTime;
    view.PrevZoomLastTime = view.ZoomLastTime;
    const double span = view.FullLastTime - view.FullFirstTime;
    view.ZoomFirstTime = static_cast<float>(view.FullFirstTime + (rx - left) * span / pw);
    view.ZoomLastTime = static_cast<float>(view.FullFirstTime + (rx + rw - left) * span / pw);
  } else {
    ZoomWindowFromRect(rx, rw, view.ZoomFirstSample, view.ZoomLastSample);
    if (t.zoomTimesFollowSamples) {
      view.PrevZoomFirstTime = view.ZoomFirstTime;
      view.PrevZoomLastTime = view.ZoomLastTime;
      view.ZoomFirstTime = static_cast<float>(rec.SampleInterval * view.ZoomFirstSample);
      view.ZoomLastTime = static_cast<float>(rec.SampleInterval * view.ZoomLastSample);
    }
  }
  // Screen y grows downwards, so the rectangle's bottom gives ZoomYMin. With top 10, height 200,
  // ry 60 and rh 50 over a full range of -100..100, the result is 0..50.
  const double yspan = static_cast<double>(view.FullYMax) - view.FullYMin;
  view.ZoomYMin = static_cast<float>(view.FullYMin + (ph - ry - rh + top) * yspan / ph);
  view.ZoomYMax = static_cast<float>(view.FullYMin + (ph - ry + top) * yspan / ph);
  // A move runs the lighter drag statistics; the release computes what they leave out.
  AfterZoomWindowChange(host, true);
  RepaintZoomSide(host);
  host.ShowDisplayTime();
}

void pbox_fullMouseUp(PanelHost& host, const MouseInput& m) {
  if (!rec.DataLoaded || m.button != MouseButton::Left) return;
  PanelCoords& p = Panel(kFullPanel);
  const PanelTask& t = ShownPanelTask();
  if (CursorTask()) {
    // Some tasks ignore a release whose press did not start in this panel.
    if (t.fullReleaseNeedsPress && !panels.FullMouseDown) return;
    const bool cursorDrag = panels.Dragging && panels.DragKind >= kDragFirstCursor;
    panels.Dragging = 0;
    panels.FullMouseDown = 0;
    p.CopyOnly = 0;
    if (cursorDrag) {
      // The cursors are ordered, then both are clamped into the zoom or full window as the task
      // picks. In window 1000..2000, drops at 2500 and 1500 become 1500 and 2000.
      if (panels.CursorSample[1] < panels.CursorSample[0])
        std::swap(panels.CursorSample[0], panels.CursorSample[1]);
      const bool zoom = t.fullCursorsInZoomWindow;
      const int32_t lo = zoom ? view.ZoomFirstSample : view.FullFirstSample;
      const int32_t hi = zoom ? view.ZoomLastSample : view.FullLastSample;
      // Both inside the window: a cursor dropped past the far edge would
      // otherwise leave the pair reversed.
      int32_t* c = panels.CursorSample;
      c[0] = std::min(std::max(c[0], lo), hi);
      c[1] = std::min(std::max(c[1], c[0]), hi);
    }
    panels.DragKind = kDragNone;
    host.RepaintPanel(kFullPanel);
    return;
  }
  uint8_t* flag = TaskRectFlag();
  if (!flag || !panels.FullMouseDown) return;
  panels.FullMouseDown = 0;
  p.CopyOnly = 0;
  // The corners are ordered so the left and top values come first for the size test and later
  // readers.
  if (panels.ZoomRectX[1] < panels.ZoomRectX[0])
    std::swap(panels.ZoomRectX[0], panels.ZoomRectX[1]);
  if (panels.ZoomRectY[1] < panels.ZoomRectY[0])
    std::swap(panels.ZoomRectY[0], panels.ZoomRectY[1]);
  // A press inside the hidden rectangle of an earlier zoom grabs it, but a
  // release without a move never showed it: that is a click, and no
  // rectangle is in place.
  *flag = panels.ZoomRectVisible && (panels.ZoomRectX[1] > panels.ZoomRectX[0] + 3 ||
                                     panels.ZoomRectY[1] > panels.ZoomRectY[0] + 3);
  // The zoom window set while dragging stays; what its moves left out (the
  // spectra of a plate) is computed now, once.
  if (*flag) {
    host.FinishZoomRectDrag();
    return;
  }
  // A click without a drag: the zoom returns to the full window.
  host.HideZoomRect();
  panels.ZoomRectVisible = 0;
  // The y range returns to the full one, and the task hook restores its sample or time window.
  view.ZoomYMin = view.FullYMin;
  view.ZoomYMax = view.FullYMax;
  if (t.resetZoomWindow) t.resetZoomWindow();
  AfterZoomWindowChange(host);
  RepaintZoomSide(host);
}

namespace {

// "<" and ">" step through events only where the task steps them, in manual
// mode, with a recording loaded: elsewhere they are hidden and do nothing.
bool EventStepping() {
  return rec.DataLoaded && cfg.ManualMode && ShownPanelTask().eventSteps;
}

}  // namespace

void but_eventfwdMouseDown(PanelHost& host, bool forward, const MouseInput& m) {
  // Only a Ctrl press with the left button, without Shift or Alt, starts continuous scrolling;
  // direction 1 is forward and 2 is back.
  if (m.button != MouseButton::Left || !m.ctrl || m.shift || m.alt) return;
  if (!EventStepping()) return;
  panels.ScrollDirection = forward ? 1 : 2;
  host.SetScrollTimer(true);
}

void but_eventbackClick(PanelHost& host, bool forward) {
  // The click that ends a Ctrl press only stops the scrolling it started, and no event step
  // follows.
  if (panels.ScrollDirection > 0) {
    host.SetScrollTimer(false);
    panels.ScrollDirection = 0;
    return;
  }
  if (!EventStepping()) return;
  // The count is capped at kEventCapacity. At the last event, or the first, the step does nothing.
  const int32_t count = std::min(mepsc.MepscEventCount, kEventCapacity);
  if (forward) {
    if (panels.CurrentEvent >= count - 1) return;
    ++panels.CurrentEvent;
  } else {
    if (panels.CurrentEvent <= 0) return;
    --panels.CurrentEvent;
  }
  // The zoom window is set around the new event; its items, y range and statistics are then
  // updated before the repaint.
  SetEventZoomWindow(panels.CurrentEvent, cfg.MMaxDecayTime * 0.002f);
  FindEventsInZoom(view.ZoomFirstSample, view.ZoomLastSample);
  CalcMepscZoomYRange();
  host.UpdateZoomStatistics();
  RepaintZoomSide(host);
}

void timer_scrollTimer(PanelHost& host) {
  // A window of spike times has no samples to step through.
  if (panels.ScrollDirection == 0) return;
  // A switch, an open or "Auto" ended the stepping while the timer ran.
  if (!EventStepping() || SpikeTimesOnly()) {
    host.SetScrollTimer(false);
    panels.ScrollDirection = 0;
    return;
  }
  // Each tick moves the window by a fiftieth of its width, for example 100 samples for a
  // 5000-sample window. Below 50 samples the step is 0 and the window stays put.
  const int32_t d = (view.ZoomLastSample - view.ZoomFirstSample) / 50;
  if (panels.ScrollDirection == 1) {
    // The window may end one past the trace; the painters and finders hold
    // their reads inside it.
    if (static_cast<int64_t>(view.ZoomLastSample) + d > rec.TraceLength) return;
    view.ZoomFirstSample += d;
    view.ZoomLastSample += d;
  } else {
    // A backward step is refused when the first sample would fall below 0. As with a refused
    // forward step, the window stays where it is and the timer keeps running.
    if (static_cast<int64_t>(view.ZoomFirstSample) - d < 0) return;
    view.ZoomFirstSample -= d;
    view.ZoomLastSample -= d;
  }
  const PanelTask& t = ShownPanelTask();
  // The task's stepZoomYRange hook, where set, runs on the moved window before the finders.
  if (t.stepZoomYRange) t.stepZoomYRange();
  if (t.zoomTimesFollowSamples) {
    // The time window follows the samples: the plot data read it.
    view.PrevZoomFirstTime = view.ZoomFirstTime;
    view.PrevZoomLastTime = view.ZoomLastTime;
    view.ZoomFirstTime = static_cast<float>(rec.SampleInterval * view.ZoomFirstSample);
    view.ZoomLastTime = static_cast<float>(rec.SampleInterval * view.ZoomLastSample);
  }
  AfterZoomWindowChange(host);
  RepaintZoomSide(host);
}

// ---- per task ---------------------------------------------------------------------

void FollowFullWindowIV(bool whole) {
  // Single-sweep view is cleared before the sweeps in the new window are found.
  view.SingleSweepView = 0;
  // The I-V y range is recomputed when autoscaling or for "Full"; otherwise it is the range of the
  // first Vm channel.
  if (panels.IVAutoscale || whole)
    CalcIVYRange();
  else
    ChannelRange(rec.VmChannel[0]);
  // Both panels follow the full y range outside single-sweep view.
  view.ZoomYMin = view.FullYMin;
  view.ZoomYMax = view.FullYMax;
  FindVisibleIVSweeps(view.FullFirstSample, view.FullLastSample);
}

void FollowFullWindowMEPSC(bool whole) {
  CalcMepscYRange();
  FindEventsInFullView(view.FullFirstSample, view.FullLastSample);
  // In manual mode the zoom follows the first event visible in the new full window; otherwise it
  // shows the whole full window.
  if (cfg.ManualMode) {
    panels.CurrentEvent = view.FirstVisibleItem;
    SetEventZoomWindow(panels.CurrentEvent, cfg.MMaxDecayTime * 0.002f);
    FindEventsInZoom(view.ZoomFirstSample, view.ZoomLastSample);
    CalcMepscZoomYRange();
  } else {
    ZoomReset();
    FindEventsInZoom(view.ZoomFirstSample, view.ZoomLastSample);
  }
  // "Full" also sets every panel to autoscale.
  if (whole) AutoscaleAll();
}

void FollowFullWindowSpT(bool whole) {
  // With samples, the zoom window in samples and in time becomes the full window.
  if (!SpikeTimesOnly()) {
    FullTimesFromSamples();
    ZoomTimeReset();
    ZoomReset();
    CalcSpTYRange();
    // "Full" takes every spike, 0..SpikeCount-1, without searching; with no spikes that range is
    // empty.
    if (whole) {
      view.FirstVisibleItem = 0;
      view.LastVisibleItem = ev.SpikeCount - 1;
    } else {
      FindFullSpikes(view.FullFirstSample, view.FullLastSample);
    }
    if (whole) {
      view.ZoomFirstItem = view.FirstVisibleItem;
      view.ZoomLastItem = view.LastVisibleItem;
    } else {
      FindZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
    }
    return;
  }
  // For spike times alone, the items are found by time and the zoom takes the same items.
  if (whole) {
    view.FirstVisibleItem = 0;
    view.LastVisibleItem = ev.SpikeCount - 1;
  } else {
    FindFullSpikesT(view.FullFirstTime, view.FullLastTime);
  }
  ZoomTimeReset();
  view.ZoomFirstItem = view.FirstVisibleItem;
  view.ZoomLastItem = view.LastVisibleItem;
}

void FollowFullWindowMUA(bool) {
  // Spikes are found by time for the current well, and the zoom first resets to the full times.
  FindMUAFullSpikes(rec.CurrentWell, view.FullFirstTime, view.FullLastTime);
  ZoomTimeReset();
  FindMUAZoomSpikes(rec.CurrentWell, view.ZoomFirstTime, view.ZoomLastTime);
}

void FollowFullWindowVC(bool whole) {
  view.SingleVCSweepView = 0;
  // As with I-V, the range is recomputed when autoscaling or for "Full", and otherwise uses
  // channel 0; the zoom y range follows either way.
  if (panels.VCAutoscale || whole)
    CalcVCYRange();
  else
    ChannelRange(0);
  FindVisibleVCSweeps(view.FullFirstSample, view.FullLastSample);
  UpdateVCZoomYRange();
}

void FollowFullWindowMEA(bool whole) {
  FullTimesFromSamples();
  // The zoom times are set without saving the previous ones, unlike ZoomTimeReset.
  view.ZoomFirstTime = view.FullFirstTime;
  view.ZoomLastTime = view.FullLastTime;
  ZoomReset();
  CalcMEAYRange();
  FindMEAFullSpikes(view.FullFirstSample, view.FullLastSample);
  FindMEAZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
  if (whole) AutoscaleAll();
}

void FindZoomItemsMEPSC() {
  FindEventsInZoom(view.ZoomFirstSample, view.ZoomLastSample);
}

void FindZoomItemsSpT() {
  // A trace with samples is searched by sample; spike times alone are searched by time.
  if (rec.TraceHasSamples)
    FindZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
  else
    FindZoomSpikesT(view.ZoomFirstTime, view.ZoomLastTime);
}

void FindZoomItemsMUA() {
  FindMUAZoomSpikes(rec.CurrentWell, view.ZoomFirstTime, view.ZoomLastTime);
}

void FindZoomItemsMEA() {
  FindMEAZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
}

void ResetZoomWindowSamples() {
  ZoomReset();
}

void ResetZoomWindowSpT() {
  // Spike times alone have no samples, so only the times reset.
  if (!SpikeTimesOnly()) ZoomReset();
  ZoomTimeReset();
}

void ResetZoomWindowMEA() {
  ZoomReset();
  // The times follow the reset samples.
  view.ZoomFirstTime = static_cast<float>(rec.SampleInterval * view.ZoomFirstSample);
  view.ZoomLastTime = static_cast<float>(rec.SampleInterval * view.ZoomLastSample);
}

}  // namespace ovn

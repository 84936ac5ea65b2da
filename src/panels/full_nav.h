// Navigation of the full-trace panel: the scroll bar and the "+", "-",
// "Full" buttons set the full-panel window; a rectangle dragged in the
// full panel sets the zoom window (mEPSC, spike trains, MEA); the mouse
// drags the two cursors (I-V, voltage clamp); "<" and ">" step the zoom
// window from event to event and, pressed with Ctrl, scroll it with a
// 58 ms timer that the window drives (timer_scrollTimer per tick).
//
// After every change the handlers run the finders and y ranges of the new
// windows before they repaint, so the painters only read. Windows never
// leave the samples of the trace: the last sample of a full window is at
// most TraceLength - 1, and a timer step that would pass it is refused.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "panels/panel_state.h"

namespace ovn {

// Viewport of the scroll bar (percent of the recording) at zoom level 0..15.
double ViewportSize(int level);

// Full-panel window from a scroll value and viewport (percent): samples,
// clamped to 0 .. TraceLength - 1, and their times; for spike times only,
// the times from RecordingDuration.
void SetScrollWindow(double value, double viewport);

// Zoom window (samples) of a rectangle left rx, width rw (pixels of panel 5)
// over the full window.
void ZoomWindowFromRect(float rx, float rw, int32_t& first, int32_t& last);

// Handlers; each does nothing while no recording is loaded. "+" acts below
// the highest zoom level, "-" and "Full" above the lowest; elsewhere a
// click does nothing.
void scroll_fullChange(PanelHost& host, double value);
void but_fullincClick(PanelHost& host);
void but_fulldecClick(PanelHost& host);
// "Full": the whole recording in the full panel and the zoom, from any zoom
// level above the lowest (a click in the full panel takes a zoom rectangle
// away at any level).
void but_fullfullClick(PanelHost& host);
// A press first lets the work still running for the recording end
// (WaitForWorkers): the moves of a zoom rectangle or cursor drag never wait.
void pbox_fullMouseDown(PanelHost& host, const MouseInput& m);
void pbox_fullMouseMove(PanelHost& host, const MouseInput& m);
void pbox_fullMouseUp(PanelHost& host, const MouseInput& m);
// "<" (forward false) and ">" (forward true).
void but_eventbackClick(PanelHost& host, bool forward);
void but_eventfwdMouseDown(PanelHost& host, bool forward, const MouseInput& m);
void timer_scrollTimer(PanelHost& host);

// Per task, as the task table (panel_tasks.h) picks them: the finders and
// y ranges of a new full window (whole: "Full" pressed; the zoom window
// follows), the finders of a new zoom window, and the zoom window back to
// the full window after a click without a drag. The spike-train ones serve
// a trace and spike times alone; MUA is the multi-unit view.
void FollowFullWindowIV(bool whole);
void FollowFullWindowMEPSC(bool whole);
void FollowFullWindowSpT(bool whole);
void FollowFullWindowMUA(bool whole);
void FollowFullWindowVC(bool whole);
void FollowFullWindowMEA(bool whole);
void FindZoomItemsMEPSC();
void FindZoomItemsSpT();
void FindZoomItemsMUA();
void FindZoomItemsMEA();
void ResetZoomWindowSamples();
void ResetZoomWindowSpT();
void ResetZoomWindowMEA();

}  // namespace ovn

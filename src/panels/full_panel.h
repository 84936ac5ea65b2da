// Painters of the full-trace panel (panel 5): the part of the recording in
// the full-panel window with its events or spikes, a spike raster with
// bursts when only spike times were loaded, the ranges of interest, and, as
// live overlays of the I-V and voltage-clamp tasks, the selected sweep (or
// step) and the two cursors.
//
// A paint draws the scene into the panel's bitmap and copies it onto the
// paint box's canvas, then draws the overlays there; with the panel's
// CopyOnly set it only copies and redraws the overlays (cursor drags). The
// painters read the windows and the visible items but never change them:
// the handlers that change a window run the finders before they repaint
// (full_nav.h), so nothing depends on when the toolkit paints. Windows are
// clamped to the samples of the trace. GUI thread only.
#pragma once

#include <cstdint>

#include "analysis/mua/mua_store.h"
#include "drawing/canvas.h"
#include "drawing/panel_coords.h"

namespace ovn {

// Salmon of the event dots of the full and zoom panels.
inline constexpr Argb kEventDotColor = 0xFFFA8072;
inline constexpr Argb kFirstCursorColor = 0xFF0000FF;
inline constexpr Argb kSecondCursorColor = 0xFFFF0000;
inline constexpr Argb kSelectedSweepBand = 0xFF808080;  // at opacity 0.3
inline constexpr Argb kVCTraceColor = 0xFF2F4F4F;
inline constexpr float kRoiStrip = 16;  // px of a range-of-interest band

// Dot diameter from the events shown per pixel of plot width.
float EventDotDiameter(int32_t visibleCount, float plotWidth);

// Colour of a range of interest of type t (palette counted from type 1).
Argb RoiColor(int type);

// The ticks of spikes first..last (cut to the train) of electrode e of the
// current well and sub-channel, on row e of `panel`. Returns the train
// (t null or n < 1: the electrode has none, nothing drawn).
ElectrodeTrain DrawElectrodeTicks(Canvas& c, int panel, int e, int32_t first, int32_t last);

// pbox_fullPaint: paints panel 5 for the task shown on `bitmap` sized
// width x height and copies it onto `box`, then the overlays. Nothing while
// no recording is loaded.
void PaintFullPanel(Bitmap& bitmap, Canvas& box, int width, int height);

// The scenes of the tasks, as the task table (panel_tasks.h) picks them:
// each sets the range of panel 5 for a bitmap of `size` and draws into it.
// The spike train shows its trace, or its spike times when it has none;
// MUA is the multi-unit view, one row per electrode.
void PaintFullIV(Canvas& c, SizeF size);
void PaintFullMEPSC(Canvas& c, SizeF size);
void PaintFullSpT(Canvas& c, SizeF size);
void PaintFullMUA(Canvas& c, SizeF size);
void PaintFullVC(Canvas& c, SizeF size);
void PaintFullMEA(Canvas& c, SizeF size);
// The live overlays on the paint box: the selected sweep (or step) and the
// two cursors of the I-V and voltage-clamp tasks.
void PaintFullOverlaysIV(Canvas& box);
void PaintFullOverlaysVC(Canvas& box);

}  // namespace ovn

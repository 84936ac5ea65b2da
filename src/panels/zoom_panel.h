// The zoom panel (panel 6): the frame every zoom painter shares and the I-V
// painter. In the I-V task the panel overlays the sweeps of the full-panel
// window (or the selected sweep alone in single-sweep view), each from
// PreMargin before its step to PostMargin after the longest step, with the
// exponential fits at step onset and step end, a filled circle at every
// measured feature, a cross over the features corrected by hand, the spike
// markers and, in single-sweep view, the step current as a caption. While a
// marker is dragged its row is left out of the bitmap and the dragged marker
// is drawn with a crosshair as a live overlay on the paint box.
//
// x is the sample of the sweep trace, y mV. The painter reads the results
// and never writes the view state: the y range comes from IVZoomYRange,
// which the handlers that change the view also store (UpdateIVZoomYRange).
// Sweeps outside 1..EpisodeCount, windows past the stored samples of a
// sweep and fitted curves past their window are cut off. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "drawing/canvas.h"
#include "drawing/panel_coords.h"

namespace ovn {

// Marker colours of the I-V zoom panel.
inline constexpr Argb kIVPeakColor = 0xFFFA8072;
inline constexpr Argb kIVSteadyColor = 0xFF008000;
inline constexpr Argb kIVBaselineColor = 0xFF008080;
inline constexpr Argb kIVAdpColor = 0xFFFFD700;
inline constexpr Argb kIVAhpColor = 0xFF00FF00;
inline constexpr Argb kIVFastAhpColor = 0xFF008080;
inline constexpr Argb kIVSpikePeakColor = 0xFFFF0000;
inline constexpr Argb kIVThresholdColor = 0xFFC0C0C0;
inline constexpr Argb kIVTauOnColor = 0xFFFF00FF;
inline constexpr Argb kIVTauOffColor = 0xFF00BFFF;
inline constexpr Argb kIVCaptionColor = 0xFF800000;

// Samples of the I-V sweep window: pre = RoundHalfUp(-PreMargin / dt) and
// post = RoundHalfUp((MaxStepDuration + PostMargin) / dt); count = post - pre
// cut to the samples a sweep slot holds.
struct IVSweepWindow {
  int64_t pre = 0;
  int64_t post = 0;
  int32_t count = 0;
};
IVSweepWindow IVZoomSweepWindow();

// The sweeps drawn: SelectedSweep in single-sweep view, else the visible
// sweeps, cut to 1..EpisodeCount; last < first when there is none.
void IVZoomSweeps(int32_t& first, int32_t& last);

// Y range of the I-V zoom panel for the present view, and the same stored
// into ZoomYMin/ZoomYMax.
void IVZoomYRange(float& yMin, float& yMax);
void UpdateIVZoomYRange();

// Pixel position of an I-V feature of sweep s (kinds 1 peak, 2 steady
// state, 3 ADP, 4 baseline) with the zoom panel's mapping; false when the
// feature is not measured.
bool IVFeaturePosition(int kind, int s, float& x, float& y);

// pbox_zoomPaint for the I-V task: the frame and PaintZoomIV.
void PaintZoomPanelIV(Bitmap& bitmap, Canvas& box, int width, int height);

// The crosshair of a dragged marker: two 50-px lines in the fill colour.
void DrawDragCrosshair(Canvas& box, float x, float y);

// A measured-value marker: a filled circle of radius r; a value corrected by
// hand also gets a cross of half-size h, in the stroke colour.
void ZoomMarker(Canvas& c, float x, float y, float r);
void ZoomCross(Canvas& c, float x, float y, float h);

// A dragged marker at sample x, value y of the zoom panel: a filled circle of
// radius 4 in `colour` and the crosshair.
void DrawDraggedMarker(Canvas& box, Argb colour, double x, double y);

// The frame every zoom painter shares. While the panel's CopyOnly is set the
// bitmap is only copied onto the box (and CopyOnly cleared); else the bitmap
// is sized and cleared to the panel colour, `paint` sets the panel range for
// the box size and draws into it, and it is copied onto the box.
void PaintZoomFrame(Bitmap& bitmap, Canvas& box, int width, int height,
                    const std::function<void(Canvas& c, SizeF size)>& paint);

// The items a zoom panel draws: `selected` alone in single view, else the
// visible items, cut to 1..limit; last < first when there is none.
void ZoomItems(bool singleView, int32_t selected, int32_t limit, int32_t& first, int32_t& last);

// A y range narrower than 0.1 becomes yMin + 0.05 - 0.1 .. yMin + 0.05.
void WidenZoomYRange(float& yMin, float& yMax);

}  // namespace ovn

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

#include "drawing/canvas.h"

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

}  // namespace ovn

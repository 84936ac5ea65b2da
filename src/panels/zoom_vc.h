// The zoom panel (panel 6) in the voltage-clamp task: the current windows of
// the visible steps (or of the selected step alone in single-step view),
// aligned on the step onset, with a filled circle at the measured peak,
// step-end and baseline currents of every step (with the leak traces shown
// and no leak subtraction: the baseline and end currents of the leak
// pulses), a cross over the values corrected by hand and, in single-step
// view, the time or potential of the selected step as a caption. While a
// marker is dragged its family is left out of the bitmap and the dragged
// marker is drawn with a crosshair as a live overlay on the paint box.
//
// x is the sample of the step window (0 = MarkerPre before the onset), y pA.
// The painter reads the results and never writes the view state: the y
// range comes from VCZoomYRange, which the handlers that change the view
// (leak traces, autoscale, step selection) also store (UpdateVCZoomYRange).
// Steps outside 1..Level4Count, windows past the stored samples of a step
// and steps without windows are not drawn. GUI thread only.
#pragma once

#include <cstdint>

#include "drawing/canvas.h"

namespace ovn {

// Marker and trace colours of the voltage-clamp zoom panel.
inline constexpr Argb kVCStepTraceColor = 0xFF483D8B;
inline constexpr Argb kVCLsubTraceColor = 0xFF36849D;
inline constexpr Argb kVCLeakTraceColor = 0xFF2F4F4F;
inline constexpr Argb kVCPeakColor = 0xFFFA8072;
inline constexpr Argb kVCEndColor = 0xFF00FF00;
inline constexpr Argb kVCBaselineColor = 0xFF00FFFF;
inline constexpr Argb kVCLeakBaselineColor = 0xFFC0C0C0;

// Drag kinds of the voltage-clamp zoom panel.
inline constexpr uint8_t kDragVCPeak = 1;
inline constexpr uint8_t kDragVCEnd = 2;
inline constexpr uint8_t kDragVCBaseline = 3;
inline constexpr uint8_t kDragVCLeakBaseline = 4;
inline constexpr uint8_t kDragVCLeakEnd = 5;

// Samples of the step window: first = floor(0.1 - MarkerPre / dt) (0 or
// less), after = floor((MaxMarkerDuration + MarkerPost) / dt + 0.1); the
// axis spans count = after - first samples, of which `stored` (at most what
// a window slot holds) are drawn.
struct VCStepWindow {
  int64_t first = 0;
  int64_t after = 0;
  int64_t count = 0;
  int32_t stored = 0;
};
VCStepWindow VCZoomStepWindow();

// The window region (0..7) and trace colour of the present display options.
void VCZoomRegion(int& region, Argb& colour);

// The steps drawn: SelectedVCSweep in single-step view, else the visible
// steps, cut to 1..Level4Count; last < first when there is none.
void VCZoomSteps(int32_t& first, int32_t& last);

// Y range of the voltage-clamp zoom panel for the present view, and the
// same stored into ZoomYMin/ZoomYMax.
void VCZoomYRange(float& yMin, float& yMax);
void UpdateVCZoomYRange();

// Sample x (in the step window) and value of a marker kind of step s; false
// when the family is not shown or the value is not measured.
bool VCFeatureData(int kind, int s, double& x, double& y);

// pbox_zoomPaint for the voltage-clamp task: the frame and PaintZoomVC.
void PaintZoomPanelVC(Bitmap& bitmap, Canvas& box, int width, int height);

}  // namespace ovn

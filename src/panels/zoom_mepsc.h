// The zoom panel (panel 6) of the mEPSC task: the processed current trace
// of the zoom window and, for every event inside it, its onset, peak and end
// dots, its charge area, its rise-time mark and its fitted decay, a cross
// over every event corrected by hand, the ranges of interest as 16-px bands
// along the bottom, the holding potential as a caption and the two cursors
// as a live overlay on the paint box.
//
// The detail follows the zoom: areas and end dots need the longest decay
// (MMaxDecayTime) wider than 6 px on screen, rise marks the longest rise
// wider than 6 px, and fits are drawn sample by sample above 3 px (else as
// one chord). x is the sample of the recording, y pA.
//
// The painter only reads: the events of the zoom window (ZoomFirstItem ..
// ZoomLastItem) and its y range are set by the handlers that change the
// window or the events, before they repaint. Windows, event ranges and the
// samples read for the caption are cut to the trace and the event store.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "drawing/canvas.h"

namespace ovn {

inline constexpr Argb kMepscAreaFill = 0xFFDCDCDC;
inline constexpr Argb kMepscAreaStroke = 0xFFF5F5DC;
inline constexpr Argb kMepscRiseColor = 0xFF008080;
inline constexpr Argb kMepscFitColor = 0xFFFF00FF;
inline constexpr Argb kMepscPeakColor = 0xFFFA8072;
inline constexpr Argb kMepscOnsetColor = 0xFF00FFFF;
inline constexpr Argb kMepscEndColor = 0xFF0000FF;
inline constexpr Argb kMepscVholdColor = 0xFF000080;

// How much of an event the zoom shows, from the window's width in samples
// (last - first), the plot width and the maximal rise and decay times (ms).
struct MepscZoomDetail {
  bool areas = false;     // areas and end dots: decay wider than 6 px
  bool rise = false;      // rise marks: rise wider than 6 px
  bool fineFits = false;  // fits sample by sample: decay wider than 3 px
};
MepscZoomDetail MepscDetail(int32_t first, int32_t last, double dt, float plotWidth);

// The holding-potential caption of the zoom window ("Vh=-70.0 mV"): the mean
// of the voltage at the window's first sample and 2 and 4 samples later,
// each index held inside the trace; empty without a voltage channel.
std::string MepscVholdCaption();

// pbox_zoomPaint for the mEPSC task: the frame of the zoom panel and the
// mEPSC painter; nothing while no recording is loaded.
void PaintZoomPanelMEPSC(Bitmap& bitmap, Canvas& box, int width, int height);

}  // namespace ovn

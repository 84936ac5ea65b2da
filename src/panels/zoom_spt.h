// The zoom panel (panel 6) of the spike-train and MEA tasks.
//
// Spike trains with a sampled trace: the voltage trace of the zoom window
// (x in samples, labelled in s) with a salmon dot at every spike, a teal band
// over the bursts along the top and the ranges of interest, and "Ih=" with the
// holding current when a current channel was recorded. Spike times without a
// trace: a raster of the zoom window (x in s, y 0..1) with the bursts (teal)
// and burst clusters (gold) as thin bands. Multi-unit view: one raster row
// per electrode of the shown well, electrode b at the bottom, each burst
// bracketed by two teal lines. MEA: the trace of the current electrode in
// dark slate grey, its spikes coloured by unit, the bursts as a yellow band
// around the baseline, ranges of interest along the bottom and, as a live
// overlay also drawn on copy-only paints, the dotted detection threshold.
//
// The painters only read: the window finders (FindZoomSpikes,
// FindZoomSpikesT, FindMUAZoomSpikes, FindMEAZoomSpikes) and the y ranges
// are run by the handlers that change the view, before they repaint
// (full_nav.h), so a paint shows the same picture whenever the toolkit runs
// it. Every index is guarded: spikes, bursts and electrodes are cut to what
// the stores hold, windows to the samples of the trace. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "drawing/canvas.h"

namespace ovn {

inline constexpr Argb kBurstColor = 0xFF008080;         // teal
inline constexpr Argb kBurstClusterColor = 0xFFFFD700;  // gold
inline constexpr Argb kMEABurstColor = 0xFFFFFF00;      // yellow
inline constexpr Argb kMEATraceColor = 0xFF2F4F4F;      // dark slate grey
inline constexpr Argb kMEAThresholdColor = 0xFF0000FF;
inline constexpr Argb kHoldingCaptionColor = 0xFF800000;
inline constexpr float kBurstBand = 12;  // px of the burst band over a trace

// The electrode rows the multi-unit zoom panel shows: all electrodes in
// use, or those the zoom rectangle's y range selects (SpTZoomRectOn).
// last < first when no electrode is in use.
struct ElectrodeRows {
  int first = 0;
  int last = -1;
};
ElectrodeRows MUAZoomRows();

// The holding current caption of the zoom window ("Ih=-52.3 pA"); empty
// without a current channel or without samples. Reads ImTrace at
// ZoomFirstSample, + 2 and + 4, each held inside the trace.
std::string HoldingCurrentCaption();

// pbox_zoomPaint for the spike-train task (single train and multi-unit
// view) and the MEA task: the scene into `bitmap` sized width x height,
// copied onto `box`, then the live overlays (cursors, MEA threshold line).
// With CopyOnly of panel 6 set only the copy and the overlays.
void PaintZoomPanelSpT(Bitmap& bitmap, Canvas& box, int width, int height);
void PaintZoomPanelMEA(Bitmap& bitmap, Canvas& box, int width, int height);

}  // namespace ovn

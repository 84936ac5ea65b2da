// The single-train plot items of a plot box (codes 201..223): interval,
// burst and area series of the zoom window against time, the return map,
// the ISI and symbol histograms and their joint densities, the spike
// density with its spectrum and spectrogram, and the mean burst waveform.
// Shown in the spike-train task (boxes 3 and 4 also in the multi-unit view)
// and in the MEA task. Everything comes from the analysis results except the
// spectrogram (computed at the first paint after an analysis) and the burst
// waveform (recomputed for the zoom window at every paint). GUI thread only.
#pragma once

#include "drawing/canvas.h"
#include "drawing/panel_coords.h"
#include "foundation/stores.h"
#include "plots/plot_box.h"

namespace ovn {

// Dot diameter for `count` items on a plot of plotWidth pixels: 4.0 below
// 0.5 items per pixel, 3.5 below 1, 3.0 below 2, 2.5 below 4, else 2.0.
float SpTSymbolSize(int count, float plotWidth);

// Colour of one spectrogram cell of value v for a scale a (a third of the
// spectrogram's maximum): three overlapping ramps, blue from 0 to 0.9 a,
// green from 0.25 a to 0.97 a, red from 0.55 a, pure red from 1.05 a on;
// 0 gives opaque black.
Argb SpectrogramColor(float scale, float v);

// Cells a side of the ISI histogram and of the return-map density for the
// settings in force: floor(MaxISIH x 1000 / BinISIH + 0.001), with 2,500 in
// place of 1,000 when the ISI histogram is smoothed, at most 4,095.
int SpTISIHistCells();
// Cells of the symbol histogram: 2^SymbolSize (SymbolSize within 2..9).
int SpTSymbolCells();

// The burst items of the spike-train and multi-unit views, one circle per
// burst: 209 cycle period, 210 intraburst frequency, 211 length, 213 spike
// number, 214 burstiness; the spike-train series, the multi-unit region and
// the colour of each. Null for any other code.
struct BurstPlotItem {
  int code;
  float* EventStore::*train;
  MUARegion region;
  Argb colour;
};
const BurstPlotItem* FindBurstPlotItem(int code);

// Paints the spike-train item of box 1..4 for the train shown (of the MEA
// task or of the spike-train task; a code outside 201..223 draws nothing)
// on the box's canvas; control is the paint box's size.
// The window (when given) shows the hourglass while the spectrogram is
// computed.
void DrawSpTPlot(Canvas& canvas, SizeF control, int box, PlotBoxView* v = nullptr);

}  // namespace ovn

// The spike panel (panel 7) of the spike-train task.
//
// A single train with a sampled trace shows the first 20 spikes of the zoom
// window overlaid from 4 ms before to 8 ms after each peak ("Draw membrane
// potential"), or their phase plot, dV/dt (mV/ms) against V (mV), ("1st
// derivative"); with both set the phase plot is drawn over the overlay, with
// neither (2nd derivative) the panel stays empty. Spike times without a
// trace show the return map of successive interspike intervals of the zoom
// window, a square in s from 0 to the largest interval after an analysis
// (the panel's Autoscale flag, which the map clears) or the range a Y drag
// of the panel left.
//
// The multi-unit view shows the plate map: the spike counts of the
// electrodes of a one-well recording as rounded squares (labelled from 0,
// with the electrode names when at most 16 are in use), or the summed
// counts of the wells of a plate as circles (labelled from 1, the shown
// well ringed in white), coloured by RampColor over the largest count.
//
// Windows are cut at both ends of the trace, slopes taken only where both
// neighbours of a sample exist, intervals only where the series has them.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "drawing/canvas.h"

namespace ovn {

// Columns and rows of the plate map of the present recording: electrodes of
// one well (the smallest grid of 2 x 2, 3 x 2, 4 x 3, 4 x 4, 6 x 4, 8 x 6,
// 10 x 6 (60 only), 8 x 8 that holds them) or the wells of a 24-, 48- or
// 96-well plate; 0 x 0 when there is nothing to show.
struct PlateLayout {
  int columns = 0;
  int rows = 0;
};
PlateLayout PlateMapLayout();

// Cell geometry of a layout in a bitmap of width x height: side o, the
// grid centred.
struct PlateGeometry {
  float side = 0;
  float left = 0;
  float top = 0;
};
PlateGeometry PlateMapGeometry(const PlateLayout& layout, int width, int height);

// The cell index (row by row from the top left, from 0) under pixel (x, y),
// -1 outside the grid: the electrode of a one-well recording or the well of
// a plate that a click on the map picks.
int PlateMapCellAt(float x, float y, int width, int height);

// "Channels/units" for a one-well recording, "Plate map (wells)" for a plate.
std::string PlateMapTitle();

// The largest spike count of an electrode (one well) or sum over a well
// (plates) on CurrentSubChannel.
int32_t PlateMapMaxCount();

// The scenes on the cleared bitmap canvas of panel 7 sized width x height.
// isiMax is the largest interspike interval of the zoom window (s), the
// statistics of the results layer.
void DrawSpikeSpT(Canvas& c, int width, int height, float isiMax);
void DrawPlateMap(Canvas& c, int width, int height);

// pbox_spikePaint of the spike-train task: the bitmap sized and cleared,
// the scene, the copy onto `box`.
void PaintSpikeSpT(Bitmap& bitmap, Canvas& box, int width, int height, float isiMax);
void PaintPlateMap(Bitmap& bitmap, Canvas& box, int width, int height);

}  // namespace ovn

// Plot data of a single train computed on demand: only for the plot codes
// that a plot box shows (box 1 always; boxes 2..4 while visible), over the
// zoom window. Codes: 207 SDF spectrum, 204 ISI histogram, 222 symbol
// histogram, 223 joint symbol histogram, 218 ISI return-map density. In the
// MEA task the MEA row of PlotCodeTable is read; the arrays are the same.
// GUI thread only.
#pragma once

#include <cstdint>

#include "foundation/task.h"

namespace ovn {

// Bit b (1..4) of visibleBoxes: plot box b is visible (box 1 counts always).
inline constexpr unsigned kAllPlotBoxes = 0x1E;

// True when `code` is shown in a plot box of `task` (3 or 5).
bool PlotCodeShown(int task, int16_t code, unsigned visibleBoxes);

// The SDF bin of a time: floor(t x 1000 / SDFDt + 0.1).
int32_t SDFBinOfTime(double t);

// Computes, in this order and each only when shown: the spectrum of the zoom
// window (sliding from the previous zoom window where it may), the ISI
// histogram (Parzen when `parzen`), the symbol histogram with its entropy,
// the joint symbol histogram and the return-map density (Parzen when
// `parzen`). Clears ThreadedSDFBusy first when the spectrum is shown.
void CalcSpTPlotData(unsigned visibleBoxes, bool parzen);

}  // namespace ovn

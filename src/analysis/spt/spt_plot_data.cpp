/*
 * Decides which single-train plots the plot boxes show and computes only those, over the zoom
 * window's items and times. Zoom times are converted to SDF bins with SDFBinOfTime for the
 * spectrum; item indices go directly to the histogram routines.
 */
#include "analysis/spt/spt_plot_data.h"

#include <algorithm>
#include <cmath>

#include "analysis/spt/spt_histograms.h"
#include "analysis/spt/spt_spectrum.h"
#include "analysis/spt/spt_store.h"
#include "foundation/tables.h"
#include "foundation/to_int.h"
#include "foundation/view_state.h"

namespace ovn {

bool PlotCodeShown(int task, int16_t code, unsigned visibleBoxes) {
  for (int box = 1; box <= 4; ++box) {
    // Box 1 is checked whatever the mask says; box b of 2..4 is checked only when bit b is set.
    if (box > 1 && !(visibleBoxes & (1u << box))) continue;
    if (PlotCode(task, box) == code) return true;
  }
  return false;
}

int32_t SDFBinOfTime(double t) {
  // Example: t 1.0 s with SDFDt 20 ms gives bin 50. Times outside the range clamp to -1 or
  // kSDFMaxBins + 1, just beyond the valid bins.
  const double b = std::floor(t * 1000 / SpTSettingsInRange(cfg).SDFDt + 0.1);
  return ClampToInt32(b, -1, kSDFMaxBins + 1, -1);
}

void CalcSpTPlotData(unsigned visibleBoxes, bool parzen) {
  const int task = TaskNumber(ShownTrainTask());
  auto shown = [&](int16_t code) { return PlotCodeShown(task, code, visibleBoxes); };
  const int32_t z0 = view.ZoomFirstItem, z1 = view.ZoomLastItem;
  if (shown(kPlotSDFSpectrum)) {
    cfg.ThreadedSDFBusy = 0;
    CalcSDFSpectrum(SDFBinOfTime(view.ZoomFirstTime), SDFBinOfTime(view.ZoomLastTime),
                    SDFBinOfTime(view.PrevZoomFirstTime), SDFBinOfTime(view.PrevZoomLastTime));
  }
  if (shown(kPlotISIHist)) {
    if (parzen)
      CalcISIHistParzen(z0, z1);
    else
      CalcISIHist(z0, z1);
  }
  if (shown(kPlotSymbolHist)) CalcSymbolHist(z0, z1);
  if (shown(kPlotJointSymbolHist)) CalcJointSymbolHist(z0, z1);
  if (shown(kPlotReturnMapDensity)) {
    if (parzen)
      CalcJointISIHistParzen(z0, z1);
    else
      CalcJointISIHist(z0, z1);
  }
}

}  // namespace ovn

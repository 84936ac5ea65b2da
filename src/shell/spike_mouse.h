// The mouse of the spike panel (panel 7) in the spike-train task, and the
// switch from the multi-unit overview to the single train of one electrode
// that the panel's plate map and the plot boxes' double click share.
//
// Only a train read from spike times reacts (no sampled trace): in the
// multi-unit view a press on the plate map picks a well of a multi-well
// plate, whose overview is then rebuilt, or an electrode of a one-well
// recording, whose single train is then shown; otherwise a press in the
// 20-px strip inside the left edge of the plot area rescales the y axis of
// the return map and a press left of it shifts it, as in the plot boxes.
// Coordinates are pixels of the panel's paint box of width x height. GUI
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "plots/plot_box.h"
#include "shell/shell_view.h"

namespace ovn {

// What a press at (x, y) on the plate map picks: the well of a multi-well
// plate, or the electrode of a one-well recording, clamped to the electrodes
// in use (a 3 x 2 map of 5 electrodes gives electrode 4 for its sixth
// cell). None outside the cells and when the recording has no map.
struct PlatePick {
  enum class Kind : uint8_t { None, Well, Electrode };
  Kind kind = Kind::None;
  int32_t index = -1;
};
PlatePick PlateMapPick(float x, float y, int width, int height);

// The plate-view menus: with `overview` (the multi-unit view of a plate
// list) the "Correlations" submenu (codes 219-221) enabled and "SDF
// spectrogram" disabled, otherwise the reverse (a single train, an MEA
// electrode, nothing loaded).
void SetPlateViewMenus(ShellView& v, bool overview);

// From the multi-unit overview to the single train of CurrentElectrode (the
// caller has cleared MultiUnitMode): the train copied, the one-train layout
// with "SDF spectrogram" enabled and the "Correlations" submenu disabled,
// the window laid out and the train analysed from stage 0. The plot codes
// stay: a box left on a plate-only plot (219, 220, 221) shows nothing in the
// single train until another item is chosen.
void ShowElectrodeTrain(ShellView& v);

// The one-train items of the multi-unit codes in boxes 1 and 2 of the
// spike-train task: the SDF correlation (219) and coherence (221) become the
// spike density function (206), the burst synchronization index (220) the
// burst cycle period (209); other codes stay.
int16_t SingleTrainPlotCode(int16_t code);
// Boxes 1 and 2 of the spike-train task take their one-train items and
// titles: what the electrode pick on the plate map does, and what every open
// of a single train does, so that no plate-only item survives into it.
void UseSingleTrainPlotCodes(ShellView& v);

// Back to the multi-unit overview (the caller has set MultiUnitMode): the
// plate layout with the "Correlations" submenu enabled and "SDF
// spectrogram" disabled, the window laid out and the well analysed from
// stage 0. The box titles stay: a box left on a one-train item shows it
// for the plate.
void ShowPlateOverview(ShellView& v);

// pbox_spikeMouseDown (any button): the plate-map pick or the start of a Y
// drag of panel 7; the drags report their cursor and repaints through `pv`.
void SpikePanelMouseDown(ShellView& v, PlotBoxView& pv, float x, float y, int width, int height);
// pbox_spikeMouseMove: a step of the running rescale, then shift, drag.
void SpikePanelMouseMove(PlotBoxView& pv, float y);
// pbox_spikeMouseUp: ends both drags of panel 7, default cursor.
void SpikePanelMouseUp(PlotBoxView& pv);

}  // namespace ovn

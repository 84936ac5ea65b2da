// The spike panel (panel 7): the frame every spike-panel painter shares and
// the displays of the mEPSC, voltage-clamp and MEA tasks.
//
// Event windows are given in samples relative to each event's peak: offsets
// floor(XMin) .. floor(XMax) of the panel range, cut at sample 0 and at the
// last sample of the trace. A window cut at an edge keeps its place: every
// sample is drawn (and averaged) at its offset from the peak, so the dots,
// the trace and the average of events near the start or end of the recording
// stay aligned on the peak. An uncut window starts at the left edge of the
// plot area.
//
// mEPSC: the events ZoomFirstItem .. ZoomLastItem of the zoom window, the
// first 20 overlaid (or the first alone) with onset, peak and end dots, or
// the first 500 normalised by their amplitudes and averaged (mean +- S.D.).
// VC: the command voltages of the steps of the zoom panel (green) and of
// their leak pulses (black), -125 .. 75 mV. MEA: the first 20 (or the first)
// spikes of the zoom window from the trace of the current electrode.
//
// The painters read the result stores and the view; they write only the
// range of panel 7 and their scratch. Item numbers outside the event store,
// peaks outside the trace, steps past the valid steps and windows past the
// 32,768 samples of a step window are left out. GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "drawing/canvas.h"
#include "drawing/panel_coords.h"

namespace ovn {

inline constexpr Argb kSpikePeakDotColor = 0xFFFA8072;   // salmon
inline constexpr Argb kSpikeOnsetDotColor = 0xFF00FFFF;  // aqua
inline constexpr Argb kSpikeEndDotColor = 0xFF0000FF;    // blue
inline constexpr Argb kAverageBandColor = 0xFFA0A0A0;    // mean +- S.D.
inline constexpr Argb kAverageMeanColor = 0xFF000000;
inline constexpr Argb kVCStepCommandColor = 0xFF008000;  // green
inline constexpr Argb kVCLeakCommandColor = 0xFF000000;
inline constexpr Argb kMEAWaveformColor = 0xFF2F4F4F;  // dark slate grey
inline constexpr float kEventDotRadius = 3;            // px

inline constexpr int kOverlaidEvents = 20;    // "Show up to 20 traces"
inline constexpr int kAveragedEvents = 500;   // at most this many events are averaged
inline constexpr int kAverageSamples = 4096;  // longest averaging window, samples

// The events and spikes a display may use: ZoomFirstItem .. ZoomLastItem cut
// to the entries of the event store that hold events (count of them);
// last < first when none.
struct ItemRange {
  int32_t first = 0;
  int32_t last = -1;
};
ItemRange ZoomItems(int64_t count);

// The samples of one event window: offsets lo .. hi from the peak, cut to
// the trace; from > to when nothing of it lies on the trace or the peak
// itself is outside it.
struct EventSpan {
  int64_t from = 0;  // first sample of the trace
  int64_t to = -1;   // last sample of the trace
};
EventSpan EventWindowSpan(int64_t peak, int64_t lo, int64_t hi, int64_t traceLength);

// Average of normalised mEPSC events: for the events first .. first + 499
// (at most last), each sample's (ImWork - EventRefLevel) / MepscAmp at its
// offset k = sample - peak - lo from the peak, k = 0 .. length - 1 with
// length = min(hi - lo + 1, 4096). Events of zero amplitude add zeros; events
// whose peak lies outside the trace are not used. count[k] is the number of
// events that reached offset k; sd[k] is 0 where count[k] < 2 (one event has
// no spread). All arrays beyond length are 0.
struct EventAverage {
  std::array<float, kAverageSamples> mean{};
  std::array<float, kAverageSamples> sd{};
  std::array<int32_t, kAverageSamples> count{};
  int32_t length = 0;
  int32_t events = 0;  // events used
};
void AverageMepscEvents(ItemRange items, int64_t lo, int64_t hi, EventAverage& out);

// The painters: each sets the range of panel 7 for a plot of `size` and
// draws on the panel bitmap's canvas (already sized and cleared).
void PaintSpikeMEPSC(Canvas& c, SizeF size);
void PaintSpikeVC(Canvas& c, SizeF size);
void PaintSpikeMEA(Canvas& c, SizeF size);

// pbox_spikePaint: nothing unless a recording is loaded and the task has a
// painter; else sizes the bitmap to width x height, clears it to the
// panel's background, runs the task's painter and copies the bitmap onto
// the paint box's canvas. Every paint redraws the whole bitmap.
void PaintSpikePanel(Bitmap& bitmap, Canvas& box, int width, int height);
// Whether PaintSpikePanel draws in the current task.
bool SpikePanelPaints();

}  // namespace ovn

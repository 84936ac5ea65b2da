// The spike panel (panel 7) in the I-V task: the action potentials of one
// current step, cut out and overlaid, as membrane potential, first or second
// derivative against time, as a phase plot (a derivative against the
// potential) or as the phase slope, with markers at the threshold (silver),
// the kink (black) and the peak (red) of each action potential; and the
// handler of the items of the spike panel's two popup menus.
//
// Action potentials come from the waveform records of the I-V analysis
// (3,072 floats per sweep and spike: elements 0..3 are indices into the same
// record of the steepest upstroke, the threshold, the kink and the peak; the
// potential in mV runs from element 10 on at the cut-out spacing). Rebound
// spikes have no record: their samples come from the sweep itself.
//
// Every window is cut to the samples that exist (the filled part of a
// record, the stored samples of a sweep); a spike whose upstroke index or
// rebound time is not a finite position inside its samples is left out, as
// is a marker whose index is not. Spike counts are cut to the 80 records of
// a sweep and sweeps to 1..EpisodeCount. The time plots keep each spike
// aligned on its own nominal window even when the window is cut.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "drawing/canvas.h"

namespace ovn {

inline constexpr Argb kAPPeakColor = 0xFFFF0000;
inline constexpr Argb kAPThresholdColor = 0xFFC0C0C0;
inline constexpr Argb kAPKinkColor = 0xFF000000;
inline constexpr Argb kAPCaptionColor = 0xFF808080;

// The items of popup_ivspike (the seven display options in menu order, then
// the two commands) and of popup_mepscspike.
enum class SpikeMenuItem : uint8_t {
  DrawVm,        // m_ivdrawvm "Draw membrane potential"
  FirstDer,      // m_ivdraw1st "1st derivative"
  SecondDer,     // m_ivdraw2nd "2nd derivative"
  VmAsX,         // m_ivvmasx "Plot as function of Vm"
  PhaseSlope,    // m_ivphaseslopeplot "Phase slope plot"
  LinePlot,      // m_ivspikelineplot "Draw APs in line plot"
  FirstOnly,     // m_spk1stonly "Show only first spikes"
  ExportAPs,     // m_ivspikeexport "Export APs"
  AnimateAPs,    // m_ivanimatespikes "Animate APs"
  Show20Traces,  // m_show20traces "Show up to 20 traces"
  AverageEpsc,   // m_averageepsc "Average EPSC waveform"
};
inline constexpr int kSpikeMenuItems = 11;

// What the menu handler needs from the window.
class SpikeMenuHost {
 public:
  virtual ~SpikeMenuHost() = default;
  // Writes the action potentials of the sweep (results layer, ".APS").
  virtual void ExportAPs(int sweep, int count) = 0;
  // The animation program is there (AnimHelperReady).
  virtual bool AnimationReady() = 0;
  // Starts the animation of the action potentials.
  virtual void AnimateAPs() = 0;
  virtual void RepaintSpikePanel() = 0;
};

// State the painter leaves for the window: whether "Export APs" is enabled.
struct SpikeIVState {
  uint8_t ExportAPsEnabled = 0;
};
extern SpikeIVState spikeiv;

// OnClick of every item of popup_ivspike and popup_mepscspike: the display
// flags (cfg.IVSpike*, cfg.Show20Evs, cfg.AverageEvs), the two commands and
// a repaint of the spike panel when a recording is loaded. Of "Draw membrane
// potential", "1st derivative", "2nd derivative" and "Phase slope plot" the
// handler keeps exactly the clicked one set; "Plot as function of Vm" works
// only while the potential is not drawn.
void m_ivdraw1stClick(SpikeMenuHost& host, SpikeMenuItem item);

// Check mark of a checkable item from the flags; false for the commands.
bool SpikeMenuChecked(SpikeMenuItem item);

// Derivatives of a potential v (mV) sampled at t (s) at sample k, in double
// and rounded to float: (v[k+1] - v[k-1]) / (2000 t) in mV/ms and
// (v[k+1] - 2 v[k] + v[k-1]) / (1e6 t^2) in mV/ms^2. The phase slope
// (v[k+2] - 2 v[k] + v[k-2]) / (2000 t (v[k+1] - v[k-1])) in 1/ms is defined
// only where |v[k+1] - v[k-1]| >= 0.05 mV unless `anyStep`; false where it
// is not defined or not finite.
float APFirstDerivative(const float* v, int64_t k, float t);
float APSecondDerivative(const float* v, int64_t k, float t);
bool APPhaseSlope(const float* v, int64_t k, float t, bool anyStep, float& ps);

// Length of the display window (s): 6 ms when 0 < SpkHW < 1 ms, else 12 ms.
double SpikeIVWindowLength();

// The spike sweep S and the rebound sweep R shown (0 when none), with their
// spike counts cut to 0..80; sets spikeiv.ExportAPsEnabled.
struct SpikeIVSweeps {
  int spikeSweep = 0;
  int spikeCount = 0;
  int reboundSweep = 0;
  int reboundCount = 0;
};
SpikeIVSweeps FindSpikeIVSweeps();

// pbox_spikePaint for the I-V task: paints panel 7 on `bitmap` sized
// width x height and copies it onto `box`. Nothing while no recording is
// loaded.
void PaintSpikeIV(Bitmap& bitmap, Canvas& box, int width, int height);

}  // namespace ovn

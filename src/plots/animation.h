// Animations: a display of the main window (zoom panel, spike panel or a
// plot box) is stepped through a sequence of states (the steps of an I-V or
// voltage-clamp recording, the sweeps of the spike panel, or a window
// sliding over the recording), repainted for each, and its offscreen bitmap
// saved as one numbered BMP frame in the animation folder; the view is then
// restored and the animation program started on the frames. The system
// neither waits for the program nor deletes frames.
//
// Everything here is free of any GUI toolkit: the window provides the
// repaints, the frame files and the start of the program through
// AnimationHost. GUI thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plots/plot_box.h"

namespace ovn {

class AnimationHost {
 public:
  virtual ~AnimationHost() = default;
  // Paints panel 5..7 again from the stores (plot boxes go through PlotBoxView).
  virtual void RepaintPanel(int panel) = 0;
  // Lets the window handle its pending events once (the paints run here).
  virtual void ProcessPendingEvents() = 0;
  // The statistics of the zoom window that the status lines read, for the
  // task in view: each frame of a sliding window and its restore call it
  // before the status lines are written.
  virtual void RefreshStatistics() = 0;
  // Writes the offscreen bitmap of panel 1..7 as a BMP image to `path`,
  // overwriting a file of that name; false when it could not be written.
  virtual bool SaveFrame(int panel, const std::string& path) = 0;
  // Starts `program` with the arguments, without a shell and without
  // waiting for it.
  virtual void StartProgram(const std::string& program, const std::vector<std::string>& args) = 0;
};

// Where the frames go and which program assembles them (set up once at
// start-up), and the loaded recording's name.
struct AnimationSetup {
  std::string tempFolder;  // ends with '/'
  std::string helperPath;  // empty when the animation program is missing
  std::string dataFileName;
};

// The frame prefix of a recording: the name up to its last "." and "_"
// (cell01.abf gives "cell01_", slice.a.abf "slice.a_", .abf "_"); "OVnGIF_"
// for a name without a "." (or whose only "." is impossible to split).
std::string AnimFramePrefix(std::string_view dataFileName);
// The frame counter as written into file names: "001" .. "999", then "1000"...
std::string AnimFrameNumber(int n);
// The arguments of the animation program: "NumLoops=" loops, "FDelay="
// delay, "EraseFile=True" and "FiltSt=" the prefix without its closing "_".
// Each is one argument, so a recording name with blanks stays whole.
std::vector<std::string> AnimProgramArguments(int loops, int delay, std::string_view prefix);

// Result of one routine.
// A frame that cannot be written ends the run at once: the view keeps that
// frame's state, the animation program is not started, and `error` says
// which file could not be created, for the window to show.
struct AnimationRun {
  int frames = 0;           // frames stepped (saved ones for a box 1..4, 6 or 7)
  bool saveFailed = false;  // a frame could not be written: the run ended there
  bool programStarted = false;
  std::string error;  // "Cannot create file "<path>". ..." after a failed frame
};
// The report of a frame file that could not be written.
std::string AnimFrameSaveError(const std::string& path);

// I-V steps FirstVisibleItem..LastVisibleItem and back in the zoom panel
// (needs three steps or more); NumLoops 0, FDelay 80.
AnimationRun AnimateIVTraces(AnimationHost& host, const AnimationSetup& setup);
// The same over the voltage-clamp steps; FDelay 70.
AnimationRun AnimateVCTraces(AnimationHost& host, const AnimationSetup& setup);
// I-V sweeps 1..EpisodeCount and back in the spike panel (needs the first
// spiking sweep at EpisodeCount - 2 or before); NumLoops 0, FDelay 80.
AnimationRun AnimateAPs(AnimationHost& host, const AnimationSetup& setup);
// A tenth of the full-panel window slid in 26ths of itself (steps of 100
// samples or more) over a sampled recording; box 1..4 or 6 is saved;
// NumLoops 1, FDelay 80.
AnimationRun AnimateSampleWindow(AnimationHost& host, PlotBoxView& v, const AnimationSetup& setup,
                                 int box);
// What a frame of the sliding sample window recomputes before the boxes are
// painted: the zoom window's events (mEPSC task), or the zoom window's
// spikes of the electrode and the plot data of the visible boxes (MEA task).
void FollowSampleWindowEvents(PlotBoxView& v);
void FollowSampleWindowSpikes(PlotBoxView& v);
// A tenth of the full-panel time window slid in 32nds of itself over a
// single spike train, the plot data recomputed for every window; NumLoops
// 1, FDelay 70.
AnimationRun AnimateSpTWindow(AnimationHost& host, PlotBoxView& v, const AnimationSetup& setup,
                              int box);
// The same in the multi-unit view: the zoom spikes of the current well and
// the multi-unit plot data (waiting for their spectrum workers) per window.
AnimationRun AnimateMUAWindow(AnimationHost& host, PlotBoxView& v, const AnimationSetup& setup,
                              int box);

}  // namespace ovn

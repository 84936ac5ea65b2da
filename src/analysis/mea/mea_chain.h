// The MEA runner without its display, and the electrode walk of the MEA
// spike-time export, headless.
//
// RunMEAAnalysisHeadless(path, stage), stage 0 all, 1 bursts, 2 SDF, 3
// detection: at stage 0 the trace of (SelWell, SelElectrode) is read from
// the ovnb file, the windows cover the whole trace, the y ranges are set and
// the baseline, noise and threshold are estimated; a threshold stored for
// the electrode in the threshold table (set by the user since the open, or
// restored from the settings file) replaces the estimated threshold, whatever
// LoadSettings says now, but the baseline is always the electrode's own. Stages 0 and 3 detect
// (plain crossing when SoftTh is off) and compute the area ratios; then the
// single-train chain (intervals; SDF at 0, 2, 3; bursts and their parameters
// at 0, 1, 3), the zoom finder, the plot data and the diagnosis, whose text
// it returns. Nothing is done when the file has no such electrode, and no
// stage analyses an electrode whose trace was refused (the text is empty;
// its threshold is the one stored for it, 0 when none).
// GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ovn {

std::string RunMEAAnalysisHeadless(const std::filesystem::path& path, int stage);

// Stage 0's trace and threshold steps for the selected electrode: false when
// its trace cannot be read (TraceLength is then 0).
bool PrepareMEAElectrode(const std::filesystem::path& path);

// The refusal of the selected electrode when its trace could not be read
// (NaN samples, a sample beyond what an amplifier gives, a short block):
// "Error opening " + name + CR + the reader's reason (ovnb.TraceProblem);
// empty when the trace was read. The window shows it after the analysis;
// Send writes no row for such an electrode.
std::string MEATraceRefusal(const std::string& name);
// The MEA task is in view with a recording whose selected electrode's trace
// was refused: nothing of the electrode is shown (the trace panels and plot
// boxes are empty, the status lines read as with nothing loaded), and there
// is nothing to send or list, until another electrode is read.
bool MEAElectrodeRefused();

// For every well 0 .. WellNum - 1 and electrode 0 .. min(OvnbChannels,
// ElNum) - 1 of the file (the electrodes the electrode combo offers, never
// a block beyond it): reads the trace, gets or estimates the threshold as
// the runner does, detects and calls visit(well, electrode) with the spikes
// in the single-train store. An electrode whose trace is refused is not
// visited; the reader's reason (which names it) is added to `refused`. Then
// restores the selection. Returns the number of electrodes visited.
int WalkMEAElectrodes(const std::filesystem::path& path,
                      const std::function<void(int32_t well, int32_t electrode)>& visit,
                      std::vector<std::string>* refused = nullptr);

}  // namespace ovn

// The multi-unit runner without its display, a well at a time, and the
// well diagnosis.
//
// RunMUAAnalysisHeadless(stage): stage 0 everything (windows reset to the
// whole recording, no previous zoom window, intervals with lag 1), stages 0
// and 2 the SDF, stages 0 and 1 the bursts and their parameters; then at
// every stage the two window finders of CurrentWell, the plot data of the
// codes shown (mua_spectra.h) and the diagnosis, whose text it returns. It
// first waits for spectrum workers of an earlier run; spectra it hands to
// workers itself are still running when it returns (WaitForWorkers).
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ovn {

std::string RunMUAAnalysisHeadless(int stage);

// SpikeCount and SpikeTimes := the spike list of (CurrentWell,
// CurrentElectrode, CurrentSubChannel) of the plate, at most the event
// store's 98,304 spikes (SpikeStoreFullAt := the time of the first spike
// left out, 0 when none is), kept as loaded and without the spikes of the
// ignored sections: the single train of one electrode shown alone. Nothing
// changes for a plate size without lists or an electrode or well outside
// the plate.
void CopyElectrodeTrain();

struct MUAPlateChainOptions {
  int32_t spectrumWorkers = 0;  // 0: no spectra
  bool coherence = false;       // the spectrum correlation after each well's spectra
  // The well's chain is done: every store but the spectra holds this well.
  std::function<void(int well, const std::string& diagnosis)> wellDone;
  // The well's spectra (and coherence) are in MUASpectra; the other stores
  // may already hold the next well.
  std::function<void(int well)> spectraDone;
};

// Stage 0 of every well in `wells`, in order, with the spectra of each
// well's whole zoom window. With spectrumWorkers workers and a GuiDispatcher
// each worker takes a batch of consecutive wells at a time (up to four, so
// that every worker gets at least eight batches; at most two batches per
// worker ahead of the wells already stored): it runs each well's chain,
// SDF correlation and burst latency on a frame of its own (result slots,
// arrays and scratch that only it writes; it reads the spike lists, which
// nothing rewrites while it runs), then the spectra of those wells in one
// table sum (SumMUAWellSpectra). This thread stores the wells
// in well order: the cells the well's chain wrote into the result slots, the
// arrays, the histograms of the codes shown, then wellDone; the spectra of
// the previous well, then spectraDone. A well whose bursts read intervals its
// own chain does not write (its select bytes choose other lists than
// CurrentSubChannel) runs on this thread. Without a GuiDispatcher, or
// without spectra, the wells run on this thread, the next well's chain
// before the previous well's spectra are stored. The settings and the codes
// shown are read once at the start. Every store ends, after each hook, with
// the bits of RunMUAAnalysisHeadless(0) and CalcMUASpectra of each well run
// one after another. GUI thread only; waits for earlier workers first and
// for its own before it returns. The hooks run while workers run: they must
// not wait for workers nor rewrite the spike lists.
void RunMUAPlateChain(const std::vector<int>& wells, const MUAPlateChainOptions& options);

// Three lines, each "■" or "○", a label and a number, CR LF after each:
// " Number of spikes in well: " (■ below 100), " Number of active
// electrodes: " (more than 5 spikes; ■ below ElectrodesInUse div 2),
// " Number of samples in SDF: " (■ below 5000); before them a "■" line for
// each text of MUAStoreFullTexts.
std::string MakeMUADiagnosis();
// One text for each electrode of CurrentWell (CurrentSubChannel) whose
// analysis covers less than the recording (PlateTrainCoveredTo): "Electrode
// 5 (ElecNo 6): its first 122879 spikes, those before 614.20 s, are
// analysed; its rates and parameters cover 0 - 614.20 s." (numbered from 0
// as the plate map numbers them, and from 1 as the rows do); none when every
// electrode is covered whole.
std::vector<std::string> MUAStoreFullTexts();
// The text of electrode e alone, empty when it is covered whole.
std::string MUAStoreFullText(int e);

}  // namespace ovn

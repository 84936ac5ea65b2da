// Amplitude spectra of every electrode's SDF over the zoom window (plot code
// 207), on the GUI thread or split over worker threads, and the multi-unit
// plot data of the codes that plot boxes 1 and 2 show.
//
// The spectrum of electrode e is the single-train table sum (SpectrumSums)
// on a grid of 400 frequencies f_i = i x (2 / SDFWidth) / 400 + 0.01 Hz over
// SDF bins start .. end - 1 (clipped to the computed bins), less the
// electrode's mean rate n / RecordingDuration. An electrode with fewer than 5
// spikes, or fewer than 5 spike indices between the first and last spike of
// its zoom window, gets a cleared row (amplitudes, maximum and sums).
// A sliding update from held sums is used only where they belong to this
// SDF, grid and mean and to the window they were computed for.
//
// Threads: the workers never read or write the shared stores. Before they
// start, the GUI thread copies what they read (the SDF bins of each
// electrode, its held sums, the grid) into a snapshot that also receives
// their results; each worker takes a range of electrodes (the electrodes
// summed afresh share the table indices of each bin) and writes only those rows of
// the snapshot. The completion handler (GUI thread) counts RunningWorkers
// down; after the last worker it copies the rows into MUASpectra, computes
// the spectrum correlation when code 221 asked for it, and calls the hook set
// by SetMUASpectraDoneHook (the window repaints there). The frequency grid
// (SpectrumMinFreq, SpectrumMaxFreq, SpectrumFreqStep) is set before the
// workers start, and the amplitudes of their electrodes (MUASpectra) are 0
// until their rows are stored: while they run, the store holds the new grid
// and no amplitude of an earlier computation. An electrode's
// spectrum is formed the same way on whichever thread, so threaded results
// equal the one-thread results bit for bit. Everything that rewrites the
// multi-unit stores first calls WaitForWorkers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/task.h"

namespace ovn {

// The multi-unit SDF bin of a time: floor(t x 1000 / SDFDt + 0.1).
int32_t MUASDFBinOfTime(double t);

// Spectra of electrodes 0 .. ElectrodesInUse - 1 on the calling thread;
// sliding tells whether any electrode slid from its held sums.
void CalcMUASpectra(int32_t start, int32_t end, int32_t prevStart, int32_t prevEnd, bool& sliding);

// The procedure of one spectrum worker: electrodes first .. last of the
// running snapshot (nothing when last < first).
void CalcMUASpectraRange(int32_t worker, int32_t firstElectrode, int32_t lastElectrode,
                         int32_t start, int32_t end, int32_t prevStart, int32_t prevEnd);

// Hands the spectra to `count` workers (at most 16), worker k taking
// electrodes floor(k E / count) .. floor((k + 1) E / count) - 1; sets the
// frequency grid, clears the amplitude rows of the E electrodes, sets
// WorkerCount, RunningWorkers and ThreadedSDFBusy and returns without waiting. With
// `coherence` the completion computes the spectrum correlation. Needs a
// GuiDispatcher and no workers running (false otherwise, nothing started).
bool StartMUASpectraWorkers(int32_t count, int32_t start, int32_t end, int32_t prevStart,
                            int32_t prevEnd, bool coherence);

// A well's spectra computed away from the stores (the plate chain's workers).
struct MUAWell;
struct MUAWellSpectra;
// Any thread: the spectra of a frame's well (mua_series.h) over SDF bins
// start .. end - 1 without a sliding update, on the calling thread. Reads
// only the frame and its SDF slots; the bits of CalcMUASpectra on the same
// well.
std::shared_ptr<MUAWellSpectra> CalcMUAWellSpectra(const MUAWell& w, int32_t start, int32_t end);
// CalcMUAWellSpectra in two steps, for several wells on one thread: the
// first copies what the sums read from the frame (the frame may then take
// the next well), the second forms the spectra of the wells passed, summing
// those whose windows agree (the same bins and grid) in one table sum. Each
// well gets the bits of CalcMUAWellSpectra alone.
std::shared_ptr<MUAWellSpectra> PrepareMUAWellSpectra(const MUAWell& w, int32_t start, int32_t end);
void SumMUAWellSpectra(const std::vector<MUAWellSpectra*>& wells);
// GUI thread: stores them as CalcMUASpectra does (the held sums marked with
// the SDF generation `generation`); with `coherence` the spectrum
// correlation.
void CommitMUAWellSpectra(MUAWellSpectra& s, uint32_t generation, bool coherence);

// Called on the GUI thread after the last worker's results were stored.
void SetMUASpectraDoneHook(std::function<void()> hook);

// The plot data of the codes shown in plot box 1, or in box 2 while
// mua.PlotBox2Visible (task 3 row of PlotCodeTable), for a stage (0 all,
// 1 bursts, 2 SDF), in this order: 207 spectra (threaded when zoom bins x
// electrodes exceed 150,000), 221 spectrum correlation, 204 ISI histogram,
// 222 symbol histogram and entropy, 223 joint symbol histogram, 218 joint ISI
// histogram, 219 SDF correlation, 220 burst latency. Waits for workers of an
// earlier call first.
void CalcMUAPlotData(int stage);
// The same without waiting for running workers and, when `spectra` is
// false, without codes 207 and 221 (the spectra and their correlation):
// for the plate chain, which runs a well's plot data while the previous
// well's spectra are still on the workers (they read only their snapshot).
void CalcMUAPlotDataBesideWorkers(int stage, bool spectra);
// One move of a drag over the full panel: CalcMUAPlotData(0) without the
// spectra (207) and their correlation (221), and without waiting for
// workers. A move neither waits for spectra nor starts any: the spectra
// shown stay those of the window before the drag (MUASpectraLeftToDragEnd
// says so while 207 or 221 is shown), and the drag's end computes them once
// (CalcMUASpectraLeftByDrag).
void CalcMUAPlotDataOfDragMove();
bool MUASpectraLeftToDragEnd();
// The end of such a drag: codes 207 and 221 of the zoom window as
// CalcMUAPlotData computes them (207 on workers when the work is large),
// after workers of an earlier call; false, with nothing done, when no move
// left them out (or a later computation of the spectra came first).
bool CalcMUASpectraLeftByDrag();
// The histogram codes of CalcMUAPlotData alone (204, 222, 223, 218), and
// whether a code is shown (the plate chain computes 219 and 220 on its
// workers and these on the GUI thread).
void CalcMUAHistogramPlotData(int stage);
bool MUAMatrixShown(int16_t code);

}  // namespace ovn

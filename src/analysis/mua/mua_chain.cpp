#include "analysis/mua/mua_chain.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "analysis/mua/mua_matrices.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"

namespace ovn {

std::string MUAStoreFullText(int e) {
  const int sub = rec.CurrentSubChannel == 1 ? 1 : 0;
  const double to = PlateTrainCoveredTo(rec.PlateWells, rec.CurrentWell, e, sub);
  const int32_t* count = MEASpikeCountRef(rec.PlateWells, rec.CurrentWell, e, sub);
  if (!(to > 0) || !(to < SpTRecordingDuration()) || !count) return {};
  const std::string end = FormatFixed(to, 0, 2);
  return "Electrode " + std::to_string(e) + " (ElecNo " + std::to_string(e + 1) + "): its first " +
         std::to_string(std::clamp(*count, 0, kMUASpikeCap)) + " spikes, those before " + end +
         " s, are analysed; its rates and parameters cover 0 - " + end + " s.";
}

std::vector<std::string> MUAStoreFullTexts() {
  std::vector<std::string> texts;
  for (int e = 0; e < MUAElectrodesPerWell(); ++e)
    if (std::string text = MUAStoreFullText(e); !text.empty()) texts.push_back(std::move(text));
  return texts;
}

std::string MakeMUADiagnosis() {
  std::string full;
  for (const std::string& text : MUAStoreFullTexts()) full += "\u25A0 " + text + "\r\n";
  int64_t total = 0;
  int active = 0;
  const int sub = rec.CurrentSubChannel == 1 ? 1 : 0;
  for (int e = 0; e < MUAElectrodesPerWell(); ++e) {
    const int64_t n = PlateSpikeCount(rec.PlateWells, rec.CurrentWell, e, sub);
    total += n;
    if (n > 5) ++active;
  }
  auto line = [](bool warn, const char* label, int64_t v) {
    return std::string(warn ? "\u25A0" : "\u25CB") + label + std::to_string(v) + "\r\n";
  };
  return full + line(total < 100, " Number of spikes in well: ", total) +
         line(active < rec.ElectrodesInUse / 2, " Number of active electrodes: ", active) +
         line(spt.SDFBinCount < 5000, " Number of samples in SDF: ", spt.SDFBinCount);
}

namespace {

// The chain of one well on the calling thread; the plot data without the
// spectra when `spectra` is false. Waits for nothing.
std::string RunWell(int stage, bool spectra) {
  ClampSpTSettings();
  if (stage == 0) {
    ForgetKeptPlateTrains();
    view.FullFirstTime = view.ZoomFirstTime = 0;
    view.FullLastTime = view.ZoomLastTime = static_cast<float>(SpTRecordingDuration());
    view.PrevZoomFirstTime = view.PrevZoomLastTime = 0;
    CalcMUAISI(1);
  }
  if (stage == 0 || stage == 2) CalcMUASDF();
  if (stage == 0 || stage == 1) {
    DetectMUABursts();
    CalcMUABurstParams();
  }
  FindMUAFullSpikes(rec.CurrentWell, view.FullFirstTime, view.FullLastTime);
  FindMUAZoomSpikes(rec.CurrentWell, view.ZoomFirstTime, view.ZoomLastTime);
  CalcMUAPlotDataBesideWorkers(stage, spectra);
  return MakeMUADiagnosis();
}

}  // namespace

std::string RunMUAAnalysisHeadless(int stage) {
  WaitForWorkers();
  return RunWell(stage, true);
}

namespace {

// The small outputs of one well's frame, named as in MUAStore.
struct WellArrays {
  int32_t sdfBins = 0;
  int32_t MUABurstCount[kMaxElectrodes] = {};
  int32_t MUAFullFirstSpike[kMaxElectrodes] = {}, MUAFullLastSpike[kMaxElectrodes] = {};
  int32_t MUAZoomFirstSpike[kMaxElectrodes] = {}, MUAZoomLastSpike[kMaxElectrodes] = {};
  int32_t MUAZoomFirstBurst[kMaxElectrodes] = {}, MUAZoomLastBurst[kMaxElectrodes] = {};
  float MUASDFCorr[kMaxElectrodes][kMaxElectrodes] = {};
  int32_t MUACorrPairs[4] = {};
  float MUABurstLatency[kMaxElectrodes][kMaxElectrodes] = {};
  float MUABurstLatencySD[kMaxElectrodes][kMaxElectrodes] = {};
  bool corrDone = false;
};

// The cells of result slot (region, electrode) that the series routines of
// a well write: 0 .. n - 1, the maximum and minimum cells where named, and
// for `clear` the whole slot (zeros, then the n cells).
struct SlotCells {
  int region = 0, electrode = 0;
  int32_t n = 0;
  bool max = false, min = false, clear = false;
};

std::vector<SlotCells> WrittenCells(const MUAWell& w, const WellArrays& a) {
  std::vector<SlotCells> c;
  if (!w.work) return c;
  for (int e = 0; e < w.series; ++e) {
    const int32_t n = w.selected[e].n;  // intervals of lag 1
    c.push_back({MUAISI, e, std::max(n - 1, 0), true, true});
    c.push_back({MUAISIDiff, e, std::max(n - 2, 0), true, true});
    c.push_back({MUASDF, e, std::max(a.sdfBins, 0), true});
  }
  for (int e = 0; e < w.inUse; ++e) {
    const int32_t nb = std::clamp<int32_t>(a.MUABurstCount[e], 0, kMUASeriesCells);
    c.push_back(
        {MUASpikeBurstFlag, e, std::clamp(w.current[e].n, 0, kMUASlotSize), false, false, true});
    c.push_back({MUABurstSpikes, e, nb, true});
    c.push_back({MUABurstStart, e, nb});
    c.push_back({MUABurstEnd, e, nb});
    if (nb <= 0) continue;
    for (int r : {MUABurstCycle, MUABurstDuration, MUABurstRate, MUABurstSI})
      c.push_back({r, e, nb, true});
  }
  return c;
}

// What a worker hands back for one well.
struct WellOut {
  WellArrays a;
  std::vector<SlotCells> slots;
  std::vector<float> cells;  // the slots' cells one after another
  std::shared_ptr<MUAWellSpectra> spectra;
};

// Consecutive positions a worker takes at a time at most; their spectra are
// summed in one call.
constexpr int kPlateBatch = 4;

// One plate chain on the workers. The inputs are set before the workers
// start and only read afterwards; `out[i]` is written by the worker that
// took position i before it sets ready[i], and read by the GUI thread after.
struct PlateRun {
  std::vector<MUAWell> inputs;  // per position, inputs only
  std::vector<char> onGui;      // per position: the well runs on the GUI thread
  float duration = 0;           // the windows: 0 .. duration
  int32_t start = 0, end = 0;   // SDF bins of the zoom window
  bool spectra = false, correlation = false, latency = false;
  int64_t regionStride = 0;
  int window = 1;  // positions taken ahead of the one being stored
  int batch = 1;   // consecutive positions a worker takes at a time

  std::mutex mutex;
  std::condition_variable changed;
  int next = 0;    // the next position to take
  int stored = 0;  // positions the GUI thread has stored
  std::vector<char> ready;
  std::vector<std::unique_ptr<WellOut>> out;
};

std::shared_ptr<PlateRun> plate;  // GUI thread sets and clears it while no worker runs

// Worker: one well's chain on the worker's own frame, and what its spectra
// read (summed by SumMUAWellSpectra).
std::unique_ptr<WellOut> RunWellOnFrame(const PlateRun& run, const MUAWell& in, float* regions,
                                        int32_t* first, int32_t* last) {
  auto out = std::make_unique<WellOut>();
  WellArrays& a = out->a;
  MUAWell w = in;
  w.regions = regions;
  w.regionStride = run.regionStride;
  w.clearFlagSlots = false;  // only the list's cells are stored (WrittenCells)
  w.scratchFirst = first;
  w.scratchLast = last;
  w.sdfBins = &a.sdfBins;
  PointMUAWellAt(w, a);
  CalcMUAISIIn(w, 1);
  CalcMUASDFIn(w);
  DetectMUABurstsIn(w);
  CalcMUABurstParamsIn(w);
  FindMUAFullSpikesIn(w, 0, run.duration);
  FindMUAZoomSpikesIn(w, 0, run.duration);
  if (run.correlation) a.corrDone = CalcMUASDFCorrelationIn(w, run.start, run.end);
  if (run.latency) CalcMUABurstLatencyIn(w);
  if (run.spectra) out->spectra = PrepareMUAWellSpectra(w, run.start, run.end);
  out->slots = WrittenCells(w, a);
  size_t n = 0;
  for (const SlotCells& c : out->slots) n += c.n + 2;
  out->cells.reserve(n);
  for (const SlotCells& c : out->slots) {
    const float* slot = w.Slot(c.region, c.electrode);
    out->cells.insert(out->cells.end(), slot, slot + c.n);
    if (c.max) out->cells.push_back(slot[kMUAMaxCell]);
    if (c.min) out->cells.push_back(slot[kMUAMinCell]);
  }
  return out;
}

void PlateWorker(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  PlateRun& run = *plate;
  // The worker's own result regions (committed only where written) and scratch.
  const int64_t cells = run.regionStride * (MUABurstEnd + 1);
  std::unique_ptr<float, decltype(&std::free)> regions(
      static_cast<float*>(std::calloc(static_cast<size_t>(cells), sizeof(float))), &std::free);
  std::vector<int32_t> first, last;
  // A batch's results, made before any well is taken: nothing this worker
  // allocates between taking wells and reporting them ready may throw.
  std::vector<std::unique_ptr<WellOut>> outs;
  try {
    first.resize(kMUASeriesCells), last.resize(kMUASeriesCells);
    outs.resize(static_cast<size_t>(std::max(run.batch, 1)));
  } catch (...) {
    regions.reset();  // every well this worker takes goes back to the GUI thread
  }
  const int count = static_cast<int>(run.inputs.size());
  std::unique_lock lock(run.mutex);
  for (;;) {
    run.changed.wait(lock, [&] { return run.next >= count || run.next < run.stored + run.window; });
    if (run.next >= count) break;
    const int i0 = run.next;
    const int n = std::min({run.batch, count - i0, run.stored + run.window - i0});
    run.next += n;
    if (outs.size() < static_cast<size_t>(n)) {
      // No room for results: the GUI thread runs these wells itself.
      for (int k = 0; k < n; ++k) run.ready[i0 + k] = 1;
      run.changed.notify_all();
      continue;
    }
    lock.unlock();
    for (int k = 0; k < n; ++k) {
      try {
        if (regions && !run.onGui[i0 + k])
          outs[k] =
              RunWellOnFrame(run, run.inputs[i0 + k], regions.get(), first.data(), last.data());
      } catch (...) {
        outs[k].reset();  // the GUI thread runs this well itself
      }
    }
    // The spectra of the batch together: wells whose windows agree share
    // the table values of each block of bins.
    if (run.spectra) {
      try {
        std::vector<MUAWellSpectra*> spectra;
        for (const auto& out : outs)
          if (out) spectra.push_back(out->spectra.get());
        SumMUAWellSpectra(spectra);
      } catch (...) {
        for (auto& out : outs) out.reset();  // the GUI thread runs these wells itself
      }
    }
    lock.lock();
    for (int k = 0; k < n; ++k) {
      run.out[i0 + k] = std::move(outs[k]);
      run.ready[i0 + k] = 1;
    }
    run.changed.notify_all();
  }
}

void OnPlateWorkerDone(TCalcThread1*) {
  --workers.RunningWorkers;
}

// Whether the bursts of a well read interval cells its chain does not write:
// an electrode whose list of the current sub-channel is longer than the list
// its select byte chose for the intervals reads the intervals an earlier
// well left in the store, which a worker's frame does not hold.
bool ReadsUnwrittenIntervals(const MUAWell& w) {
  for (int e = 0; e < w.inUse; ++e)
    if (w.current[e].n >= 3 && w.current[e].n > w.selected[e].n) return true;
  return false;
}

// GUI thread: a worker's well into the shared stores, as RunWell(0, false)
// leaves them.
void StoreWell(const PlateRun& run, const MUAWell& in, const WellOut& out) {
  const WellArrays& a = out.a;
  spt.SDFBinCount = a.sdfBins;
  ++mua.SDFGeneration;
  const float* v = out.cells.data();
  for (const SlotCells& c : out.slots) {
    float* slot = MUASlot(c.region, c.electrode);
    if (c.clear) std::fill_n(slot, kMUASlotSize, 0.0f);
    std::copy_n(v, c.n, slot);
    v += c.n;
    if (c.max) slot[kMUAMaxCell] = *v++;
    if (c.min) slot[kMUAMinCell] = *v++;
  }
  std::copy_n(a.MUABurstCount, in.inUse, mua.MUABurstCount);
  for (auto [from, to] : {std::pair{a.MUAFullFirstSpike, mua.MUAFullFirstSpike},
                          {a.MUAFullLastSpike, mua.MUAFullLastSpike},
                          {a.MUAZoomFirstSpike, mua.MUAZoomFirstSpike},
                          {a.MUAZoomLastSpike, mua.MUAZoomLastSpike},
                          {a.MUAZoomFirstBurst, mua.MUAZoomFirstBurst},
                          {a.MUAZoomLastBurst, mua.MUAZoomLastBurst}})
    std::copy_n(from, in.perWell, to);
  if (a.corrDone) {
    for (int e = 0; e < in.inUse; ++e) std::copy_n(a.MUASDFCorr[e], in.inUse, mua.MUASDFCorr[e]);
    // The second electrode of a pair that did not qualify keeps what the
    // stores held, as on this thread.
    for (int at : {0, 2}) {
      mua.MUACorrPairs[at] = a.MUACorrPairs[at];
      if (a.MUACorrPairs[at] >= 0) mua.MUACorrPairs[at + 1] = a.MUACorrPairs[at + 1];
    }
  }
  if (run.latency) {
    for (int e = 0; e < in.inUse; ++e) {
      std::copy_n(a.MUABurstLatency[e], in.inUse, mua.MUABurstLatency[e]);
      std::copy_n(a.MUABurstLatencySD[e], in.inUse, mua.MUABurstLatencySD[e]);
    }
  }
  CalcMUAHistogramPlotData(0);
}

// The plate chain with every well's chain and spectra on the workers, each
// well on one worker's own frame, stored in well order on this thread.
void RunPlateOnWorkers(const std::vector<int>& wells, const MUAPlateChainOptions& options) {
  ClampSpTSettings();
  ForgetKeptPlateTrains();
  const float duration = static_cast<float>(SpTRecordingDuration());
  view.FullFirstTime = view.ZoomFirstTime = 0;
  view.FullLastTime = view.ZoomLastTime = duration;
  view.PrevZoomFirstTime = view.PrevZoomLastTime = 0;
  auto run = std::make_shared<PlateRun>();
  run->duration = duration;
  run->start = MUASDFBinOfTime(view.ZoomFirstTime);
  run->end = MUASDFBinOfTime(view.ZoomLastTime);
  run->spectra = true;
  run->correlation = MUAMatrixShown(kPlotMUACorrelation);
  run->latency = MUAMatrixShown(kPlotMUABurstLatency);
  run->regionStride = static_cast<int64_t>(MUAElectrodesPerWell()) * kMUASlotSize;
  for (int w : wells) {
    run->inputs.push_back(MUAWellInputs(w));
    run->onGui.push_back(ReadsUnwrittenIntervals(run->inputs.back()));
  }
  const int count = static_cast<int>(wells.size());
  const int W = std::clamp(options.spectrumWorkers, 1, std::min(kMaxWorkers, count));
  // Batches only where every worker still gets eight of them: coarser
  // pieces leave workers idle at the end and the wells stored late, which
  // costs more than the shared table values save.
  run->batch = std::clamp(count / (8 * W), 1, kPlateBatch);
  run->window = 2 * W * run->batch;
  run->ready.assign(count, 0);
  run->out.resize(count);
  plate = run;
  workers.WorkerCount = W;
  workers.RunningWorkers = 0;
  cfg.ThreadedSDFBusy = 1;
  for (int32_t k = 0; k < W; ++k) {
    ++workers.RunningWorkers;
    TCalcThread1::Create(k, 0, 0, 0, 0, 0, 0, PlateWorker, OnPlateWorkerDone);
  }
  std::shared_ptr<MUAWellSpectra> pending;  // of the previous well
  uint32_t pendingGeneration = 0;
  int pendingWell = -1;
  auto commitPending = [&] {
    if (!pending) return;
    CommitMUAWellSpectra(*pending, pendingGeneration, options.coherence);
    if (options.spectraDone) options.spectraDone(pendingWell);
  };
  for (int i = 0; i < count; ++i) {
    const int w = wells[i];
    std::unique_ptr<WellOut> out;
    {
      std::unique_lock lock(run->mutex);
      while (!run->ready[i]) {
        lock.unlock();
        if (workers.Dispatcher) workers.Dispatcher->processPending();
        lock.lock();
        run->changed.wait_for(lock, std::chrono::milliseconds(2), [&] { return run->ready[i]; });
      }
      out = std::move(run->out[i]);
    }
    rec.CurrentWell = w;
    std::shared_ptr<MUAWellSpectra> spectra;
    if (out) {
      StoreWell(*run, run->inputs[i], *out);
      spectra = std::move(out->spectra);
      out.reset();
    } else {
      // A well of ReadsUnwrittenIntervals, or the worker failed (out of
      // memory): this well on this thread.
      RunWell(0, false);
      spectra = CalcMUAWellSpectra(MUAWellOfStores(w), run->start, run->end);
    }
    {
      std::lock_guard lock(run->mutex);
      ++run->stored;
    }
    run->changed.notify_all();
    if (options.wellDone) options.wellDone(w, MakeMUADiagnosis());
    commitPending();
    pending = std::move(spectra);
    pendingGeneration = mua.SDFGeneration;
    pendingWell = w;
  }
  WaitForWorkers();
  plate.reset();
  commitPending();
}

}  // namespace

void RunMUAPlateChain(const std::vector<int>& wells, const MUAPlateChainOptions& options) {
  WaitForWorkers();
  if (options.spectrumWorkers > 0 && workers.Dispatcher && rec.WorkStore && !wells.empty()) {
    RunPlateOnWorkers(wells, options);
    return;
  }
  int pending = -1;  // the well whose spectra are on the workers
  auto finishPending = [&] {
    if (pending < 0) return;
    WaitForWorkers();
    if (options.spectraDone) options.spectraDone(pending);
    pending = -1;
  };
  for (int w : wells) {
    rec.CurrentWell = w;
    const std::string diagnosis = RunWell(0, false);
    if (options.wellDone) options.wellDone(w, diagnosis);
    finishPending();
    if (options.spectrumWorkers <= 0) continue;
    const int32_t start = MUASDFBinOfTime(view.ZoomFirstTime);
    const int32_t end = MUASDFBinOfTime(view.ZoomLastTime);
    if (StartMUASpectraWorkers(options.spectrumWorkers, start, end, 0, 0, options.coherence)) {
      pending = w;
    } else {
      bool sliding = false;
      CalcMUASpectra(start, end, 0, 0, sliding);
      if (options.coherence) CalcMUASpectrumCorrelation(start, end);
      if (options.spectraDone) options.spectraDone(w);
    }
  }
  finishPending();
}

void CopyElectrodeTrain() {
  const ElectrodeTrain t = PlateTrainAsLoaded(rec.PlateWells, rec.CurrentWell, rec.CurrentElectrode,
                                              rec.CurrentSubChannel);
  if (!t.t) return;
  // The plate keeps up to 983,040 spikes per list; the event store holds
  // 98,304.
  const int32_t n = std::min(t.n, kEventCapacity);
  std::copy(t.t, t.t + n, ev.SpikeTimes);
  if (n < kEventCapacity) ev.SpikeTimes[n] = 0;
  ev.SpikeCount = n;
  // The train shown goes on to its first spike left out: by the event
  // store, or by the plate reader when the electrode's list filled.
  const float* listFull = MEAListFullAtRef(rec.PlateWells, rec.CurrentWell, rec.CurrentElectrode,
                                           rec.CurrentSubChannel);
  ev.SpikeStoreFullAt = t.n > n ? t.t[n] : (listFull ? *listFull : 0);
  // The ignored sections leave the electrode's spikes out as any train's.
  KeepTrainAsLoaded();
  LeaveOutIgnoredSpikes();
}

}  // namespace ovn

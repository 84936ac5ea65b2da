#include "analysis/mua/mua_spectra.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "analysis/mua/mua_histograms.h"
#include "analysis/mua/mua_matrices.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_spectrum.h"
#include "analysis/spt/spt_store.h"
#include "foundation/settings.h"
#include "foundation/threads.h"
#include "foundation/to_int.h"
#include "foundation/view_state.h"

namespace ovn {

namespace {

constexpr int F = kMUASpectrumFreqs;

// What one electrode's spectrum reads and writes. The SDF bins from..to - 1
// are copied into `sdf` (index 0 = bin from).
struct ElectrodeJob {
  bool active = false;  // enough spikes: compute; else the row is cleared
  bool slide = false;
  int32_t heldStart = 0, heldEnd = 0;
  float mean = 0;
  int32_t from = 0;
  std::vector<float> sdf;
  float re[F] = {}, im[F] = {}, amp[F + 1] = {};
};

struct SpectraJob {
  SpectrumGrid grid;
  int32_t start = 0, end = 0;
  int32_t E = 0;
  uint32_t generation = 0;
  float width = 0, dt = 0;
  bool coherence = false;
  std::vector<ElectrodeJob> el;
};

// The snapshot the running workers use; replaced only while none runs.
std::shared_ptr<SpectraJob> running;
// A drag over the full panel moved the zoom window past the spectra shown
// (CalcMUAPlotDataOfDragMove): the drag's end computes them.
bool leftToDragEnd = false;
std::function<void()> doneHook;

// The job of a frame's well over bins start .. end - 1; the sliding update
// from the held sums of `held` (the shared store) when prevEnd is not 0.
// Reads only the frame, its SDF slots and `held`.
std::shared_ptr<SpectraJob> MakeJobOf(const MUAWell& w, int32_t start, int32_t end, int32_t prevEnd,
                                      const MUAStore* held) {
  auto job = std::make_shared<SpectraJob>();
  const SpTAnalysisSettings& s = w.settings;
  MakeSpectrumGrid(s.SDFWidth, s.SDFDt, job->grid, F);
  const int32_t bins = std::clamp<int32_t>(*w.sdfBins, 0, kMUASDFMaxBins);
  start = std::clamp(start, 0, bins);
  end = std::clamp(end, start, bins);
  job->start = start;
  job->end = end;
  job->E = w.inUse;
  job->width = s.SDFWidth;
  job->dt = s.SDFDt;
  job->el.resize(job->E);
  const double duration = w.duration;
  // One decision for every electrode: a previous window was passed and the
  // move is small against the overlap; each electrode's held sums must then
  // belong to this SDF, grid and mean.
  const bool mayslide = prevEnd != 0 && held;
  for (int e = 0; e < job->E; ++e) {
    ElectrodeJob& j = job->el[e];
    const ElectrodeTrain tr = w.current[e];
    j.active = tr.n >= 5 && w.zoomLast[e] - w.zoomFirst[e] >= 5 && w.work;
    if (!j.active) continue;
    j.mean = duration > 0 ? static_cast<float>(tr.n / duration) : 0.0f;
    int32_t lo = start, hi = end;
    if (mayslide) {
      const MUAStore::HeldSums& h = held->SumsOf[e];
      j.slide = h.valid && h.generation == held->SDFGeneration && h.width == s.SDFWidth &&
                h.dt == s.SDFDt && h.mean == j.mean;
      if (j.slide) {
        const int32_t overlap = std::min(end, h.end) - std::max(start, h.start);
        j.slide =
            overlap > 100 &&
            static_cast<double>(std::abs(start - h.start) + std::abs(end - h.end)) / overlap < 0.6;
      }
      if (j.slide) {
        j.heldStart = h.start;
        j.heldEnd = h.end;
        std::copy_n(held->MUASpectraRe[e], F, j.re);
        std::copy_n(held->MUASpectraIm[e], F, j.im);
        lo = std::min(lo, h.start);
        hi = std::max(hi, h.end);
      }
    }
    j.from = lo;
    const float* sdf = w.Slot(MUASDF, e);
    j.sdf.assign(sdf + lo, sdf + hi);
  }
  return job;
}

// GUI thread: the job of the current well in the shared stores.
std::shared_ptr<SpectraJob> MakeJob(int32_t start, int32_t end, int32_t, int32_t prevEnd) {
  auto job = MakeJobOf(MUAWellOfStores(rec.CurrentWell), start, end, prevEnd, &mua);
  job->generation = mua.SDFGeneration;
  return job;
}

// The first part of the sums of electrodes e0 .. e1 - 1 of a job (touches
// only those electrodes' entries): a sliding electrode takes its own four
// runs of bins from its held sums; the electrodes summed afresh get cleared
// sums and are added to `fresh`, to be summed in one call that shares the
// table indices of each bin.
void BeginElectrodes(SpectraJob& job, int e0, int e1, std::vector<SpectrumTrain>& fresh) {
  const SpectrumGrid& g = job.grid;
  for (int e = e0; e < e1; ++e) {
    ElectrodeJob& j = job.el[e];
    if (!j.active) continue;
    const SpectrumTrain t{j.sdf.data() - j.from, j.mean, j.re, j.im};  // sdf indexed by bin
    if (!j.slide) {
      std::fill_n(j.re, F, 0.0f);
      std::fill_n(j.im, F, 0.0f);
      fresh.push_back(t);
      continue;
    }
    const int32_t ps = j.heldStart, pe = j.heldEnd, s = job.start, end = job.end;
    SpectrumSums(g, t.sdf, ps, s, j.mean, -1, true, j.re, j.im);
    SpectrumSums(g, t.sdf, s, ps, j.mean, +1, true, j.re, j.im);
    SpectrumSums(g, t.sdf, pe, end, j.mean, +1, true, j.re, j.im);
    SpectrumSums(g, t.sdf, end, pe, j.mean, -1, true, j.re, j.im);
  }
}

// The amplitudes and maximum of electrodes e0 .. e1 - 1 from their sums.
void FinishElectrodes(SpectraJob& job, int e0, int e1) {
  for (int e = e0; e < e1; ++e) {
    ElectrodeJob& j = job.el[e];
    if (!j.active) continue;
    float mx = 0;
    for (int i = 0; i < F; ++i) {
      j.amp[i] = SpectrumAmplitude(j.re[i], j.im[i]);
      mx = std::max(mx, j.amp[i]);
    }
    j.amp[F] = mx;
  }
}

// The sums and amplitudes of electrodes e0 .. e1 - 1 of a job; touches only
// those electrodes' entries.
void RunElectrodes(SpectraJob& job, int e0, int e1) {
  e0 = std::max(e0, 0);
  e1 = std::min(e1, static_cast<int>(job.el.size()));
  if (e1 <= e0) return;
  std::vector<SpectrumTrain> fresh;
  BeginElectrodes(job, e0, e1, fresh);
  SpectrumSumsOfTrains(job.grid, fresh.data(), static_cast<int>(fresh.size()), job.start, job.end,
                       +1, true);
  FinishElectrodes(job, e0, e1);
}

// Whether two jobs sum the same bins on the same grid (their fresh trains
// may then share one table sum).
bool WindowsAgree(const SpectraJob& a, const SpectraJob& b) {
  const SpectrumGrid &g = a.grid, &h = b.grid;
  return a.start == b.start && a.end == b.end && g.count == h.count && g.maxFreq == h.maxFreq &&
         g.minFreq == h.minFreq && g.freqStep == h.freqStep &&
         std::equal(g.steps, g.steps + g.count, h.steps);
}

// Electrodes of worker k of `count`: floor(k E / count) .. floor((k + 1) E /
// count) - 1.
int SliceBound(int32_t k, int32_t count, int32_t E) {
  return static_cast<int>(static_cast<int64_t>(k) * E / count);
}

// GUI thread: the frequency grid of a job into the store.
void StoreGrid(const SpectraJob& job) {
  mua.SpectrumMaxFreq = job.grid.maxFreq;
  mua.SpectrumMinFreq = job.grid.minFreq;
  mua.SpectrumFreqStep = job.grid.freqStep;
}

// GUI thread: the rows of a finished job into the store, with the grid they
// are on.
bool Commit(const SpectraJob& job) {
  StoreGrid(job);
  bool slid = false;
  for (int e = 0; e < job.E; ++e) {
    const ElectrodeJob& j = job.el[e];
    std::copy_n(j.amp, F + 1, mua.MUASpectra[e]);
    std::copy_n(j.re, F, mua.MUASpectraRe[e]);
    std::copy_n(j.im, F, mua.MUASpectraIm[e]);
    mua.SumsOf[e] = {j.active, job.start, job.end, job.generation, job.width, job.dt, j.mean};
    slid |= j.slide;
  }
  return slid;
}

void OnSDFThreadDone(TCalcThread1*) {
  if (--workers.RunningWorkers > 0) return;
  std::shared_ptr<SpectraJob> job = std::move(running);
  running.reset();
  if (!job) return;
  Commit(*job);
  if (job->coherence) CalcMUASpectrumCorrelation(job->start, job->end);
  if (doneHook) doneHook();
}

bool Shown(int16_t code) {
  return PlotCodeShown(3, code, mua.PlotBox2Visible ? (1u << 2) : 0u);
}

}  // namespace

int32_t MUASDFBinOfTime(double t) {
  const double b = std::floor(t * 1000 / SpTSettingsInRange(cfg).SDFDt + 0.1);
  return ClampToInt32(b, -1, kMUASDFMaxBins + 1, -1);
}

void CalcMUASpectra(int32_t start, int32_t end, int32_t prevStart, int32_t prevEnd, bool& sliding) {
  std::shared_ptr<SpectraJob> job = MakeJob(start, end, prevStart, prevEnd);
  RunElectrodes(*job, 0, job->E);
  sliding = Commit(*job);
}

void CalcMUASpectraRange(int32_t, int32_t firstElectrode, int32_t lastElectrode, int32_t, int32_t,
                         int32_t, int32_t) {
  SpectraJob* job = running.get();
  if (!job || lastElectrode < firstElectrode) return;
  RunElectrodes(*job, firstElectrode, lastElectrode + 1);
}

struct MUAWellSpectra {
  std::shared_ptr<SpectraJob> job;
};

std::shared_ptr<MUAWellSpectra> PrepareMUAWellSpectra(const MUAWell& w, int32_t start,
                                                      int32_t end) {
  auto out = std::make_shared<MUAWellSpectra>();
  out->job = MakeJobOf(w, start, end, 0, nullptr);
  return out;
}

void SumMUAWellSpectra(const std::vector<MUAWellSpectra*>& wells) {
  std::vector<char> done(wells.size(), 0);
  std::vector<SpectrumTrain> fresh;
  for (size_t a = 0; a < wells.size(); ++a) {
    if (done[a] || !wells[a]) continue;
    SpectraJob& first = *wells[a]->job;
    fresh.clear();
    for (size_t b = a; b < wells.size(); ++b) {
      if (done[b] || !wells[b] || !WindowsAgree(first, *wells[b]->job)) continue;
      done[b] = 1;
      SpectraJob& job = *wells[b]->job;
      BeginElectrodes(job, 0, static_cast<int>(job.el.size()), fresh);
    }
    SpectrumSumsOfTrains(first.grid, fresh.data(), static_cast<int>(fresh.size()), first.start,
                         first.end, +1, true);
  }
  for (MUAWellSpectra* s : wells) {
    if (!s) continue;
    SpectraJob& job = *s->job;
    FinishElectrodes(job, 0, static_cast<int>(job.el.size()));
    for (ElectrodeJob& j : job.el) std::vector<float>().swap(j.sdf);
  }
}

std::shared_ptr<MUAWellSpectra> CalcMUAWellSpectra(const MUAWell& w, int32_t start, int32_t end) {
  std::shared_ptr<MUAWellSpectra> out = PrepareMUAWellSpectra(w, start, end);
  SumMUAWellSpectra({out.get()});
  return out;
}

void CommitMUAWellSpectra(MUAWellSpectra& s, uint32_t generation, bool coherence) {
  SpectraJob& job = *s.job;
  job.generation = generation;
  Commit(job);
  if (coherence) CalcMUASpectrumCorrelation(job.start, job.end);
}

bool StartMUASpectraWorkers(int32_t count, int32_t start, int32_t end, int32_t prevStart,
                            int32_t prevEnd, bool coherence) {
  if (workers.RunningWorkers > 0 || !workers.Dispatcher || running) return false;
  count = std::clamp(count, 1, kMaxWorkers);
  running = MakeJob(start, end, prevStart, prevEnd);
  running->coherence = coherence;
  const SpectraJob& job = *running;
  // The grid is the same for every worker: set once, before they start.
  // Until they are done the amplitudes of their electrodes are 0: a box
  // painted meanwhile shows no spectrum of another well or window.
  StoreGrid(job);
  for (int e = 0; e < job.E; ++e) std::fill_n(mua.MUASpectra[e], F + 1, 0.0f);
  workers.WorkerCount = count;
  workers.RunningWorkers = 0;
  cfg.ThreadedSDFBusy = 1;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t first = SliceBound(k, count, job.E);
    const int32_t last = SliceBound(k + 1, count, job.E) - 1;
    ++workers.RunningWorkers;
    TCalcThread1::Create(k, first, last, job.start, job.end, prevStart, prevEnd,
                         CalcMUASpectraRange, OnSDFThreadDone);
  }
  return true;
}

void SetMUASpectraDoneHook(std::function<void()> hook) {
  doneHook = std::move(hook);
}

void CalcMUAPlotData(int stage) {
  WaitForWorkers();
  CalcMUAPlotDataBesideWorkers(stage, true);
}

namespace {

struct WindowBins {
  int32_t start, end, prevStart, prevEnd;
};

WindowBins ZoomWindowBins() {
  return {MUASDFBinOfTime(view.ZoomFirstTime), MUASDFBinOfTime(view.ZoomLastTime),
          MUASDFBinOfTime(view.PrevZoomFirstTime),
          std::max(MUASDFBinOfTime(view.PrevZoomLastTime), 0)};
}

// Codes 207 (on workers when the work is large) and 221 of the window `b`.
void CalcSpectraPlotData(const WindowBins& b) {
  leftToDragEnd = false;
  const auto [start, end, prevStart, prevEnd] = b;
  const int32_t E = MUAElectrodesInUse();
  bool onGui = false, threaded = false;
  bool sliding = false;
  if (Shown(kPlotSDFSpectrum) && !(cfg.ThreadedSDFBusy == 1 && workers.RunningWorkers >= 1)) {
    const int64_t bins = std::max(0, std::min(end, spt.SDFBinCount) - std::max(start, 0));
    const int64_t x = bins * E;
    if (x < 150'001 || !workers.Dispatcher) {
      cfg.ThreadedSDFBusy = 0;
      CalcMUASpectra(start, end, prevStart, prevEnd, sliding);
      onGui = true;
    } else {
      const int32_t W =
          BoundWorkerCount(static_cast<int32_t>(std::min<int64_t>(x / 100'000 + 1, 1'000)), 1.5);
      threaded =
          StartMUASpectraWorkers(W, start, end, prevStart, prevEnd, Shown(kPlotMUACoherence));
    }
  }
  if (Shown(kPlotMUACoherence) && !threaded) {
    if (!onGui) CalcMUASpectra(start, end, prevStart, prevEnd, sliding);
    CalcMUASpectrumCorrelation(start, end);
  }
}

// The codes after the spectra: 204, 222, 223, 218, 219 and 220.
void CalcOtherPlotData(int stage, const WindowBins& b) {
  const bool sdfStage = stage == 0 || stage == 2;
  const bool burstStage = stage == 0 || stage == 1;
  CalcMUAHistogramPlotData(stage);
  if (sdfStage && Shown(kPlotMUACorrelation)) CalcMUASDFCorrelation(b.start, b.end);
  if (burstStage && Shown(kPlotMUABurstLatency)) CalcMUABurstLatency();
}

}  // namespace

void CalcMUAPlotDataBesideWorkers(int stage, bool spectra) {
  const WindowBins b = ZoomWindowBins();
  if (spectra && (stage == 0 || stage == 2)) CalcSpectraPlotData(b);
  CalcOtherPlotData(stage, b);
}

void CalcMUAPlotDataOfDragMove() {
  if (Shown(kPlotSDFSpectrum) || Shown(kPlotMUACoherence)) leftToDragEnd = true;
  CalcOtherPlotData(0, ZoomWindowBins());
}

bool MUASpectraLeftToDragEnd() {
  return leftToDragEnd;
}

bool CalcMUASpectraLeftByDrag() {
  if (!leftToDragEnd) return false;
  WaitForWorkers();
  CalcSpectraPlotData(ZoomWindowBins());
  return true;
}

bool MUAMatrixShown(int16_t code) {
  return Shown(code);
}

void CalcMUAHistogramPlotData(int stage) {
  const bool burstStage = stage == 0 || stage == 1;
  const SpTAnalysisSettings s = SpTSettingsInRange(cfg);
  if (burstStage && Shown(kPlotISIHist))
    CalcMUAISIHist(s.MaxISIH, static_cast<float>(s.BinISIH * 0.001));
  if (burstStage && Shown(kPlotSymbolHist)) CalcMUASymbolEntropy(s.SymbolSize);
  if (burstStage && Shown(kPlotJointSymbolHist)) CalcMUAJointSymbolHist(s.SymbolSize);
  if (burstStage && Shown(kPlotReturnMapDensity))
    CalcMUAJointISIHist(s.MaxISIH, static_cast<float>(s.BinISIH * 0.001), 1);
}

}  // namespace ovn

#include "panels/corrections.h"

#include <algorithm>
#include <cmath>

#include "analysis/common/diagnosis_lines.h"
#include "analysis/iv/iv_count.h"
#include "analysis/iv/iv_diagnosis.h"
#include "analysis/iv/iv_passive.h"
#include "analysis/iv/iv_setup.h"
#include "analysis/iv/iv_store.h"
#include "analysis/iv/iv_tau.h"
#include "analysis/mepsc/mepsc_fit.h"
#include "analysis/mepsc/mepsc_params.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/vc/vc_chain.h"
#include "analysis/vc/vc_diagnosis.h"
#include "analysis/vc/vc_leak.h"
#include "analysis/vc/vc_peaks.h"
#include "analysis/vc/vc_store.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/task.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "panels/zoom_panel.h"
#include "panels/zoom_vc.h"

namespace ovn {

CorrectionDrag correctionDrag;

namespace {

constexpr int16_t kIVPeakCodes[] = {1, 2, 3, 4, 7, 8};
constexpr int16_t kIVSteadyCodes[] = {1, 2, 3, 4};
constexpr int16_t kIVAdpCodes[] = {3, 4, 7};
constexpr int16_t kIVBaselineCodes[] = {1, 2, 3, 4, 8};
// Every mEPSC drag refits the event (decay and rise taus, 105-107); the
// histograms (110 intervals, 111 amplitudes, 112 areas) and their status
// lines read the event's values too.
constexpr int16_t kMepscOnsetCodes[] = {102, 103, 105, 106, 107, 108, 109, 111, 112};
constexpr int16_t kMepscPeakCodes[] = {101, 102, 103, 105, 106, 107, 110, 111};
constexpr int16_t kMepscEndCodes[] = {104, 105, 106, 107, 108, 109, 112};
constexpr int16_t kVCStepCodes[] = {301, 302, 303, 304, 305, 306};
constexpr int16_t kVCLeakCodes[] = {303};

// The values of the events that a box of mEPSC plot `code` draws as dots
// over time (null for the histograms).
const float* MepscDotValues(int16_t code) {
  switch (code) {
    case 101:
      return ev.MepscIEI;
    case 102:
      return ev.MepscAmp;
    case 103:
      return ev.MepscRiseTime;
    case 104:
      return ev.MepscFallTime;
    case kPlotMepscDecayTau:
      return ev.MepscMonoTau;
    case kPlotMepscBiexpRiseTau:
      return ev.MepscBiRiseTau;
    case kPlotMepscBiexpDecayTau:
      return ev.MepscBiDecayTau;
    case 108:
      return ev.MepscArea;
    case 109:
      return ev.MepscNormArea;
    default:
      return nullptr;
  }
}

// Repaints the visible boxes whose plot depends on drag `kind`. With an
// mEPSC event `e`, a box whose y range no longer holds the event's new value
// scales to its events again, so that the dragged dot stays on the plot; a
// range that still holds it stays as it is (a Y drag may have set it).
void RepaintDependentBoxes(PanelHost& host, Task task, int kind, int32_t e = -1) {
  const std::span<const int16_t> codes = CorrectionRepaintCodes(TaskNumber(task), kind);
  for (int box = 1; box <= 4; ++box) {
    if (box > 1 && !host.PlotBoxVisible(box)) continue;
    const int16_t code = PlotCode(TaskNumber(task), box);
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) continue;
    if (const float* values = e >= 0 ? MepscDotValues(code) : nullptr) {
      PanelCoords& p = Panel(box);
      const float v = values[e];
      if (v != 0 && std::isfinite(v) &&
          (v > std::max(p.YMin, p.YMax) || v < std::min(p.YMin, p.YMax)))
        p.Autoscale = 1;
    }
    host.RepaintPlotBox(box);
  }
}

int SweepLimit() {
  return std::clamp(rec.EpisodeCount, 0, kMaxEpisodes);
}

// ---- mEPSC ------------------------------------------------------------------------

int32_t EventCount() {
  return std::clamp<int32_t>(mepsc.MepscEventCount, 0, kEventCapacity);
}

int32_t LogCount() {
  return std::clamp<int32_t>(ev.EventCorrCount, 0, kCorrLogCapacity);
}

// Recomputes one result of event e and shows it as the result's median.
void Recalc(PanelHost& host, int32_t e, void (*calc)(int32_t e), int stat, const float* values) {
  calc(e);
  host.SetMepscMedian(stat, values[e]);
}

void FitMedians(PanelHost& host, int32_t e) {
  if (cfg.MFitExpCount == 1) {
    host.SetMepscMedian(kStatMonoTau, ev.MepscMonoTau[e]);
  } else if (cfg.MFitExpCount == 2) {
    host.SetMepscMedian(kStatBiRiseTau, ev.MepscBiRiseTau[e]);
    host.SetMepscMedian(kStatBiDecayTau, ev.MepscBiDecayTau[e]);
  }
}

// Level held on the peak's side of the baseline: inward events (downward)
// keep onset and end at or above the peak, outward ones at or below.
float BaselineSide(double y, float peakLevel) {
  return static_cast<float>(cfg.MOutwardCurr ? std::min<double>(y, peakLevel)
                                             : std::max<double>(y, peakLevel));
}
float PeakSide(double y, float refLevel) {
  return static_cast<float>(cfg.MOutwardCurr ? std::max<double>(y, refLevel)
                                             : std::min<double>(y, refLevel));
}

}  // namespace

std::span<const int16_t> CorrectionRepaintCodes(int task, int kind) {
  // The I-V kinds 1 peak, 2 steady state, 3 ADP, 4 baseline; the mEPSC kinds
  // 1 onset, 2 peak, 3 end.
  static const std::span<const int16_t> kIV[] = {kIVPeakCodes, kIVSteadyCodes, kIVAdpCodes,
                                                 kIVBaselineCodes};
  static const std::span<const int16_t> kMepsc[] = {kMepscOnsetCodes, kMepscPeakCodes,
                                                    kMepscEndCodes};
  const Task t = TaskFromNumber(task);
  if (t == Task::IV && kind >= 1 && kind <= 4) return kIV[kind - 1];
  if (t == Task::MEPSC && kind >= 1 && kind <= 3) return kMepsc[kind - 1];
  if (t == Task::VC) {
    if (kind >= kDragVCPeak && kind <= kDragVCBaseline) return kVCStepCodes;
    if (kind == kDragVCLeakBaseline || kind == kDragVCLeakEnd) return kVCLeakCodes;
  }
  return {};
}

// ---- I-V --------------------------------------------------------------------------

namespace {

// The sweep's values as the passive analysis writes them: computed in
// double, stored as float.
float Resistance(float v, float vrest, float istep) {
  return static_cast<float>(1000.0 * (static_cast<double>(v) - vrest) / istep);
}
float Relative(float value, float vrest, float vmMax) {
  return static_cast<float>(100.0 * value / (static_cast<double>(vrest) - vmMax));
}

}  // namespace

void MoveIVMarker(PanelHost& host, int kind, double x, double y) {
  const int s = view.SelectedSweep;
  const double dt = rec.SampleInterval;
  if (s < 1 || s > SweepLimit() || !(dt > 0) || kind < 1 || kind > 4) return;
  // The marker's time stays inside the sweep.
  const IVSweepWindow w = IVZoomSweepWindow();
  x = std::clamp(x, 0.0, std::max<double>(w.count - 1, 0));
  uint8_t* flags[] = {nullptr, iv.IVCorrVmmax, iv.IVCorrVmend, iv.IVCorrVmADPmax, iv.IVCorrVrest};
  if (!flags[kind][s]) {
    flags[kind][s] = 1;
    ++iv.IVCorrTotal;
    host.ShowCorrCount(iv.IVCorrTotal);
  }
  const float istep = iv.IVIstep[s];
  // A step counts for resistance from IVResistLimit on, as in the passive
  // analysis a reopen runs: a step of exactly the limit keeps its
  // resistance, and a step of no current has none whatever the limit.
  const float limit = cfg.IVResistLimit;
  const bool counts = std::fabs(istep) >= limit && istep != 0;
  // Each case first re-runs, in this order, what depends on the dragged
  // value; then the fits that read a value the drag changed and that would
  // otherwise keep the old one (the V-I lines behind Rmaxv0 and Rendv0 that
  // box 1 draws, the relative values of the other marker, the resting
  // potential), so that what a Send writes is what the corrected sweep gives.
  switch (kind) {
    case 1: {
      iv.IVVmMaxT[s] = static_cast<float>(x * dt);
      iv.IVVmMax[s] = static_cast<float>(y);
      iv.IVRmax[s] = counts ? Resistance(iv.IVVmMax[s], iv.IVVrest[s], istep) : 0;
      CalcIVResistance(iv.IVRmax, kIVFitRmax);
      iv.IVVsag[s] = static_cast<float>(static_cast<double>(iv.IVVmEnd[s]) - iv.IVVmMax[s]);
      const double depth = static_cast<double>(iv.IVVrest[s]) - iv.IVVmMax[s];
      iv.IVVsagRel[s] = std::fabs(depth) > 1 && std::fabs(istep) >= limit
                            ? Relative(iv.IVVsag[s], iv.IVVrest[s], iv.IVVmMax[s])
                            : 0;
      FitIVSag(iv.IVVsag, kIVFitVsag);
      FitIVRelSag(iv.IVVsagRel, kIVFitVsagRel);
      const int spiking = std::min(iv.IVFirstSpikingSweep, SweepLimit());
      int fitted = 0;
      for (int k = 1; k <= spiking; ++k)
        if (iv.IVTauOn[k] != 0) ++fitted;
      FitIVTauOn(fitted > iv.IVFirstSpikingSweep / 3 ? s : 0);
      FitTauVsCurrent(iv.IVTauOn, kIVFitTauOn);
      FitCapVsCurrent(iv.IVCapac, kIVFitCapac);
      // The V-I line of the extremes, and the ADP relative to the new
      // deflection as the rebound analysis gives it.
      FitIVLine(iv.IVVmMax, kIVFitVmMax);
      iv.IVAdpRel[s] = iv.IVVmAdpMax[s] != 0 && iv.IVVmMax[s] != 0 && std::fabs(depth) > 2 &&
                               std::fabs(istep) >= limit
                           ? Relative(iv.IVAdp[s], iv.IVVrest[s], iv.IVVmMax[s])
                           : 0;
      FitIVRelSag(iv.IVAdpRel, kIVFitAdpRel);
      break;
    }
    case 2:
      iv.IVVmEnd[s] = static_cast<float>(y);
      iv.IVRend[s] = counts ? Resistance(iv.IVVmEnd[s], iv.IVVrest[s], istep) : 0;
      CalcIVResistance(iv.IVRend, kIVFitRend);
      iv.IVVsag[s] = static_cast<float>(static_cast<double>(iv.IVVmEnd[s]) - iv.IVVmMax[s]);
      if (iv.IVVmMax[s] != iv.IVVrest[s])
        iv.IVVsagRel[s] = Relative(iv.IVVsag[s], iv.IVVrest[s], iv.IVVmMax[s]);
      FitIVSag(iv.IVVsag, kIVFitVsag);
      FitIVRelSag(iv.IVVsagRel, kIVFitVsagRel);
      // The V-I line of the steady potentials.
      FitIVLine(iv.IVVmEnd, kIVFitVmEnd);
      break;
    case 3:
      iv.IVAdpT[s] = static_cast<float>(x * dt);
      iv.IVVmAdpMax[s] = static_cast<float>(y);
      iv.IVAdp[s] = static_cast<float>(static_cast<double>(iv.IVVmAdpMax[s]) - iv.IVVrest[s]);
      if (iv.IVVmMax[s] != iv.IVVrest[s])
        iv.IVAdpRel[s] = Relative(iv.IVAdp[s], iv.IVVrest[s], iv.IVVmMax[s]);
      FitIVSag(iv.IVAdp, kIVFitAdp);
      FitIVRelSag(iv.IVAdpRel, kIVFitAdpRel);
      FitIVTauOff(s);
      FitTauVsCurrent(iv.IVTauOff, kIVFitTauOff);
      break;
    case 4: {
      iv.IVVrest[s] = static_cast<float>(y);
      if (iv.IVVmAdpMax[s] != 0)
        iv.IVAdp[s] = static_cast<float>(static_cast<double>(iv.IVVmAdpMax[s]) - iv.IVVrest[s]);
      if (iv.IVVmMax[s] != iv.IVVrest[s])
        iv.IVAdpRel[s] = Relative(iv.IVAdp[s], iv.IVVrest[s], iv.IVVmMax[s]);
      if (counts) {
        iv.IVRmax[s] = Resistance(iv.IVVmMax[s], iv.IVVrest[s], istep);
        // A peak on the baseline gives no resistance and so no capacitance;
        // a capacitance removed in its plot box stays removed (the Send
        // would otherwise write it back as a correction).
        iv.IVCapac[s] =
            iv.IVRmax[s] != 0 && !iv.IVCorrCapac[s]
                ? static_cast<float>(static_cast<double>(iv.IVTauOn[s]) * 1000 / iv.IVRmax[s])
                : 0;
        iv.IVRend[s] = Resistance(iv.IVVmEnd[s], iv.IVVrest[s], istep);
      } else {
        iv.IVRmax[s] = 0;
        iv.IVRend[s] = 0;
      }
      CalcIVResistance(iv.IVRmax, kIVFitRmax);
      CalcIVResistance(iv.IVRend, kIVFitRend);
      FitIVSag(iv.IVAdp, kIVFitAdp);
      FitIVRelSag(iv.IVAdpRel, kIVFitAdpRel);
      FitCapVsCurrent(iv.IVCapac, kIVFitCapac);
      // The sag relative to the new deflection, and the resting potential
      // over the negative steps.
      const double depth = static_cast<double>(iv.IVVrest[s]) - iv.IVVmMax[s];
      iv.IVVsagRel[s] = std::fabs(depth) > 1 && std::fabs(istep) >= limit
                            ? Relative(iv.IVVsag[s], iv.IVVrest[s], iv.IVVmMax[s])
                            : 0;
      FitIVRelSag(iv.IVVsagRel, kIVFitVsagRel);
      CalcIVVrestMean();
      break;
    }
    default:
      break;
  }
  RepaintDependentBoxes(host, Task::IV, kind);
}

void EndIVMarkerDrag(PanelHost& host, int kind) {
  if (kind < 1 || kind > 4) return;
  // The moves refitted what the corrected sweep feeds; the release writes
  // the diagnosis once.
  host.EnableCorrReset();
  host.SetEvaluationText(EvaluationText(MakeIVDiagnosis()));
}

// ---- mEPSC ------------------------------------------------------------------------

int32_t FindCorrLogEntry(int32_t e) {
  if (e < 0 || e >= EventCount()) return -1;
  for (int32_t k = LogCount() - 1; k >= 0; --k)
    if (ev.EventCorrPeakPos[k] == ev.EventPeakPos[e] && ev.EventCorrPeakLevel[k] != 0 &&
        ev.EventCorrEndLevel[k] != 0)
      return k;
  return -1;
}

CorrectionResult GrabMepscEvent(int32_t e) {
  correctionDrag.LogEntry = -1;
  if (e < 0 || e >= EventCount()) return CorrectionResult::Refused;
  if (ev.MepscEventFlags[e]) correctionDrag.LogEntry = FindCorrLogEntry(e);
  if (correctionDrag.LogEntry < 0 && LogCount() >= kCorrLogCapacity)
    return CorrectionResult::LogFull;
  return CorrectionResult::Done;
}

void MoveMepscMarker(PanelHost& host, int kind, double x, double y) {
  const int32_t e = panels.CurrentEvent;
  const int32_t count = EventCount();
  const double dt = rec.SampleInterval;
  if (e < 0 || e >= count || kind < 1 || kind > 3 || !(dt > 0) || rec.TraceLength < 1) return;
  // The first move of a drag that has no log entry yet appends one.
  int32_t& k = correctionDrag.LogEntry;
  if (k < 0) {
    if (!AppendMepscCorrection(MepscEventAt(e))) return;
    k = ev.EventCorrCount - 1;
    host.ShowCorrCount(ev.EventCorrCount);
  }
  ev.MepscEventFlags[e] = 1;
  // The marker's position stays a sample of the trace.
  x = std::clamp(x, 0.0, static_cast<double>(rec.TraceLength - 1));
  auto sample = [](double v) { return static_cast<int32_t>(std::floor(v + 0.5)); };
  switch (kind) {
    case 1:
      ev.EventRefPos[e] = std::min(sample(x), ev.EventPeakPos[e]);
      ev.EventRefLevel[e] = BaselineSide(y, ev.EventPeakLevel[e]);
      ev.EventEndLevel[e] = ev.EventRefLevel[e];
      Recalc(host, e, CalcMepscAmpOne, kStatAmp, ev.MepscAmp);
      Recalc(host, e, CalcMepscRiseOne, kStatRise, ev.MepscRiseTime);
      Recalc(host, e, CalcMepscAreaOne, kStatArea, ev.MepscArea);
      break;
    case 2: {
      int32_t pos = std::max(sample(x), ev.EventRefPos[e]);
      // Strictly between the neighbouring peaks, so the events keep their order.
      const int64_t before = e > 0 ? int64_t{ev.EventPeakPos[e - 1]} + 1 : INT64_MIN;
      const int64_t after = e < count - 1 ? int64_t{ev.EventPeakPos[e + 1]} - 1 : INT64_MAX;
      if (before <= after)
        pos = static_cast<int32_t>(std::clamp<int64_t>(pos, before, after));
      else
        pos = ev.EventPeakPos[e];
      ev.EventPeakPos[e] = pos;
      ev.EventPeakLevel[e] = PeakSide(y, ev.EventRefLevel[e]);
      Recalc(host, e, CalcMepscIEIOne, kStatIEI, ev.MepscIEI);
      Recalc(host, e, CalcMepscAmpOne, kStatAmp, ev.MepscAmp);
      Recalc(host, e, CalcMepscRiseOne, kStatRise, ev.MepscRiseTime);
      break;
    }
    case 3:
      ev.EventEndPos[e] = std::max(sample(x), ev.EventPeakPos[e]);
      ev.EventEndLevel[e] = BaselineSide(y, ev.EventPeakLevel[e]);
      ev.EventRefLevel[e] = ev.EventEndLevel[e];
      ev.MepscFallTime[e] =
          static_cast<float>((ev.EventEndPos[e] - ev.EventPeakPos[e]) * 1000 * dt);
      host.SetMepscMedian(kStatFall, ev.MepscFallTime[e]);
      Recalc(host, e, CalcMepscAreaOne, kStatArea, ev.MepscArea);
      break;
    default:
      break;
  }
  // Every marker moves the fit window: the event is fitted again.
  RefitMepscEvent(e);
  if (kind == 3) host.SetMepscMedian(kStatMonoTau, ev.MepscMonoTau[e]);
  FitMedians(host, e);
  SetMepscCorrection(k, MepscEventAt(e));
  RepaintDependentBoxes(host, Task::MEPSC, kind, e);
}

// ---- voltage clamp ---------------------------------------------------------------

void MoveVCMarker(PanelHost& host, int kind, double x, double y) {
  const int s = view.SelectedVCSweep;
  const double dt = rec.SampleInterval;
  if (s < 1 || s > VCStepCount() || !(dt > 0) || kind < kDragVCPeak || kind > kDragVCLeakEnd)
    return;
  const bool leakPulse = kind == kDragVCLeakBaseline || kind == kDragVCLeakEnd;
  if (leakPulse && s > VCLeakCount()) return;
  // The marker's time stays inside the step.
  const VCStepWindow w = VCZoomStepWindow();
  x = std::clamp(x, 0.0, std::max<double>(w.count - 1, 0));
  const bool lsub = cfg.LeakSub;
  uint8_t* flags = nullptr;
  switch (kind) {
    case kDragVCPeak:
      flags = lsub ? vc.VCCorrImmaxLsub : vc.VCCorrImmax;
      break;
    case kDragVCEnd:
      flags = lsub ? vc.VCCorrImendLsub : vc.VCCorrImend;
      break;
    case kDragVCBaseline:
      flags = lsub ? vc.VCCorrIholdLsub : vc.VCCorrIhold;
      break;
    case kDragVCLeakBaseline:
      flags = vc.VCCorrIleakhold;
      break;
    default:
      flags = vc.VCCorrIleak;
      break;
  }
  if (!flags[s]) {
    flags[s] = 1;
    host.ShowCorrCount(host.AddVCCorrection());
  }
  const float v = static_cast<float>(y);
  float* imax = lsub ? vc.VCImaxLsub : vc.VCImax;
  float* iend = lsub ? vc.VCIendLsub : vc.VCIend;
  float* ihold = lsub ? vc.VCIholdLsub : vc.VCIhold;
  float* ampMax = lsub ? vc.VCIampmaxLsub : vc.VCIampmax;
  float* ampEnd = lsub ? vc.VCIampendLsub : vc.VCIampend;
  switch (kind) {
    case kDragVCPeak:
      // The amplitude first: the time to peak is 0 for a step whose
      // amplitude is too small, so it must see the new one.
      (lsub ? vc.VCImaxTLsub : vc.VCImaxT)[s] = static_cast<float>(x * dt);
      imax[s] = v;
      ampMax[s] = v - ihold[s];
      CalcVCTimeToPeak(s);
      CalcVCHalfActTime(s);
      break;
    case kDragVCEnd:
      iend[s] = v;
      ampEnd[s] = v - ihold[s];
      break;
    case kDragVCBaseline:
      // The new amplitude decides, as in a new analysis, whether the step
      // has a time to peak at all.
      ihold[s] = v;
      ampMax[s] = imax[s] - v;
      ampEnd[s] = iend[s] - v;
      CalcVCTimeToPeak(s);
      CalcVCHalfActTime(s);
      break;
    default: {
      (kind == kDragVCLeakBaseline ? vc.VCIleakHold : vc.VCIleak)[s] = v;
      // The pulse's resistance and zero-current potential as the analysis
      // computes them, then the selection and its means.
      RecalcVCLeakStep(s);
      host.SetEditText("ed_leakresist", OneDecimalText(vc.VCLeakRMean));
      break;
    }
  }
  RepaintDependentBoxes(host, Task::VC, kind);
}

void EndVCMarkerDrag(PanelHost& host, int kind) {
  if (kind < kDragVCPeak || kind > kDragVCLeakEnd) return;
  // The moves re-ran what depends on the dragged value; the release writes
  // the diagnosis once.
  host.EnableCorrReset();
  std::string text;
  MakeVCDiagnosis(text);
  host.SetEvaluationText(EvaluationText(text));
}

void PlaceCorrLogEntry(int32_t j) {
  const int32_t n = LogCount();
  if (j < 0 || j >= n) return;
  const int32_t own = ev.EventCorrPeakPos[j];
  int32_t target = n - 1;  // index among the entries without j
  for (int32_t i = 0, idx = 0; i < n; ++i) {
    if (i == j) continue;
    if (ev.EventCorrPeakPos[i] >= own) {
      target = idx;
      break;
    }
    ++idx;
  }
  if (target == j) return;
  auto move = [&](auto* a) {
    if (target < j)
      std::rotate(a + target, a + j, a + j + 1);
    else
      std::rotate(a + j, a + j + 1, a + target + 1);
  };
  move(ev.EventCorrPeakPos);
  move(ev.EventCorrRefPos);
  move(ev.EventCorrEndPos);
  move(ev.EventCorrPeakLevel);
  move(ev.EventCorrRefLevel);
  move(ev.EventCorrEndLevel);
}

namespace {

// The end of a drag of `kind`: the dragged entry goes to its place in peak
// order; so does the newest entry (an event inserted or deleted from the
// popup waits for this). True for an event point (Reset then applies).
bool FileMepscDrag(int kind) {
  const int32_t k = correctionDrag.LogEntry;
  correctionDrag.LogEntry = -1;
  if (kind >= kDragFirstCursor) return false;
  const int32_t n = LogCount();
  if (kind >= 1 && kind <= 3 && k >= 0 && k < n - 1) PlaceCorrLogEntry(k);
  if (n > 1) PlaceCorrLogEntry(n - 1);
  return kind >= 1 && kind <= 3;
}

}  // namespace

void EndMepscDrag(PanelHost& host, int kind) {
  if (FileMepscDrag(kind)) host.EnableCorrReset();
}

bool EndMepscPointDragForRun() {
  if (!panels.Dragging || panels.DragKind < 1 || panels.DragKind > 3) return false;
  const bool filed = FileMepscDrag(panels.DragKind);
  panels.Dragging = 0;
  panels.DragKind = kDragNone;
  Panel(kZoomPanel).CopyOnly = 0;
  return filed;
}

}  // namespace ovn

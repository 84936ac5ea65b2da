#include "results/task_sends.h"

#include <algorithm>

#include "analysis/mea/mea_chain.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_detect.h"
#include "analysis/mepsc/mepsc_diagnosis.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_histograms.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_diagnosis.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "analysis/vc/vc_peaks.h"
#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "readers/open/open_recording.h"
#include "results/results_host.h"
#include "results/statistics.h"
#include "results/task_tables.h"
#include "results/vc_tables.h"

namespace ovn {

namespace {

RowResult Result(bool written, int saveRes) {
  // A table file that cannot be written ends the Send; a workbook that
  // cannot start leaves the next row to try again.
  if (written) return RowResult::Written;
  return saveRes == 0 ? RowResult::Skipped : RowResult::Stop;
}

// A target whose selection is the zoom window view.*kFirst .. view.*kLast; the
// whole recording is 0 .. kEnd().
template <typename T, T ViewState::*kFirst, T ViewState::*kLast, T (*kEnd)()>
class ZoomWindowTarget : public SendTarget {
 public:
  bool Partial() const override { return view.*kFirst > 0 || view.*kLast < kEnd(); }
  bool Whole() const override { return view.*kFirst == 0 && view.*kLast == kEnd(); }
  void SaveSelection() override {
    first_ = view.*kFirst;
    last_ = view.*kLast;
  }
  void RestoreSelection() override {
    view.*kFirst = first_;
    view.*kLast = last_;
  }
  void SelectFull() override {
    view.*kFirst = 0;
    view.*kLast = kEnd();
  }

 private:
  T first_ = 0, last_ = 0;
};

int32_t LastSample() {
  return rec.TraceLength - 1;
}
float RecordingEnd() {
  return rec.RecordingDuration;
}

// "3000.85 - 4000.00 s".
std::string SpanText(double from, double to) {
  return FormatFixed(from, 0, 2) + " - " + FormatFixed(to, 0, 2) + " s";
}
std::string TimeWindowText() {
  return SpanText(view.ZoomFirstTime, view.ZoomLastTime);
}

// Whether the time window begins before `coveredTo`, the end of the spikes
// analysed (0: they cover the whole recording).
bool TimeWindowCovered(double coveredTo) {
  return !(coveredTo > 0) || view.ZoomFirstTime < coveredTo;
}

using SampleWindowTarget =
    ZoomWindowTarget<int32_t, &ViewState::ZoomFirstSample, &ViewState::ZoomLastSample, LastSample>;
using TimeWindowTarget =
    ZoomWindowTarget<float, &ViewState::ZoomFirstTime, &ViewState::ZoomLastTime, RecordingEnd>;

// ---- mEPSC: events of the zoom window in samples -------------------------------------

class MepscTarget : public SampleWindowTarget {
 public:
  explicit MepscTarget(int saveRes) : saveRes_(saveRes) {}
  void SelectRange(int k) override {
    view.ZoomFirstSample = view.RoiRanges[k].start;
    view.ZoomLastSample = view.RoiRanges[k].end;
  }
  void Recompute() override {
    FindEventsInZoom(view.ZoomFirstSample, view.ZoomLastSample);
    CalcMEPSCStats(0);
  }
  // A marker drag leaves the means as they were and shows the dragged
  // event's own values as medians: the row is computed at the Send.
  bool RecomputesTheView() const override { return true; }
  RowResult Write(const std::string& label) override {
    return Result(SaveTableRow(MepscTable(), 0, saveRes_, label), saveRes_);
  }
  // The events end where the detection stopped at a full store.
  bool SelectionCovered() const override { return view.ZoomFirstSample < MepscCoveredEnd(); }
  std::string PastCoveredText() const override { return MepscStoreFullText(); }
  std::string SelectionText() const override {
    return SpanText(view.ZoomFirstSample * rec.SampleInterval,
                    view.ZoomLastSample * rec.SampleInterval);
  }

 private:
  int saveRes_;
};

// ---- spike train and MEA electrode: the zoom window in seconds (and samples) -----

class TrainTarget : public TimeWindowTarget {
 public:
  TrainTarget(int saveRes, bool mea) : saveRes_(saveRes), mea_(mea) {}
  // A sampled trace is in view as a whole when its sample window is: the
  // time of its last sample, (TraceLength - 1) x SampleInterval, lies one
  // sample interval below the duration TraceLength x SampleInterval.
  bool Partial() const override {
    if (!Sampled()) return TimeWindowTarget::Partial();
    return view.ZoomFirstSample > 0 || view.ZoomLastSample < LastSample();
  }
  bool Whole() const override {
    if (!Sampled()) return TimeWindowTarget::Whole();
    return view.ZoomFirstSample == 0 && view.ZoomLastSample == LastSample();
  }
  void SaveSelection() override {
    TimeWindowTarget::SaveSelection();
    s0_ = view.ZoomFirstSample;
    s1_ = view.ZoomLastSample;
  }
  void RestoreSelection() override {
    TimeWindowTarget::RestoreSelection();
    view.ZoomFirstSample = s0_;
    view.ZoomLastSample = s1_;
  }
  void SelectRange(int k) override {
    if (Sampled()) {
      view.ZoomFirstSample = view.RoiRanges[k].start;
      view.ZoomLastSample = view.RoiRanges[k].end;
      view.ZoomFirstTime = static_cast<float>(view.RoiRanges[k].start * rec.SampleInterval);
      view.ZoomLastTime = static_cast<float>(view.RoiRanges[k].end * rec.SampleInterval);
    } else {
      view.ZoomFirstTime = view.RoiTimeRanges[k].start;
      view.ZoomLastTime = view.RoiTimeRanges[k].end;
    }
  }
  void Recompute() override {
    if (mea_)
      FindMEAZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
    else if (Sampled())
      FindZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
    else
      FindZoomSpikesT(view.ZoomFirstTime, view.ZoomLastTime);
    CalcSpTStats();
  }
  bool RecomputesTheView() const override { return false; }
  RowResult Write(const std::string& label) override {
    return Result(SaveTableRow(mea_ ? MEATable() : SpTTable(), 0, saveRes_, label), saveRes_);
  }
  // The spikes end where the detection stopped at a full store, or where
  // the list kept by the reader ends.
  bool SelectionCovered() const override { return TimeWindowCovered(SpTCoveredTo()); }
  std::string PastCoveredText() const override { return SpTStoreFullText(); }
  std::string SelectionText() const override { return TimeWindowText(); }

 private:
  // The MEA task always has its electrode's trace.
  bool Sampled() const { return mea_ || rec.TraceHasSamples; }
  int saveRes_;
  bool mea_;
  int32_t s0_ = 0, s1_ = 0;
};

// ---- multi-unit electrode: the zoom window in seconds ------------------------------

bool gMUAStopped = false;  // a table file failed: no further electrode

// The zoom ranges of every electrode of the well (spikes, then bursts) and
// the symbol entropy of those ranges, as the multi-unit view computes them.
void SearchCurrentWell() {
  FindMUAZoomSpikes(rec.CurrentWell, view.ZoomFirstTime, view.ZoomLastTime);
  CalcMUASymbolEntropy(SpTSettingsInRange(cfg).SymbolSize);
}

int64_t ElectrodeSpikes(int e) {
  return PlateSpikeCount(rec.PlateWells, rec.CurrentWell, e, rec.CurrentSubChannel);
}

void ComputeElectrodeStats(int e) {
  CalcMUAStats(e, mua.MUAZoomFirstSpike[e], mua.MUAZoomLastSpike[e], mua.MUAZoomFirstBurst[e],
               mua.MUAZoomLastBurst[e], ElectrodeSpikes(e));
}

class MUATarget : public TimeWindowTarget {
 public:
  void Set(int saveRes, int e) {
    saveRes_ = saveRes;
    e_ = e;
    // The statistics of the electrode for the current window.
    ComputeElectrodeStats(e_);
  }
  void SelectRange(int k) override {
    view.ZoomFirstTime = view.RoiTimeRanges[k].start;
    view.ZoomLastTime = view.RoiTimeRanges[k].end;
  }
  void Recompute() override {
    SearchCurrentWell();
    ComputeElectrodeStats(e_);
  }
  bool RecomputesTheView() const override { return true; }
  RowResult Write(const std::string& label) override {
    const RowResult r = Result(SaveMUARow(rec.CurrentWell, e_, saveRes_, label), saveRes_);
    if (r == RowResult::Stop) gMUAStopped = true;
    return r;
  }
  // The electrode's series hold its first spikes only.
  bool SelectionCovered() const override {
    return MUAStoreFullText(e_).empty() ||
           TimeWindowCovered(
               PlateTrainCoveredTo(rec.PlateWells, rec.CurrentWell, e_, rec.CurrentSubChannel));
  }
  std::string PastCoveredText() const override { return MUAStoreFullText(e_); }
  std::string SelectionText() const override { return TimeWindowText(); }

 private:
  int saveRes_ = 0, e_ = 0;
};

MUATarget gMUATarget;
int gMUASaveRes = 0;

// ---- voltage clamp: the steps in view ------------------------------------------

VCStepArrays VCArrays() {
  return {{vc.VCIampmax, vc.VCIampend, vc.VCTtoPeak, vc.VCTHalfAct},
          {vc.VCIampmaxLsub, vc.VCIampendLsub, vc.VCTtoPeakLsub, vc.VCTHalfActLsub},
          vc.VCLeakR,
          VCStepCount()};
}

class VCTarget : public VisibleItemsTarget {
 public:
  void SelectRange(int k) override {
    FindVisibleVCSweeps(view.RoiRanges[k].start, view.RoiRanges[k].end);
  }
  void Recompute() override { CalcVCStats(VCArrays()); }
  bool RecomputesTheView() const override { return true; }
  RowResult Write(const std::string& label) override {
    return SaveVCParamsExcel(label) ? RowResult::Written : RowResult::Skipped;
  }

 protected:
  int32_t ItemCount() const override { return VCStepCount(); }
};

}  // namespace

int SendMepscRows(int saveRes) {
  MepscTarget t(saveRes);
  return SendRows(t);
}

int SendSpikeTrainRows(int saveRes) {
  if (cfg.MultiUnitMode) return SendMUARows(saveRes);
  TrainTarget t(saveRes, false);
  return SendRows(t);
}

std::string WellWithoutSpikesText(int well) {
  return "the file holds no spike time of well " + std::to_string(well + 1) +
         ": it has no row to send";
}

int SendMUARows(int saveRes) {
  // A well of which the file holds no spike has no row: the Send says so
  // rather than writing nothing without a word.
  bool spikes = false;
  for (int e = 0; e < std::min(rec.ElectrodesInUse, kMaxElectrodes) && !spikes; ++e)
    spikes = ElectrodeSpikes(e) > 0;
  if (!spikes) {
    ShowResultMessage(WellWithoutSpikesText(rec.CurrentWell));
    return 0;
  }
  gMUASaveRes = saveRes;
  gMUAStopped = false;
  return SendElectrodeRows(SearchCurrentWell, [](int e) -> SendTarget* {
    if (gMUAStopped) return nullptr;
    gMUATarget.Set(gMUASaveRes, e);
    return &gMUATarget;
  });
}

int SendVCRows(int saveRes) {
  if (saveRes != 0) return 0;
  VCTarget t;
  return SendRows(t);
}

int SendMEARows(int saveRes) {
  // An electrode whose trace was refused (its open said why) has no
  // results: a row of zeros would pass for a silent electrode.
  if (!MEATraceRefusal(open_state.DataFileName).empty()) return 0;
  TrainTarget t(saveRes, true);
  return SendRows(t);
}

SendFunction TaskSendFunction(Task task) {
  switch (task) {
    case Task::MEPSC:
      return SendMepscRows;
    case Task::SpT:
      return SendSpikeTrainRows;
    case Task::VC:
      return SendVCRows;
    case Task::MEA:
      return SendMEARows;
    default:
      return nullptr;
  }
}

}  // namespace ovn

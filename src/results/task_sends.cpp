#include "results/task_sends.h"

#include <algorithm>

#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mua/mua_histograms.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "analysis/spt/spt_train.h"
#include "analysis/vc/vc_peaks.h"
#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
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

// ---- mEPSC: events of the zoom window in samples -------------------------------------

class MepscTarget : public SendTarget {
 public:
  explicit MepscTarget(int saveRes) : saveRes_(saveRes) {}
  bool Partial() const override {
    return view.ZoomFirstSample > 0 || view.ZoomLastSample < rec.TraceLength - 1;
  }
  bool Whole() const override {
    return view.ZoomFirstSample == 0 && view.ZoomLastSample == rec.TraceLength - 1;
  }
  void SaveSelection() override {
    first_ = view.ZoomFirstSample;
    last_ = view.ZoomLastSample;
  }
  void RestoreSelection() override {
    view.ZoomFirstSample = first_;
    view.ZoomLastSample = last_;
  }
  void SelectFull() override {
    view.ZoomFirstSample = 0;
    view.ZoomLastSample = rec.TraceLength - 1;
  }
  void SelectRange(int k) override {
    view.ZoomFirstSample = view.RoiRanges[k].start;
    view.ZoomLastSample = view.RoiRanges[k].end;
  }
  void Recompute() override {
    FindEventsInZoom(view.ZoomFirstSample, view.ZoomLastSample);
    CalcMEPSCStats(0);
  }
  RowResult Write(const std::string& label) override {
    const bool ok = saveRes_ == 0   ? SaveMEPSCParamsExcel(label)
                    : saveRes_ == 1 ? SaveMEPSCParamsCsv(label)
                                    : SaveMEPSCParamsTxt(label);
    return Result(ok, saveRes_);
  }

 private:
  int saveRes_;
  int32_t first_ = 0, last_ = 0;
};

// ---- spike train and MEA electrode: the zoom window in seconds (and samples) -----

class TrainTarget : public SendTarget {
 public:
  TrainTarget(int saveRes, bool mea) : saveRes_(saveRes), mea_(mea) {}
  bool Partial() const override {
    return view.ZoomFirstTime > 0 || view.ZoomLastTime < rec.RecordingDuration;
  }
  bool Whole() const override {
    return view.ZoomFirstTime == 0 && view.ZoomLastTime == rec.RecordingDuration;
  }
  void SaveSelection() override {
    t0_ = view.ZoomFirstTime;
    t1_ = view.ZoomLastTime;
    s0_ = view.ZoomFirstSample;
    s1_ = view.ZoomLastSample;
  }
  void RestoreSelection() override {
    view.ZoomFirstTime = t0_;
    view.ZoomLastTime = t1_;
    view.ZoomFirstSample = s0_;
    view.ZoomLastSample = s1_;
  }
  void SelectFull() override {
    view.ZoomFirstTime = 0;
    view.ZoomLastTime = rec.RecordingDuration;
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
  RowResult Write(const std::string& label) override {
    bool ok;
    if (mea_)
      ok = saveRes_ == 0   ? SaveMEAParamsExcel(label)
           : saveRes_ == 1 ? SaveMEAParamsCsv(label)
                           : SaveMEAParamsTxt(label);
    else
      ok = saveRes_ == 0   ? SaveSpTParamsExcel(label)
           : saveRes_ == 1 ? SaveSpTParamsCsv(label)
                           : SaveSpTParamsTxt(label);
    return Result(ok, saveRes_);
  }

 private:
  // The MEA task always has its electrode's trace.
  bool Sampled() const { return mea_ || rec.TraceHasSamples; }
  int saveRes_;
  bool mea_;
  float t0_ = 0, t1_ = 0;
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
  const int32_t* n = MEASpikeCountRef(rec.PlateWells, rec.CurrentWell, e, rec.CurrentSubChannel);
  return n ? *n : 0;
}

void ComputeElectrodeStats(int e) {
  CalcMUAStats(e, mua.MUAZoomFirstSpike[e], mua.MUAZoomLastSpike[e], mua.MUAZoomFirstBurst[e],
               mua.MUAZoomLastBurst[e], ElectrodeSpikes(e));
}

class MUATarget : public SendTarget {
 public:
  void Set(int saveRes, int e) {
    saveRes_ = saveRes;
    e_ = e;
    // The statistics of the electrode for the current window.
    ComputeElectrodeStats(e_);
  }
  bool Partial() const override {
    return view.ZoomFirstTime > 0 || view.ZoomLastTime < rec.RecordingDuration;
  }
  bool Whole() const override {
    return view.ZoomFirstTime == 0 && view.ZoomLastTime == rec.RecordingDuration;
  }
  void SaveSelection() override {
    t0_ = view.ZoomFirstTime;
    t1_ = view.ZoomLastTime;
  }
  void RestoreSelection() override {
    view.ZoomFirstTime = t0_;
    view.ZoomLastTime = t1_;
  }
  void SelectFull() override {
    view.ZoomFirstTime = 0;
    view.ZoomLastTime = rec.RecordingDuration;
  }
  void SelectRange(int k) override {
    view.ZoomFirstTime = view.RoiTimeRanges[k].start;
    view.ZoomLastTime = view.RoiTimeRanges[k].end;
  }
  void Recompute() override {
    SearchCurrentWell();
    ComputeElectrodeStats(e_);
  }
  RowResult Write(const std::string& label) override {
    const int32_t well = rec.CurrentWell;
    const bool ok = saveRes_ == 0   ? SaveMUAParamsExcel(well, e_, label)
                    : saveRes_ == 1 ? SaveMUAParamsCsv(well, e_, label)
                                    : SaveMUAParamsTxt(well, e_, label);
    const RowResult r = Result(ok, saveRes_);
    if (r == RowResult::Stop) gMUAStopped = true;
    return r;
  }

 private:
  int saveRes_ = 0, e_ = 0;
  float t0_ = 0, t1_ = 0;
};

MUATarget gMUATarget;
int gMUASaveRes = 0;

// ---- voltage clamp: the steps in view ------------------------------------------

VCStepArrays VCArrays() {
  VCStepArrays a;
  a.Iampmax = vc.VCIampmax;
  a.Iampend = vc.VCIampend;
  a.TtoPeak = vc.VCTtoPeak;
  a.THalfAct = vc.VCTHalfAct;
  a.IampmaxLsub = vc.VCIampmaxLsub;
  a.IampendLsub = vc.VCIampendLsub;
  a.TtoPeakLsub = vc.VCTtoPeakLsub;
  a.THalfActLsub = vc.VCTHalfActLsub;
  a.LeakR = vc.VCLeakR;
  a.steps = VCStepCount();
  return a;
}

class VCTarget : public SendTarget {
 public:
  bool Partial() const override {
    return view.FirstVisibleItem > 1 || view.LastVisibleItem < VCStepCount();
  }
  bool Whole() const override {
    return view.FirstVisibleItem == 1 && view.LastVisibleItem == VCStepCount();
  }
  void SaveSelection() override {
    first_ = view.FirstVisibleItem;
    last_ = view.LastVisibleItem;
  }
  void RestoreSelection() override {
    view.FirstVisibleItem = first_;
    view.LastVisibleItem = last_;
  }
  void SelectFull() override {
    view.FirstVisibleItem = 1;
    view.LastVisibleItem = VCStepCount();
  }
  void SelectRange(int k) override {
    FindVisibleVCSweeps(view.RoiRanges[k].start, view.RoiRanges[k].end);
  }
  void Recompute() override { CalcVCStats(VCArrays()); }
  RowResult Write(const std::string& label) override {
    return SaveVCParamsExcel(label) ? RowResult::Written : RowResult::Skipped;
  }

 private:
  int32_t first_ = 0, last_ = 0;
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

int SendMUARows(int saveRes) {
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
  TrainTarget t(saveRes, true);
  return SendRows(t);
}

SendFunction TaskSendFunction(Task task) {
  switch (task) {
    case Task::Mepsc:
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

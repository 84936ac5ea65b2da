/*
 * Runs the mEPSC analysis without display. PrepareMepscAfterOpen clears events and sections after
 * an open. PrepareMEPSCTrace sets the windows over the whole trace, may add artefact sections from
 * the voltage channel, smooths and estimates noise. RunMepscMeasures then detects and derives
 * every measure in a fixed order, each step using the events the detector left. The headless run
 * ends with the fits and returns the diagnosis text.
 */
#include "analysis/mepsc/mepsc_chain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/mepsc/mepsc_detect.h"
#include "analysis/mepsc/mepsc_diagnosis.h"
#include "analysis/mepsc/mepsc_fit.h"
#include "analysis/mepsc/mepsc_params.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"

namespace ovn {

void PrepareMepscAfterOpen() {
  ClearMepscEventFlags();
  view.IgnoredCount = 0;
  view.RoiCount = 0;
  mepsc.MepscEventCount = 0;
  mepsc.MepscOverlapCount = 0;
  mepsc.MepscStoreFullAt = 0;
}

bool MepscTraceUsable() {
  // Needs a TraceDuration of at least 2, a current trace, a work buffer and one sample.
  return rec.TraceDuration >= 2 && rec.ImTrace && rec.ImWork && rec.TraceLength >= 1;
}

bool PrepareMEPSCTrace(bool keepThreshold) {
  if (!MepscTraceUsable()) return false;
  const int32_t n = rec.TraceLength;
  view.FullFirstSample = view.ZoomFirstSample = 0;
  view.FullLastSample = view.ZoomLastSample = n - 1;
  // Algorithm 3 drops to 1 in the settings when its scratch space is not usable.
  if (cfg.MAlgorithm == 3 && !MepscScratchUsable()) cfg.MAlgorithm = 1;

  const bool voltage = rec.ChannelCount > 1 && rec.VmTrace && rec.VmChannel[0] != kNoChannel &&
                       rec.VmChannel[0] < rec.ChannelCount;
  mepsc.MepscVhold = 0;
  if (voltage) {
    // Example: TraceDuration 60 gives a holding window of 0.6..0.8, or 0.6..1.0 when the sample
    // interval exceeds 0.001.
    const double t0 = 0.01 * rec.TraceDuration;
    const double span = rec.SampleInterval > 0.001 ? 0.4 : 0.2;
    CalcMepscVhold(static_cast<float>(t0), static_cast<float>(t0 + span));
    // Artefacts are searched only with a holding level inside -200..200 and no ignored section
    // yet.
    if (mepsc.MepscVhold > -200 && mepsc.MepscVhold < 200 && view.IgnoredCount == 0 &&
        DetectArtefacts(rec.VmTrace, n, 5.0f))
      MergeIgnoreSections(view.IgnoredCount);
  }

  if (cfg.MSavGolSmooth)
    SmoothMepscTraceSavGol(cfg.MSmoothOrder);
  else
    SmoothMepscTraceMovAvg(cfg.MSmoothOrder);
  // The baseline is computed on the smoothed trace, before the y range.
  if (cfg.MAlgorithm == 3) CalcMepscBaseline();
  CalcMepscYRange();
  // The estimate sets the mean noise level, from which detector 1 starts, and
  // the threshold; a threshold that stays NaN was not produced (no usable
  // noise level), so the one in force stays.
  mepsc.MepscThresholdEstimated = 0;
  if (cfg.MEstimNoiseAllowed && !keepThreshold) {
    float threshold = std::numeric_limits<float>::quiet_NaN();
    EstimateMepscNoise(mepsc.MepscNoiseMean, threshold);
    if (!std::isnan(threshold)) {
      cfg.MEstimNoise = threshold;
      mepsc.MepscThresholdEstimated = 1;
    }
  }
  rec.DataLoaded = 1;
  return true;
}

void StartMepscFits() {
  // Waits only when fits were started and workers are still running.
  if (FitMepscEvents(MepscFitThreadDone) && workers.RunningWorkers > 0) WaitForWorkers();
}

void RunMepscMeasures() {
  RunMepscDetector();
  if (ev.EventCorrCount > 0) ApplyMepscCorrections();
  FindEventsInZoom(view.ZoomFirstSample, view.ZoomLastSample);
  CalcMepscAmp();
  CalcMepscIEI();
  CalcMepscArea();
  CalcMepscRise();
  CalcMepscDecay();
  CalcMepscFreq(view.ZoomFirstSample, view.ZoomLastSample, view.ZoomFirstItem, view.ZoomLastItem);
}

std::string RunMEPSCAnalysisHeadless() {
  mepsc.MepscFitCount = 0;
  // While a worker runs nothing is analysed and the text is empty.
  if (workers.RunningWorkers >= 1) return {};
  RunMepscMeasures();
  StartMepscFits();
  return MakeMepscDiagnosis();
}

}  // namespace ovn

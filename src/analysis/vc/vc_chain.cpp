/*
 * Sequences the voltage-clamp steps: the preparation after opening, the measurement chain, and a
 * run without display that resets the windows, measures, takes the sweep ranges and returns the
 * diagnosis text.
 */
#include "analysis/vc/vc_chain.h"

#include "analysis/vc/vc_diagnosis.h"
#include "analysis/vc/vc_leak.h"
#include "analysis/vc/vc_peaks.h"
#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "readers/protocol/episodes.h"

namespace ovn {

namespace {

void WholeTraceWindows() {
  view.FullFirstSample = view.ZoomFirstSample = 0;
  view.FullLastSample = view.ZoomLastSample = rec.TraceLength - 1;
}

}  // namespace

void PrepareVCAfterOpen() {
  // Without level-3 markers there are no leak pulses to subtract.
  if (markers.Level3Count == 0) cfg.LeakSub = 0;
  ClearVCFlags();
  view.IgnoredCount = 0;
  WholeTraceWindows();
  CalcVCYRange();
}

void RunVCMeasures() {
  CalcVCLevels();
  CalcVCLeak();
  // Capacitance normalization runs before leak subtraction.
  if (cfg.CapNorm) NormalizeVCCap(0);
  if (cfg.LeakSub) {
    SubtractVCLeak(0);
    CalcVCHoldLsub();
  }
  CalcVCPeaks();
}

std::string RunVCAnalysisHeadless() {
  WholeTraceWindows();
  FindVisibleVCSweeps(view.FullFirstSample, view.FullLastSample);
  RunVCMeasures();
  // LeakSub takes precedence over CapNorm when the sweep-range slots are chosen.
  if (cfg.LeakSub) {
    CalcVCSweepRanges(4, 0);
    CalcVCSweepRanges(5, 0);
  } else if (cfg.CapNorm) {
    CalcVCSweepRanges(6, 0);
    CalcVCSweepRanges(7, 0);
  } else {
    CalcVCSweepRanges(0, 0);
    CalcVCSweepRanges(2, 0);
  }
  std::string text;
  MakeVCDiagnosis(text);
  return text;
}

}  // namespace ovn

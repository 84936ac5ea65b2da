// The voltage-clamp analysis as the runner frame (sequences.cpp) calls it.
#include "analysis/vc/vc_chain.h"
#include "analysis/vc/vc_diagnosis.h"
#include "analysis/vc/vc_peaks.h"
#include "shell/sequences.h"

namespace ovn {

// The chain runs at stage 0 only; other stages only redisplay.
void RunVCChainHook(int stage) {
  if (stage == 0) RunVCAnalysisHeadless();
}

void FindVisibleVCSweepsHook(int32_t first, int32_t last) {
  FindVisibleVCSweeps(first, last);
}

std::string MakeVCDiagnosisHook() {
  std::string text;
  MakeVCDiagnosis(text);
  return text;
}

}  // namespace ovn

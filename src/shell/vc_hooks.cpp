// The voltage-clamp analysis is not part of this build yet. Its runner frame
// (sequences.cpp) calls these hooks; wiring the analysis in means replacing
// their bodies with the chain of the voltage-clamp library.
#include "shell/sequences.h"

namespace ovn {

void RunVCChainHook(int stage) {}

void FindVisibleVCSweepsHook(int32_t first, int32_t last) {}

std::string MakeVCDiagnosisHook() {
  return {};
}

}  // namespace ovn

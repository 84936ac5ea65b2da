/*
 * Reports which instruction-set levels this CPU runs and picks one for the hot loops: the widest
 * available, optionally lowered by OVN_SIMD, computed once.
 */
#include "foundation/simd.h"

#include <cstdlib>
#include <cstring>

namespace ovn {

bool SimdLevelAvailable(SimdLevel level) {
#if defined(__x86_64__) && defined(__GNUC__)
  switch (level) {
    case SimdLevel::Baseline:
      return true;
    case SimdLevel::Avx2:
      return __builtin_cpu_supports("avx2");
    case SimdLevel::Avx512:
      // Both AVX-512 subsets must be present.
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  }
  return false;
#else
  return level == SimdLevel::Baseline;
#endif
}

namespace {

SimdLevel DetectBest() {
  SimdLevel best = SimdLevel::Baseline;
  // kSimdLevels runs narrowest to widest, so the last available level wins.
  for (SimdLevel l : kSimdLevels)
    if (SimdLevelAvailable(l)) best = l;
  if (const char* env = std::getenv("OVN_SIMD")) {
    for (SimdLevel l : kSimdLevels)
      if (std::strcmp(env, SimdLevelName(l)) == 0 && l < best) best = l;
  }
  return best;
}

}  // namespace

SimdLevel BestSimdLevel() {
  // Detected on the first call; later OVN_SIMD changes have no effect.
  static const SimdLevel best = DetectBest();
  return best;
}

const char* SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::Baseline:
      return "baseline";
    case SimdLevel::Avx2:
      return "avx2";
    case SimdLevel::Avx512:
      return "avx512";
  }
  return "";
}

}  // namespace ovn

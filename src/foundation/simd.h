// Instruction sets the hot numeric loops are compiled for, and the one this
// CPU runs.
//
// The program is built for baseline x86-64; a few loops (the mEPSC FIR
// filter, the spectrum sums, the spike density) are compiled a second and
// third time for AVX2 and AVX-512 and pick one at run time. Every variant
// performs the same floating-point operations in the same order, so the
// results are the same bits whichever variant runs; tests run every variant
// the CPU has and compare. The build keeps -ffp-contract=off, so the compiler
// fuses nothing: the FIR filter and the spike density multiply and add
// separately, and the spectrum sums take each step as one explicit fused
// multiply-add (std::fma, or the FMA instructions the AVX2 and AVX-512
// variants require).
#pragma once

namespace ovn {

enum class SimdLevel { Baseline, Avx2, Avx512 };

inline constexpr SimdLevel kSimdLevels[] = {SimdLevel::Baseline, SimdLevel::Avx2,
                                            SimdLevel::Avx512};

// True when this CPU (and the operating system) runs code of `level`.
bool SimdLevelAvailable(SimdLevel level);

// The widest available level; OVN_SIMD=baseline|avx2|avx512 in the
// environment lowers it (for comparisons), never raises it past the CPU.
SimdLevel BestSimdLevel();

const char* SimdLevelName(SimdLevel level);

}  // namespace ovn

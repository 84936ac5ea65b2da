// mEPSC detector benchmarks.
//
// A 10-minute synthetic current recording at 20 kHz (12 million samples):
// seeded noise of 1 pA S.D. and about five bi-exponential events per second
// (4..25 pA, rise 0.3 ms, decay 3 ms), inward. Each detector runs over the
// whole trace on one core (threshold 3 pA, the trace smoothed once with the
// weighted smoothing over 13 samples; detector 3 gets its baseline once);
// the figure is samples per second. The weighted smoothing and the baseline
// are measured on their own.
//
// Fits: the events detector 1 finds there (about 2,900), fitted
// mono-exponentially with 1 and 8 workers; the figure is events per second.
// FIR filter: the 1,281-tap low-pass (1 kHz) over the whole trace with 1 and
// 8 workers, in samples per second (overlap-save with FFTW); BM_FirWorkers
// runs it on 4 to 8, 12 and 16 workers and on the count the program picks
// (workers:0), to be run under taskset for a machine of fewer CPUs. The choices
// behind it: the whole trace on one thread by the overlap-save form at
// transform sizes of 2,048 .. 65,536 points (BM_FirFftSize, which set
// kFirFftSize) and by the direct form (BM_FirDirect); and short spans of
// 128 .. 8,192 samples by either form (BM_FirSpan, direct:1 or 0, which set
// kFirFftMinSpan).
//
// bench/compare_mepsc.sh prints these figures beside a scipy template-
// matching detector on the same trace: run with --mepsc_dump=FILE, this
// program writes the raw trace as little-endian float32 and exits.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "analysis/mepsc/mepsc_detect.h"
#include "analysis/mepsc/mepsc_filter.h"
#include "analysis/mepsc/mepsc_fit.h"
#include "analysis/mepsc/mepsc_params.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "support/mepsc_synth.h"

namespace {

constexpr double kDuration = 600;  // s
constexpr double kDt = 5e-5;       // 20 kHz
constexpr uint32_t kNoiseSeed = 2024, kEventSeed = 4048;

// Writes the synthetic trace into the stores once.
void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  std::fprintf(stderr, "noise seed %u, event seed %u\n", kNoiseSeed, kEventSeed);
  mepsctest::ResetMepscState();
  mepsctest::SynthSpec s;
  s.dt = kDt;
  s.duration = kDuration;
  s.seed = kNoiseSeed;
  s.events = mepsctest::RandomEvents(kEventSeed, kDuration, 5, 0.005, 4, 25, 0.0003, 0.003);
  mepsctest::WriteSynthTrace(s);
  ovn::cfg.MSmoothOrder = 6;
  ovn::SmoothMepscTraceSavGol(6);
  ovn::CalcMepscBaseline();
  ovn::cfg.MEstimNoise = 3;
}

void BM_Detector(benchmark::State& state) {
  Prepare();
  ovn::cfg.MAlgorithm = static_cast<uint8_t>(state.range(0));
  for (auto _ : state) {
    ovn::RunMepscDetector();
    benchmark::DoNotOptimize(ovn::mepsc.MepscEventCount);
  }
  state.counters["events"] = ovn::mepsc.MepscEventCount;
  state.SetItemsProcessed(state.iterations() * int64_t{ovn::rec.TraceLength});
}
BENCHMARK(BM_Detector)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WeightedSmoothing(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    ovn::SmoothMepscTraceSavGol(6);
    benchmark::DoNotOptimize(ovn::rec.ImWork[1]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{ovn::rec.TraceLength});
}
BENCHMARK(BM_WeightedSmoothing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    ovn::CalcMepscBaseline();
    benchmark::DoNotOptimize(ovn::rec.TraceScratch[1]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{ovn::rec.TraceLength});
}
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Fits(benchmark::State& state) {
  Prepare();
  ovn::cfg.MAlgorithm = 1;
  ovn::RunMepscDetector();
  ovn::CalcMepscAmp();
  ovn::cfg.MFitExpCount = 1;
  const int32_t w = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    ovn::FitMepscEventsWith(w, ovn::MepscFitThreadDone);
    ovn::WaitForWorkers();
    benchmark::DoNotOptimize(ovn::mepsc.MepscFitCount);
  }
  state.counters["fitted"] = ovn::mepsc.MepscFitCount;
  state.SetItemsProcessed(state.iterations() * int64_t{ovn::mepsc.MepscEventCount});
}
BENCHMARK(BM_Fits)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirFilter(benchmark::State& state) {
  Prepare();
  ovn::MakeFirKernel(static_cast<float>(1000 * kDt), false);
  const int32_t w = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    ovn::FilterMepscTraceWith(w, [](ovn::TCalcThread*) {
      if (--ovn::workers.RunningWorkers == 0) ovn::FinishMepscFilter();
    });
    ovn::WaitForWorkers();
    benchmark::DoNotOptimize(ovn::rec.ImWork[1]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{ovn::rec.TraceLength});
}
BENCHMARK(BM_FirFilter)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The FIR filter on N workers on the CPUs the process may use (run it under
// taskset to see a smaller machine); workers:0 is the count the program
// picks for this trace (MepscFilterWorkerCount), shown in the counter
// "workers" beside "cpus", the CPUs allowed.
void BM_FirWorkers(benchmark::State& state) {
  Prepare();
  ovn::MakeFirKernel(static_cast<float>(1000 * kDt), false);
  const int32_t asked = static_cast<int32_t>(state.range(0));
  const int32_t w = asked > 0 ? asked : ovn::MepscFilterWorkerCount(ovn::rec.TraceLength);
  for (auto _ : state) {
    ovn::FilterMepscTraceWith(w, [](ovn::TCalcThread*) {
      if (--ovn::workers.RunningWorkers == 0) ovn::FinishMepscFilter();
    });
    ovn::WaitForWorkers();
    benchmark::DoNotOptimize(ovn::rec.ImWork[1]);
  }
  state.counters["workers"] = w;
  state.counters["cpus"] = ovn::workers.CPUCount;
  state.SetItemsProcessed(state.iterations() * int64_t{ovn::rec.TraceLength});
}
BENCHMARK(BM_FirWorkers)
    ->ArgName("workers")
    ->Arg(0)
    ->DenseRange(4, 8)
    ->Arg(12)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FirFftSize(benchmark::State& state) {
  Prepare();
  ovn::MakeFirKernel(static_cast<float>(1000 * kDt), false);
  const int32_t n = ovn::rec.TraceLength;
  for (auto _ : state) {
    ovn::ApplyFirKernelFftAt(static_cast<int>(state.range(0)), 640, n - 641);
    benchmark::DoNotOptimize(ovn::rec.ImWork[640]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{n});
}
BENCHMARK(BM_FirFftSize)
    ->ArgName("size")
    ->RangeMultiplier(2)
    ->Range(2'048, 65'536)
    ->Unit(benchmark::kMillisecond);

void BM_FirDirect(benchmark::State& state) {
  Prepare();
  ovn::MakeFirKernel(static_cast<float>(1000 * kDt), false);
  const int32_t n = ovn::rec.TraceLength;
  for (auto _ : state) {
    ovn::ApplyFirKernelAt(ovn::BestSimdLevel(), 640, n - 641);
    benchmark::DoNotOptimize(ovn::rec.ImWork[640]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{n});
}
BENCHMARK(BM_FirDirect)->Unit(benchmark::kMillisecond);

void BM_FirSpan(benchmark::State& state) {
  Prepare();
  ovn::MakeFirKernel(static_cast<float>(1000 * kDt), false);
  const bool direct = state.range(0) != 0;
  const int32_t span = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    if (direct)
      ovn::ApplyFirKernelAt(ovn::BestSimdLevel(), 640, 640 + span - 1);
    else
      ovn::ApplyFirKernelFftAt(ovn::kFirFftSize, 640, 640 + span - 1);
    benchmark::DoNotOptimize(ovn::rec.ImWork[640]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{span});
}
BENCHMARK(BM_FirSpan)
    ->ArgNames({"direct", "span"})
    ->ArgsProduct({{1, 0}, {128, 256, 512, 1'024, 2'048, 8'192}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string dumpFlag = "--mepsc_dump=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], dumpFlag.c_str(), dumpFlag.size()) != 0) continue;
    Prepare();
    std::ofstream f(argv[i] + dumpFlag.size(), std::ios::binary);
    f.write(reinterpret_cast<const char*>(ovn::rec.ImTrace),
            static_cast<std::streamsize>(ovn::rec.TraceLength) * 4);
    return f ? 0 : 1;
  }
  static ovn::QueueDispatcher dispatcher;
  ovn::SetGuiDispatcher(&dispatcher);
  ovn::SetCPUCount(ovn::GetCpuCount());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

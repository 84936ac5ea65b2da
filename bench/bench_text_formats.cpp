// Parse throughput of the text and block readers from memory (the page cache
// case): a gap-free ATF of two signals, an episodic ATF of 20 sweeps and a
// two-channel DDF, each written by the benchmark itself. Reported in bytes
// of file per second.
//
// Threaded ATF parse, on a gap-free ATF of 10 million rows of one signal
// (about 150 MB; --atf_dump=FILE writes it to FILE and exits, for timing
// ovn-probe on it):
// - BM_ATFGapFreeThreads/threads:N: the reader parses its line-aligned
//   pieces on N threads (CPUCount = N) on whatever CPUs the process may use,
//   N = 1 to 8, 12 and 16. Times must not rise with N beyond the noise. An N above the
//   CPUs the process may use is skipped with a message saying so.
// - BM_ATFGapFreeCpus/cpus:N: the process is pinned to the first N CPUs it
//   may use and the thread count is read as at start-up (GetCpuCount), so
//   the run shows what a user on N CPUs gets. Skipped with a message when
//   fewer than N CPUs are allowed.
// The counter "identical" is 1 when the samples and extremes have the bits
// of the first (one-thread) read; "threads" is the thread count used.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "foundation/stores.h"
#include "foundation/threads.h"
#include "readers/formats/atf.h"
#include "readers/formats/ddf.h"
#include "support/reader_fixtures.h"

namespace {

std::string GapFreeATF(int rows) {
  std::string f =
      "ATF\t1.0\r\n7\t3\r\n\"AcquisitionMode=Gap Free\"\r\n\"SignalsExported=Im,Vm\"\r\n";
  f += "\"Time (s)\"\t\"Im (pA)\"\t\"Vm (mV)\"\r\n";
  char buf[96];
  for (int r = 0; r < rows; ++r) {
    std::snprintf(buf, sizeof buf, "%.6g\t%.6g\t%.6g\r\n", r * 1e-4, -20.0 + 0.013 * (r % 997),
                  -65.0 + 0.007 * (r % 541));
    f += buf;
  }
  return f;
}

std::string EpisodicATF(int sweeps, int rows) {
  std::string f =
      "ATF\t1.0\r\n8\t21\r\n\"AcquisitionMode=Episodic Stimulation\"\r\n\"SignalsExported=IN "
      "0\"\r\n\"Time (s)\"";
  for (int b = 1; b <= sweeps; ++b) f += "\t\"Trace #" + std::to_string(b) + " (pA)\"";
  f += "\r\n";
  char buf[32];
  for (int r = 0; r < rows; ++r) {
    std::snprintf(buf, sizeof buf, "%.6g", r * 5e-5);
    f += buf;
    for (int b = 1; b <= sweeps; ++b) {
      std::snprintf(buf, sizeof buf, "\t%.6g", -140.0 + 0.1221 * ((r * b) % 4001) - 200);
      f += buf;
    }
    f += "\r\n";
  }
  return f;
}

std::string TwoChannelDDF(int rounds, int S) {
  std::string f =
      "DTDF\r\nWORKSHEET= bench\r\nSAMPLE RATE=20000\r\nDATA CHANNELS=2\r\n "
      "CHANNEL\r\n0\tpA;\r\n1\tmV;\r\n";
  f += "\x41\x12";
  f.append(13, '\0');
  for (int j = 0; j < 2 * rounds; ++j) {
    std::string head(20, '\0');
    head[18] = static_cast<char>(S & 0xFF);
    head[19] = static_cast<char>(S >> 8);
    f += head;
    for (int k = 0; k < S; ++k) {
      const uint32_t u = std::bit_cast<uint32_t>(static_cast<float>(0.25 * k - j));
      for (int b = 0; b < 4; ++b) f.push_back(static_cast<char>((u >> (8 * b)) & 0xFF));
    }
  }
  return f;
}

// Parses the file from memory once per iteration: its header, then its samples.
template <class Header>
void Parse(benchmark::State& state, const std::string& f,
           ovn::ReadStatus (*header)(std::string_view, Header&),
           ovn::ReadStatus (*samples)(std::string_view, const Header&)) {
  Header h;
  for (auto _ : state) {
    header(f, h);
    samples(f, h);
    benchmark::DoNotOptimize(ovn::rec.ChannelSamples[2]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(f.size()));
}

void BM_ATFGapFree(benchmark::State& state) {
  ovn::ReserveSampleStore();
  Parse(state, GapFreeATF(2'000'000), ovn::ParseATFHeader, ovn::ParseATFCurrent);
}
BENCHMARK(BM_ATFGapFree)->Unit(benchmark::kMillisecond);

void BM_ATFEpisodic(benchmark::State& state) {
  ovn::ReserveSampleStore();
  Parse(state, EpisodicATF(20, 100'000), ovn::ParseATFHeader, ovn::ParseATFSweeps);
}
BENCHMARK(BM_ATFEpisodic)->Unit(benchmark::kMillisecond);

void BM_DDF(benchmark::State& state) {
  ovn::ReserveSampleStore();
  Parse(state, TwoChannelDDF(2000, 4096), ovn::ParseDDFHeader, ovn::ParseDDFData);
}
BENCHMARK(BM_DDF)->Unit(benchmark::kMillisecond);

// FNV-1a over the bits of a block.
uint64_t Mix(uint64_t h, const void* p, size_t bytes) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < bytes; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// The 10 M-row ATF, made once.
const std::string& TenMillionRowATF() {
  static const std::string f = ovn::fixtures::MakeGapFreeATF({"IN 0"}, {"pA"}, 10'000'000);
  return f;
}

// Parses the 10 M-row ATF on workers.CPUCount threads once per iteration and
// sets the counters.
void ParseTenMillionRows(benchmark::State& state) {
  static uint64_t reference = 0;
  const std::string& f = TenMillionRowATF();
  ovn::ATFHeader h;
  for (auto _ : state) {
    ovn::ParseATFHeader(f, h);
    ovn::ParseATFCurrent(f, h);
    benchmark::DoNotOptimize(ovn::rec.ChannelSamples[1]);
  }
  const int32_t n = ovn::rec.ChannelSamples[1];
  uint64_t hash = Mix(14695981039346656037ull, ovn::TraceSlot(1, 0), sizeof(float) * n);
  hash = Mix(hash, ovn::rec.ChannelMin, sizeof(float));
  hash = Mix(hash, ovn::rec.ChannelMax, sizeof(float));
  if (reference == 0) reference = hash;
  state.counters["identical"] = hash == reference;
  state.counters["samples"] = n;
  state.counters["threads"] = ovn::workers.CPUCount;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(f.size()));
}

void BM_ATFGapFreeThreads(benchmark::State& state) {
  ovn::ReserveSampleStore();
  const int threads = static_cast<int>(state.range(0));
  const int32_t allowed = std::max(1, ovn::GetCpuCount());
  if (threads > allowed) {
    const std::string why = "only " + std::to_string(allowed) + " CPUs allowed";
    state.SkipWithError(why.c_str());
    return;
  }
  const int32_t saved = ovn::workers.CPUCount;
  ovn::SetCPUCount(threads);
  ParseTenMillionRows(state);
  ovn::SetCPUCount(saved);
}
BENCHMARK(BM_ATFGapFreeThreads)
    ->ArgName("threads")
    ->DenseRange(1, 8)
    ->Arg(12)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ATFGapFreeCpus(benchmark::State& state) {
  ovn::ReserveSampleStore();
  const int cpus = static_cast<int>(state.range(0));
  cpu_set_t all, some;
  sched_getaffinity(0, sizeof all, &all);
  if (CPU_COUNT(&all) < cpus) {
    const std::string why = "only " + std::to_string(CPU_COUNT(&all)) + " CPUs allowed";
    state.SkipWithError(why.c_str());
    return;
  }
  CPU_ZERO(&some);
  for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < cpus; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &some);
      ++taken;
    }
  sched_setaffinity(0, sizeof some, &some);
  const int32_t saved = ovn::workers.CPUCount;
  ovn::SetCPUCount(ovn::GetCpuCount());  // as at start-up, on the pinned CPUs
  ParseTenMillionRows(state);
  ovn::SetCPUCount(saved);
  sched_setaffinity(0, sizeof all, &all);
}
BENCHMARK(BM_ATFGapFreeCpus)
    ->ArgName("cpus")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string dumpFlag = "--atf_dump=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], dumpFlag.c_str(), dumpFlag.size()) != 0) continue;
    const std::string& f = TenMillionRowATF();
    std::ofstream out(argv[i] + dumpFlag.size(), std::ios::binary);
    out.write(f.data(), static_cast<std::streamsize>(f.size()));
    return out ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Parse throughput of the text and block readers from memory (the page cache
// case): a gap-free ATF of two signals, an episodic ATF of 20 sweeps and a
// two-channel DDF, each written by the benchmark itself. Reported in bytes
// of file per second.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <string>

#include "foundation/stores.h"
#include "readers/formats/atf.h"
#include "readers/formats/ddf.h"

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

}  // namespace

BENCHMARK_MAIN();

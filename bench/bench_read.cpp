// Read throughput of the ABF, DDF and CNT readers: header, samples, scaling
// to mV/pA and de-interleaving into the channel slots, from a file in the
// page cache, beside a plain read() of the same file into memory. Bytes of
// file data per second of wall-clock time (bytes_per_second in the output;
// wall clock, since the calling thread's CPU time leaves out the workers).
//
// Files: a real recording of data/recordings (File_axon_1.abf, 3.8 MB, int16,
// one channel), and two synthetic ABF 2 files the benchmark writes once into
// the temp folder: 400 MB of float32 in 4 channels, and 240 MB of int16 in
// 2 channels (the largest int16 recording that fits the slots is 251 MB).
// Each file is read once before timing, so it is in the page cache. The
// conversion runs with one thread (/1) and with every processor (/N).
//
// DDF and CNT: the conversion alone, from a 200 MB file already in memory
// (DDF: two float32 channels in blocks of 1,000 samples; CNT: four int32
// channels), /1 and /N as above.
//
// The file's bytes: BM_FileBytes_* maps the 240 MB int16 file with
// MAP_POPULATE (what MappedFile does), maps it without, or read()s it into a
// buffer allocated once and kept, or into a fresh anonymous mapping with the
// huge-page hint (a kept buffer on its first open), then converts it with
// every processor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "readers/formats/abf.h"
#include "readers/formats/cnt_snd.h"
#include "readers/formats/ddf.h"
#include "readers/io/mapped_file.h"
#include "support/abf_writer.h"
#include "support/reader_fixtures.h"

namespace fs = std::filesystem;
using namespace ovn;

namespace {

fs::path RealFile() {
  return fs::path(OVN_DATA_DIR) / "File_axon_1.abf";
}

fs::path SyntheticFile(bool asFloat) {
  const fs::path p = fs::temp_directory_path() /
                     (asFloat ? "ovn_bench_400MB_float.abf" : "ovn_bench_240MB_int16.abf");
  const int channels = asFloat ? 4 : 2;
  const size_t samples = asFloat ? size_t{100'000'000} : size_t{120'000'000};
  std::error_code ec;
  const size_t want = samples * (asFloat ? 4 : 2);
  if (fs::exists(p, ec) && fs::file_size(p, ec) > want) return p;
  testing::SynthABF s;
  s.mode = 3;
  s.dataFormat = asFloat ? 1 : 0;
  s.intervalUs = 50;
  s.channels.clear();
  for (int k = 0; k < channels; ++k)
    s.channels.push_back({"IN " + std::to_string(k), k % 2 ? "mV" : "nA", 0.01f});
  // A sine per channel, different frequency each.
  if (asFloat) {
    s.floatData.resize(samples);
    for (size_t i = 0; i < samples; ++i)
      s.floatData[i] =
          static_cast<float>(std::sin(1e-4 * static_cast<double>(i)) * (1 + i % channels));
  } else {
    s.int16Data.resize(samples);
    for (size_t i = 0; i < samples; ++i)
      s.int16Data[i] = static_cast<int16_t>(20000 * std::sin(1e-4 * static_cast<double>(i)));
  }
  const std::vector<uint8_t> b = testing::WriteABF(s);
  std::ofstream o(p, std::ios::binary | std::ios::trunc);
  o.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return p;
}

void Setup() {
  static bool done = [] {
    SetDefaults();
    return ReserveSampleStore();
  }();
  if (!done) std::abort();
}

// Reading and scaling: what the open sequence does with an ABF file.
// One untimed read first: the program commits the store's pages on its first
// open and keeps them, so later opens write into resident memory.
// state.range(0) is the processor count the conversion may use (1, or all).
void ReadAndScale(benchmark::State& state, const fs::path& p) {
  Setup();
  SetCPUCount(static_cast<int32_t>(state.range(0)));
  const auto size = static_cast<int64_t>(fs::file_size(p));
  {
    MappedFile f(p);
    ABFHeader h;
    ReadABFHeader(f.bytes(), h, 2);
    ReadABFData(f.bytes(), h);
  }
  for (auto _ : state) {
    MappedFile f(p);
    ABFHeader h;
    const ReadStatus status = ReadABFHeader(f.bytes(), h, 2);
    if (!status.ok) {
      state.SkipWithError(status.reason.c_str());
      break;
    }
    ReadABFData(f.bytes(), h);
    benchmark::DoNotOptimize(rec.ChannelMin[0]);
  }
  state.SetBytesProcessed(state.iterations() * size);
}

// A plain read() of the whole file into a buffer allocated once.
void PlainRead(benchmark::State& state, const fs::path& p) {
  const auto size = static_cast<size_t>(fs::file_size(p));
  std::vector<char> buffer(size);
  for (auto _ : state) {
    const int fd = ::open(p.c_str(), O_RDONLY);
    size_t got = 0;
    while (got < size) {
      const ssize_t n = ::read(fd, buffer.data() + got, size - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void BM_ReadScale_Real(benchmark::State& s) {
  ReadAndScale(s, RealFile());
}
void BM_PlainRead_Real(benchmark::State& s) {
  PlainRead(s, RealFile());
}
void BM_ReadScale_Synthetic400MBFloat(benchmark::State& s) {
  ReadAndScale(s, SyntheticFile(true));
}
void BM_PlainRead_Synthetic400MBFloat(benchmark::State& s) {
  PlainRead(s, SyntheticFile(true));
}
void BM_ReadScale_Synthetic240MBInt16(benchmark::State& s) {
  ReadAndScale(s, SyntheticFile(false));
}
void BM_PlainRead_Synthetic240MBInt16(benchmark::State& s) {
  PlainRead(s, SyntheticFile(false));
}

const std::string& SyntheticDDF() {
  static const std::string f = [] {
    fixtures::DDFSpec s;
    s.samplesPerBlock = 1000;
    s.blocks = 50'000;
    return fixtures::MakeDDF(s);
  }();
  return f;
}

const std::string& SyntheticCNT() {
  static const std::string f = fixtures::MakeCNT(4, 10000, 12'500'000);
  return f;
}

// Converts f on state.range(0) processors once per iteration; open reads the
// header (and may convert once, to commit the store's pages) and says
// whether the file was accepted; convert is the timed conversion.
template <typename Open, typename Convert>
void ConvertLoop(benchmark::State& state, const std::string& f, const char* refused, Open open,
                 Convert convert) {
  Setup();
  SetCPUCount(static_cast<int32_t>(state.range(0)));
  if (!open()) {
    state.SkipWithError(refused);
    return;
  }
  for (auto _ : state) {
    convert();
    benchmark::DoNotOptimize(rec.ChannelMin[0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.size()));
}

void BM_ConvertDDF200MB(benchmark::State& state) {
  const std::string& f = SyntheticDDF();
  DDFHeader h;
  const auto open = [&] {
    ParseDDFHeader(f, h);
    if (ddf.DDFReadError) return false;
    ParseDDFData(f, h);  // commits the store's pages
    return true;
  };
  ConvertLoop(state, f, "DDF header refused", open, [&] { ParseDDFData(f, h); });
}

void BM_ConvertCNT200MB(benchmark::State& state) {
  const std::string& f = SyntheticCNT();
  CNTHeader h;
  const auto open = [&] {
    ParseCNTFile(f, h);
    return !cntsnd.CNTReadError;
  };
  ConvertLoop(state, f, "CNT file refused", open, [&] { ParseCNTFile(f, h); });
}

// The file's bytes by one of four routes (state.range(0)): 0 mmap with
// MAP_POPULATE, 1 mmap without, 2 read() into a buffer kept between opens,
// 3 read() into a fresh buffer; then the ABF conversion on every processor.
void BM_FileBytes_Synthetic240MBInt16(benchmark::State& state) {
  Setup();
  SetCPUCount(GetCpuCount() > 0 ? GetCpuCount() : 1);
  const fs::path p = SyntheticFile(false);
  const auto size = static_cast<size_t>(fs::file_size(p));
  const int route = static_cast<int>(state.range(0));
  std::unique_ptr<uint8_t[]> kept(new uint8_t[size]);
  auto readAll = [&](uint8_t* into) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    size_t got = 0;
    while (got < size) {
      const ssize_t n = ::read(fd, into + got, size - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(fd);
  };
  auto convert = [&](const uint8_t* b) {
    ABFHeader h;
    ReadABFHeader(ByteSpan(b, size), h, 2);
    ReadABFData(ByteSpan(b, size), h);
  };
  readAll(kept.get());
  convert(kept.get());
  for (auto _ : state) {
    if (route <= 1) {
      const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
      void* m =
          ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (route == 0 ? MAP_POPULATE : 0), fd, 0);
      ::close(fd);
      if (m == MAP_FAILED) {
        state.SkipWithError("mmap failed");
        break;
      }
      ::madvise(m, size, MADV_SEQUENTIAL);
      convert(static_cast<const uint8_t*>(m));
      ::munmap(m, size);
    } else if (route == 2) {
      readAll(kept.get());
      convert(kept.get());
    } else {
      // As the program would reserve it: anonymous, with the huge-page hint.
      void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (m == MAP_FAILED) {
        state.SkipWithError("mmap failed");
        break;
      }
      ::madvise(m, size, MADV_HUGEPAGE);
      readAll(static_cast<uint8_t*>(m));
      convert(static_cast<const uint8_t*>(m));
      ::munmap(m, size);
    }
    benchmark::DoNotOptimize(rec.ChannelMin[0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

}  // namespace

BENCHMARK(BM_PlainRead_Real)->Unit(benchmark::kMillisecond)->UseRealTime();
const int kAllCpus = GetCpuCount() > 0 ? GetCpuCount() : 1;
BENCHMARK(BM_ReadScale_Real)->Arg(1)->Arg(kAllCpus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead_Synthetic400MBFloat)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_ReadScale_Synthetic400MBFloat)
    ->Arg(1)
    ->Arg(kAllCpus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_PlainRead_Synthetic240MBInt16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_ReadScale_Synthetic240MBInt16)
    ->Arg(1)
    ->Arg(kAllCpus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK(BM_ConvertDDF200MB)
    ->Arg(1)
    ->Arg(kAllCpus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_ConvertCNT200MB)
    ->Arg(1)
    ->Arg(kAllCpus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_FileBytes_Synthetic240MBInt16)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK_MAIN();

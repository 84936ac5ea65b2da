// Writes the large recordings that bench/compare_read.sh times, with the
// test suite's own writers (not a benchmark; run by the script):
//   big_int16.abf   ABF 2, gap-free, one int16 channel in pA, 100 million
//                   samples at 50 kHz (200 MB of samples)
//   big_gapfree.atf the same kind of signal as a gap-free ATF of about
//                   200 MB (two signals, mV and pA, 10 kHz)
//   big_gapfree.abf the ATF's samples as an ABF 2 (float32), for readers
//                   that do not read ATF
// Usage: write_read_fixtures DIR
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/abf_writer.h"
#include "support/reader_fixtures.h"

namespace fs = std::filesystem;

namespace {

bool WriteFile(const fs::path& p, const void* data, size_t size) {
  std::ofstream o(p, std::ios::binary | std::ios::trunc);
  o.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(o);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_read_fixtures DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir);

  // 200 MB int16 ABF 2: a slow sine with a little fast ripple.
  {
    ovn::testing::SynthABF s;
    s.mode = 3;
    s.dataFormat = 0;
    s.intervalUs = 20;
    s.channels = {{"IN 0", "pA", 0.01f}};
    const size_t n = 100'000'000;
    s.int16Data.resize(n);
    for (size_t i = 0; i < n; ++i)
      s.int16Data[i] = static_cast<int16_t>(15000 * std::sin(1e-4 * static_cast<double>(i)) +
                                            (static_cast<int>(i % 97) - 48) * 20);
    const std::vector<uint8_t> b = ovn::testing::WriteABF(s);
    if (!WriteFile(dir / "big_int16.abf", b.data(), b.size())) return 1;
  }

  // About 200 MB of gap-free ATF (two signals) and its ABF twin.
  {
    const int rows = 9'000'000;
    const std::string atf = ovn::fixtures::MakeGapFreeATF({"IN 0", "IN 1"}, {"mV", "pA"}, rows);
    if (!WriteFile(dir / "big_gapfree.atf", atf.data(), atf.size())) return 1;
    ovn::testing::SynthABF s;
    s.mode = 3;
    s.dataFormat = 1;
    s.intervalUs = 100;
    s.channels = {{"IN 0", "mV", 1.0f}, {"IN 1", "pA", 1.0f}};
    s.floatData.resize(size_t{2} * rows);
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < 2; ++k)
        s.floatData[size_t{2} * r + k] = static_cast<float>(ovn::fixtures::ATFGapFreeValue(k, r));
    const std::vector<uint8_t> b = ovn::testing::WriteABF(s);
    if (!WriteFile(dir / "big_gapfree.abf", b.data(), b.size())) return 1;
  }
  std::printf("written to %s\n", dir.c_str());
  return 0;
}

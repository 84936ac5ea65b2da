// Every input that ever made a fuzz harness fail, kept (minimised) in
// tests/fuzz/regressions/<harness>/, replayed through that harness. Under the
// sanitizer build a memory error or undefined behaviour fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/text.h"

// The harnesses, each under an entry point of its own.
#define LLVMFuzzerTestOneInput OvnFuzzAbf
#include "fuzz/abf_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput OvnFuzzAtf
#include "fuzz/atf_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput OvnFuzzChains
#include "fuzz/chains_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput OvnFuzzCntSnd
#include "fuzz/cnt_snd_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput OvnFuzzDdf
#include "fuzz/ddf_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput OvnFuzzSettings
#include "fuzz/settings_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput OvnFuzzSpikeColumns
#include "fuzz/spike_columns_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput OvnFuzzSpikeFiles
#include "fuzz/spike_files_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput OvnFuzzTextTable
#include "fuzz/text_table_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

namespace ovn {
namespace {

namespace fs = std::filesystem;

using Harness = int (*)(const uint8_t*, size_t);
const std::map<std::string, Harness> kHarnesses = {
    {"abf", OvnFuzzAbf},
    {"atf", OvnFuzzAtf},
    {"chains", OvnFuzzChains},
    {"cnt_snd", OvnFuzzCntSnd},
    {"ddf", OvnFuzzDdf},
    {"settings", OvnFuzzSettings},
    {"spike_columns", OvnFuzzSpikeColumns},
    {"spike_files", OvnFuzzSpikeFiles},
    {"text_table", OvnFuzzTextTable},
};

// Inputs that still fail for a reason outside the harnesses' reach, by
// "<harness>/<file>", with that reason. Empty when every input replays.
const std::map<std::string, std::string> kPending = {};

fs::path RegressionFolder() {
  return fs::path(OVN_SOURCE_DIR) / "tests/fuzz/regressions";
}

struct Input {
  std::string harness;
  fs::path file;
};
void PrintTo(const Input& in, std::ostream* os) {
  *os << in.harness << "/" << in.file.filename().string();
}

std::vector<Input> AllInputs() {
  std::vector<Input> r;
  std::error_code ec;
  for (const auto& h : fs::directory_iterator(RegressionFolder(), ec)) {
    if (!h.is_directory()) continue;
    for (const auto& f : fs::directory_iterator(h.path(), ec))
      if (f.is_regular_file()) r.push_back({h.path().filename().string(), f.path()});
  }
  std::sort(r.begin(), r.end(), [](const Input& a, const Input& b) { return a.file < b.file; });
  return r;
}

std::string TestName(const ::testing::TestParamInfo<Input>& info) {
  std::string n = info.param.harness + "_" + info.param.file.filename().string();
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

class FuzzRegressions : public ::testing::TestWithParam<Input> {};

TEST_P(FuzzRegressions, ReplaysCleanly) {
  const Input& in = GetParam();
  const auto pending = kPending.find(in.harness + "/" + in.file.filename().string());
  if (pending != kPending.end()) GTEST_SKIP() << pending->second;
  const auto h = kHarnesses.find(in.harness);
  ASSERT_NE(h, kHarnesses.end()) << "no harness named " << in.harness;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(in.file, bytes)) << in.file;
  // Twice: an input behaves the same after itself.
  for (int run = 0; run < 2; ++run)
    EXPECT_EQ(h->second(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzRegressions, ::testing::ValuesIn(AllInputs()), TestName);

// Every folder of kept inputs belongs to a harness.
TEST(FuzzRegressionFolders, NameHarnesses) {
  std::error_code ec;
  int folders = 0;
  for (const auto& h : fs::directory_iterator(RegressionFolder(), ec)) {
    if (!h.is_directory()) continue;
    ++folders;
    EXPECT_TRUE(kHarnesses.count(h.path().filename().string())) << h.path();
  }
  EXPECT_GE(folders, 1);
}

// The structured entry of the chains harness: a first byte of 128 or more,
// then the kind of recording; mid-range choices (every further byte 0x80)
// make a recording of each kind that loads, and its task's chain finds what
// the recording holds: sweeps with spikes, events, spikes, steps.
TEST(ChainsStructuredEntry, EveryKindOfRecordingRunsItsTasksChain) {
  const struct {
    const char* what;
    std::function<bool()> found;
  } kinds[] = {
      {"current steps",
       [] {
         int spiking = 0;
         for (int s = 1; s <= rec.EpisodeCount; ++s) spiking += iv.IVSpCount[s] > 0;
         return rec.EpisodeCount >= 3 && spiking > 0;
       }},
      {"spontaneous currents", [] { return mepsc.MepscEventCount > 0; }},
      {"sampled spike train", [] { return ev.SpikeCount > 0; }},
      {"spike times", [] { return ev.SpikeCount > 0; }},
      {"plate", [] { return cfg.MultiUnitMode && rec.MEASpikeCounts1[0] > 0; }},
      {"voltage steps", [] { return VCStepCount() > 0; }},
      {"MEA electrodes", [] { return ev.MEASpikeCount > 0; }},
  };
  for (uint8_t kind = 0; kind < 7; ++kind) {
    SCOPED_TRACE(kinds[kind].what);
    std::vector<uint8_t> input(200, 0x80);
    input[0] = 128;
    input[1] = kind;
    EXPECT_EQ(OvnFuzzChains(input.data(), input.size()), 0);
    EXPECT_TRUE(kinds[kind].found());
  }
}

}  // namespace
}  // namespace ovn

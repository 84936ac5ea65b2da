// Writes the synthetic part of the fuzz seed corpus: small valid files of
// every format, built by the same fixture builders the reader tests use, into
// DIR/<harness>/. scripts/fuzz adds the real recordings and the kept
// regression inputs.
//   usage: make_seeds DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/tables.h"
#include "settings/global_settings.h"
#include "support/abf_writer.h"
#include "support/reader_fixtures.h"
#include "support/spike_file_builders.h"

namespace fs = std::filesystem;
using namespace ovn;

namespace {

// Creates DIR/harness if needed and writes the bytes as given; a directory error is not reported
// on its own but leaves the stream closed, so the result is false whenever the file could not be
// opened or fully written.
bool Put(const fs::path& dir, const std::string& harness, const std::string& name,
         const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(dir / harness, ec);
  std::ofstream f(dir / harness / name, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// Copies the builders' byte vectors into the string form Put writes.
std::string Bytes(const std::vector<uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// Two-channel episodic ABF: a current step in each of 3 episodes.
std::string MakeABF(int version, int16_t dataFormat) {
  testing::SynthABF s;
  s.version = version;
  s.dataFormat = dataFormat;
  s.episodes = 3;
  s.channels = {{"IN 0", "pA"}, {"IN 1", "mV"}};
  const int m = 400;  // samples per channel and episode
  // Samples per episode count both channels interleaved: 2 × 400 = 800.
  s.samplesPerEpisode = 2 * m;
  for (int k = 0; k < s.episodes; ++k)
    for (int i = 0; i < m; ++i) {
      // The current step covers samples 100 to 299 with amplitude 50·k, so episode 0 stays flat,
      // episode 1 steps to 50 and episode 2 to 100.
      const float im = i >= 100 && i < 300 ? 50.0f * static_cast<float>(k) : 0.0f;
      const float vm = -70.0f + 0.01f * static_cast<float>(i);
      // The int16 samples hold tenths and the cast truncates toward zero: 100 becomes 1000, and
      // the last voltage -66.01 becomes -660.
      s.int16Data.push_back(static_cast<int16_t>(im * 10));
      s.int16Data.push_back(static_cast<int16_t>(vm * 10));
      s.floatData.push_back(im);
      s.floatData.push_back(vm);
    }
  return Bytes(testing::WriteABF(s));
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the output folder; anything else exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  // The &= chain keeps writing the remaining seeds after one fails and only reports at the end.
  bool ok = true;
  ok &= Put(dir, "abf", "abf2-int16.abf", MakeABF(2, 0));
  ok &= Put(dir, "abf", "abf2-float.abf", MakeABF(2, 1));
  ok &= Put(dir, "abf", "abf1-int16.abf", MakeABF(1, 0));

  ok &= Put(dir, "atf", "episodic.atf", fixtures::MakeEpisodicATF(3, 50));
  ok &= Put(dir, "atf", "gapfree.atf", fixtures::MakeGapFreeATF({"Im", "Vm"}, {"pA", "mV"}, 60));

  ok &= Put(dir, "cnt_snd", "two.cnt", fixtures::MakeCNT(2, 10000, 100));
  ok &= Put(dir, "cnt_snd", "model.snd", fixtures::MakeSND(200));

  ok &= Put(dir, "ddf", "two.ddf", fixtures::MakeDDF({}));
  // A second DDF from a non-default spec: LF line ends and a single pA channel, beside the
  // default-spec file above.
  fixtures::DDFSpec lf;
  lf.eol = "\n";
  lf.channels = 1;
  lf.units = {"pA"};
  ok &= Put(dir, "ddf", "one-lf.ddf", fixtures::MakeDDF(lf));

  ok &= Put(dir, "text_table", "tab.txt", fixtures::MakeTextTable("t\tVm\tIm", 60, "\t", 3));
  ok &= Put(dir, "text_table", "comma.csv", fixtures::MakeTextTable("t,Vm", 60, ",", 2));
  ok &= Put(dir, "text_table", "times.txt", fixtures::MakeTextTable("t", 60, "\t", 1));

  // Spike files: the first byte picks the reader of the spike-file harness.
  std::string asc;
  // 100 spike times from 0 to 0.297 s in steps of 0.003; std::to_string gives six decimals, e.g.
  // "0.003000".
  for (int i = 0; i < 100; ++i) asc += std::to_string(i * 0.003) + "\r\n";
  // Header with an empty first name and two units; each row has a leading "x" field, then r·0.1
  // and r·0.2.
  std::string columns = ",unit_1,unit_2\r\n";
  for (int r = 0; r < 40; ++r)
    columns += "x," + std::to_string(r * 0.1) + "," + std::to_string(r * 0.2) + "\r\n";
  const std::string osf =
      testfiles::MakeOSF({"Mark 1", "Mark 2"}, {{0.1, 0.2, 0.3, 0.4, 0.5}, {1, 2, 3, 4}});
  const std::string ovnd = testfiles::MakeOvnd("4x4", {{"11", {1, 2, 3}}, {"44", {4, 5}}}, 512);
  const std::string multi =
      testfiles::MakeMultiChannel({"21 (a)", "31 (b)"}, {{1000, 2000}, {3000, 4000}});
  const std::string axion = testfiles::MakeAxion(
      "Recording", "48-Well", {{"0.1", "A1_11"}, {"0.2", "B2_12"}, {"0.3", "A1_21"}}, true);
  const std::string ovnb =
      "** Ovantrellium 23.9.01\r\nNumChannels=2\r\nNumSamples=2000\r\nNumColRow=8x8\r\n"
      "ChNames=12;97 ref;\r\n**\r\n";
  // Each spike seed gets a leading byte naming its reader, so the same OSF bytes go to readers 2
  // and 3 and the Axion bytes to readers 0 and 7.
  const std::pair<int, std::string> spikes[] = {{0, axion},   {1, asc},   {2, osf},
                                                {3, osf},     {4, ovnd},  {5, multi},
                                                {6, columns}, {7, axion}, {8, ovnb}};
  for (const auto& [reader, bytes] : spikes)
    ok &= Put(dir, "spike_files", "reader" + std::to_string(reader),
              std::string(1, static_cast<char>(reader)) + bytes);

  // Recordings through the open sequence and the task chains: the first byte
  // picks the (task, extension) row of the chains harness (see its table).
  {
    // Mode 3 recording of two interleaved channels, 6000 samples each.
    testing::SynthABF gap;
    gap.mode = 3;
    gap.channels = {{"Im", "pA"}, {"Vm", "mV"}};
    for (int i = 0; i < 6000; ++i) {
      // In every 700-sample period, samples 601 to 639 form a ramp from -390 up to -10; elsewhere
      // the first channel holds small values 0 to 6.
      const bool event = i % 700 > 600 && i % 700 < 640;
      gap.int16Data.push_back(static_cast<int16_t>(event ? -400 + (i % 700 - 600) * 10 : i % 7));
      // The second channel sits at 300 for the first 20 samples of every 500 and at -600
      // otherwise.
      gap.int16Data.push_back(static_cast<int16_t>(i % 500 < 20 ? 300 : -600));
    }
    std::string plate =
        "** Ovantrellium 23.9.01\r\nHeadSize=256\r\nNumChannels=2\r\nNumEls=2\r\n"
        "NumSamples=2000\r\nADCDt=0.0001\r\nChNames=12;21;\r\n**\r\n";
    // Zero-padding brings the header to the 256 bytes it declares; then 4000 floats follow, 2
    // channels × 2000 samples, with -80 at every 300th and -5 to 5 elsewhere.
    plate.resize(256, '\0');
    for (int i = 0; i < 4000; ++i)
      fixtures::AppendF32(plate, i % 300 == 0 ? -80.0f : static_cast<float>(i % 11) - 5.0f);
    // Rows are not in order and row 19 occurs twice, with the column and Axion files.
    const std::pair<int, std::string> chains[] = {
        {0, MakeABF(2, 0)},
        {1, Bytes(testing::WriteABF(gap))},
        {2, Bytes(testing::WriteABF(gap))},
        {3, fixtures::MakeEpisodicATF(3, 50)},
        {8, fixtures::MakeGapFreeATF({"Im"}, {"pA"}, 600)},
        {9, fixtures::MakeTextTable("t\tIm", 600, "\t", 2)},
        {12, fixtures::MakeTextTable("t", 60, "\t", 1)},
        {7, fixtures::MakeDDF({})},
        {15, fixtures::MakeDDF({})},
        {6, fixtures::MakeSND(200)},
        {11, fixtures::MakeCNT(1, 10000, 100)},
        {16, asc},
        {17, osf},
        {18, ovnd},
        {19, columns},
        {19, axion},
        {20, plate},
    };
    // The running counter k keeps names unique, so the two row-19 seeds become "row19-14" and
    // "row19-15" instead of overwriting each other.
    int k = 0;
    for (const auto& [row, bytes] : chains)
      ok &= Put(dir, "chains", "row" + std::to_string(row) + "-" + std::to_string(k++),
                std::string(1, static_cast<char>(row)) + bytes);
    // The structured entry: 128, the kind of recording (0..6), then choices;
    // mid-range choices and a few spreads of them.
    for (int kind = 0; kind < 7; ++kind)
      for (int spread = 0; spread < 3; ++spread) {
        std::string choices(120, static_cast<char>(0x80));
        for (size_t i = 0; i < choices.size(); ++i)
          choices[i] = static_cast<char>((0x80 + spread * 37 * static_cast<int>(i)) & 0xFF);
        ok &= Put(dir, "chains", "structured" + std::to_string(kind) + "-" + std::to_string(spread),
                  std::string(1, static_cast<char>(128)) + static_cast<char>(kind) + choices);
      }
    // Trains, plates and MEA files with every plot code of the spike-train
    // boxes (the 13th to 16th choices), and the settings before them varied.
    for (int kind : {2, 3, 4, 6})
      for (int code = 0; code < 23; ++code) {
        std::string choices(120, static_cast<char>(0x80));
        // The first 12 choices run code, code+1, … code+11; the rest stay 0x80.
        for (int i = 0; i < 12; ++i) choices[i] = static_cast<char>(code + i);
        // Box codes wrap at 23, e.g. code 21 gives 21, 22, 0, 1.
        for (int box = 0; box < 4; ++box) choices[12 + box] = static_cast<char>((code + box) % 23);
        ok &= Put(dir, "chains", "codes" + std::to_string(kind) + "-" + std::to_string(code),
                  std::string(1, static_cast<char>(128)) + static_cast<char>(kind) + choices);
      }
    ok &= Put(dir, "spike_columns", "columns.csv", columns);
    // The second list names its electrodes in its header and leaves one cell empty.
    ok &= Put(dir, "spike_columns", "named.csv", "A1_11,A1_12,B2_3\r\n0.1,0.2,0.3\r\n0.5,,0.9\r\n");
  }

  // Settings and colors are reset to their defaults first, so the written file holds the default
  // global settings.
  SetDefaults();
  SetDefaultColors();
  NoWindowSettingsView none;
  ok &= Put(dir, "settings", "defaults.ini", BuildGlobalSettingsText(none));

  // Any failed write gives exit code 1, kept apart from the usage error's 2.
  if (!ok) {
    std::fprintf(stderr, "make_seeds: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}

// Bogus input for every spike-time, spike-list and ovnb entry point: empty
// and random bytes, truncated and hostile headers, and each synthetic file and
// the real spike list cut at ten lengths. Every input gives a value or a
// refusal; the sanitizer build catches any read or write outside a view.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/ovnb.h"
#include "readers/formats/spike_list.h"
#include "readers/formats/spike_times.h"
#include "support/reader_test_support.h"
#include "support/spike_file_builders.h"

namespace ovn {
namespace {

using testfiles::MakeAxion;
using testfiles::MakeMultiChannel;
using testfiles::MakeOSF;
using testfiles::MakeOvnd;

// Every count of every plate view lies within its sub-channel's capacity.
void ExpectCountsInBounds(const std::string& what) {
  // The views of all four plate sizes are checked whichever layout the last parser used, both
  // sub-channels of each electrode, so a count left out of range in any layout fails the test.
  for (int wells : {1, 24, 48, 96}) {
    const int32_t cap = MEASpikesPerSub(wells);
    for (int w = 0; w < wells; ++w)
      for (int e = 0; e < MEAElectrodesPerWell(wells); ++e)
        for (int s = 0; s < 2; ++s) {
          int32_t n = *MEASpikeCountRef(wells, w, e, s);
          ASSERT_TRUE(n >= 0 && n <= cap) << what << ": plate " << wells << " well " << w
                                          << " electrode " << e << " count " << n;
        }
  }
  ASSERT_TRUE(ev.SpikeCount >= 0 && ev.SpikeCount <= kEventCapacity) << what;
}

// Runs every byte entry point on `bytes`.
void RunAll(std::string_view bytes, const std::string& what) {
  // The four detection results are discarded: only that detection returns on these bytes matters.
  uint8_t a, b, c, d;
  DetectCSVKindText(bytes, a, b, c, d);
  ParseASCSpikes(bytes);
  ExpectCountsInBounds(what + " asc");
  // The same bytes go through ParseOSFUnit with three different unit arguments.
  for (int unit : {1, 2, 8}) ParseOSFUnit(bytes, unit);
  ParseOSFFile(bytes);
  ExpectCountsInBounds(what + " osf");
  ParseOvndSpikes(bytes);
  ExpectCountsInBounds(what + " ovnd");
  ParseMultiChannelCSV(bytes);
  ExpectCountsInBounds(what + " multi channel");
  ParseSpikeColumnsCSV(bytes);
  ExpectCountsInBounds(what + " spike columns");
  ParseAxionCSV(bytes);
  ExpectCountsInBounds(what + " axion");
  uint8_t valid;
  // A header accepted from bogus bytes must still give a sample count above 1000 and no larger
  // than the trace store, so reads sized by it stay inside the store.
  valid = ParseOvnbHeader(bytes).ok;
  if (valid) {
    EXPECT_GT(ovnb.OvnbSamples, 1000) << what;
    EXPECT_LE(ovnb.OvnbSamples, kTraceStoreSize) << what;
  }
}

class SpikeFilesBogus : public testing::SpikeFileTest {};

TEST_F(SpikeFilesBogus, HostileInputs) {
  // Head size and spike count at or beyond the int64 limit, a negative and a non-numeric count,
  // and a channel name off a 4x4 grid.
  std::string ovndHuge =
      "** Ovantrellium\r\nHeadSize=99999999999999\r\nNumColRow=4x4\r\n"
      "NumSpikes=9223372036854775807;5;-3;\r\nChNames=F9_99;A1_11;A1_12;\r\n**\r\n";
  std::string ovndNeg =
      "** Ovantrellium\r\nHeadSize=-400\r\nNumSpikes=2;x;\r\nChNames=11;12;\r\n**\r\n";
  // Every header count at the int64 limit, and 5000 semicolons that give far more empty channel
  // names than the one channel declared.
  std::string ovnbHuge =
      "** Ovantrellium\r\nHeadSize=9223372036854775807\r\nNumChannels=1\r\n"
      "NumEls=9223372036854775807\r\nNumWells=9223372036854775807\r\n"
      "NumSamples=5000\r\nChNames=" +
      std::string(5000, ';') + "\r\n**\r\n";
  // Electrode names with an unknown row, a column number past int32, a time of 1e400 that
  // overflows a double, a negative time and a bare underscore.
  std::string axionNames =
      "Investigator,,Time (s),Electrode,A\r\nRecording,,\r\nPlate Type,96,\r\n"
      ",,1,Z99_99,\r\n,,1,A2147483648_11,\r\n,,1e400,A1_11,\r\n,,-1,_,\r\n";
  // A unit number past any integer type, a negative one, and a row of 100,000 empty fields before
  // its single value.
  std::string columnsHuge = std::string(",,,,") + "unit_99999999999999999999,unit_-1,unit_5" +
                            "\r\n" + std::string(100000, ',') + "1\r\n";
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"one byte", "\r"},
      {"line ends only", std::string(5000, '\n')},
      {"ovnd first line only", "** Ovantrellium"},
      {"ovnd huge counts", ovndHuge},
      {"ovnd negative head size", ovndNeg},
      {"ovnb huge header values", ovnbHuge},
      {"axion odd names", axionNames},
      {"spike columns huge", columnsHuge},
      {"nul bytes", std::string(4096, '\0')},
      {"minus ones",
       [] {
         std::string s(2048, 'M');
         for (int i = 0; i < 200; ++i) testfiles::AppendF64(s, -1.0);
         return s;
       }()},
  };
  for (const auto& [name, bytes] : cases) RunAll(bytes, name);
}

TEST_F(SpikeFilesBogus, RandomBytes) {
  // The seed is fixed and printed, so a failing input can be made again; each of the 40 inputs
  // holds 0 to 8,999 bytes.
  const unsigned seed = 20261213;
  std::printf("random bytes seed %u\n", seed);
  std::mt19937 rng(seed);
  for (int k = 0; k < 40; ++k) {
    std::string s(static_cast<size_t>(rng() % 9000), '\0');
    for (char& c : s) c = static_cast<char>(rng());
    // Every fourth input from k = 1 begins with the first line of the ovnd and ovnb headers, and
    // every fourth from k = 2 with the Axion first field, so the random bytes reach past the
    // format checks; a string shorter than the prefix grows to hold it.
    if (k % 4 == 1) s.replace(0, std::min<size_t>(s.size(), 17), "** Ovantrellium\r\n");
    if (k % 4 == 2) s.replace(0, std::min<size_t>(s.size(), 14), "Investigator,,");
    RunAll(s, "random " + std::to_string(k));
  }
}

// Cuts at ten lengths spread over the file, each a little off the even tenths.
std::vector<size_t> TenCuts(size_t size) {
  std::vector<size_t> cuts;
  // Cut k is size·k/10 + 7k, capped at the size: 1,000 bytes give 0, 107, 214, … 963. The first
  // cut is always empty, and a small file can be cut at its full size more than once.
  for (size_t k = 0; k < 10; ++k) cuts.push_back(std::min(size, size * k / 10 + k * 7));
  return cuts;
}

TEST_F(SpikeFilesBogus, SyntheticFilesCutAtTenLengths) {
  std::vector<testfiles::OvndChannel> chans;
  for (int i = 0; i < 40; ++i) {
    testfiles::OvndChannel ch;
    // Channel 0 is named "A1_11" and channel 39 "D4_44".
    ch.name = std::string(1, char('A' + i % 4)) + std::to_string(i % 6 + 1) + "_" +
              std::to_string(i % 4 + 1) + std::to_string(i / 10 + 1);
    // Channel i holds 30 spikes, 0.1 s apart, starting at i seconds.
    for (int j = 0; j < 30; ++j) ch.times.push_back(0.1f * j + i);
    chans.push_back(ch);
  }
  std::vector<std::vector<double>> rows;
  for (int r = 0; r < 50; ++r) rows.push_back({r * 100.0, r * 150.0, r * 175.0});
  std::vector<testfiles::AxionRow> arows;
  for (int r = 0; r < 60; ++r)
    arows.push_back({std::to_string(r * 0.01),
                     "B" + std::to_string(r % 8 + 1) + "_" + std::to_string(r % 4 + 1) + "1"});
  std::string asc;
  for (int i = 0; i < 300; ++i) asc += std::to_string(i * 0.003) + "\r\n";
  std::string columns = ",unit_1,unit_2,unit_3\r\n";
  for (int r = 0; r < 80; ++r)
    columns += "x," + std::to_string(r * 0.1) + ",," + std::to_string(r * 0.2) + "\r\n";

  const std::pair<const char*, std::string> files[] = {
      {"asc", asc},
      {"osf",
       MakeOSF({"Mark 1", "Mark 2", "Mark 3"}, {{0.1, 0.2, 0.3, 0.4, 0.5}, {1, 2, 3, 4}, {5, 6}})},
      {"ovnd 4x4", MakeOvnd("4x4", chans)},
      {"ovnd 8x8", MakeOvnd("8x8", {{"11", {1, 2, 3}}, {"88", {4, 5}}})},
      {"multi channel", MakeMultiChannel({"21 (a)", "31 (b)", "41 (c)"}, rows)},
      {"spike columns", columns},
      {"axion", MakeAxion("Recording", "48-Well", arows, true)},
  };
  for (const auto& [name, bytes] : files)
    for (size_t cut : TenCuts(bytes.size()))
      RunAll(std::string_view(bytes).substr(0, cut),
             std::string(name) + " cut at " + std::to_string(cut));
}

TEST_F(SpikeFilesBogus, RealSpikeListCutAtTenLengths) {
  std::string bytes;
  ASSERT_TRUE(
      ReadWholeFile(std::filesystem::path(OVN_DATA_DIR) / "plate1_DIV3_spike_list.csv", bytes));
  for (size_t cut : TenCuts(bytes.size())) {
    std::string_view part = std::string_view(bytes).substr(0, cut);
    bool ok = ParseAxionCSV(part).ok;
    ExpectCountsInBounds("real list cut at " + std::to_string(cut));
    // The total counts only accepted cuts, so a refused cut adds nothing to it.
    int total = 0;
    if (ok) {
      ASSERT_EQ(rec.PlateWells, 48);
      for (int w = 0; w < 48; ++w)
        for (int e = 0; e < 16; ++e) total += *MEASpikeCountRef(48, w, e, 0);
    }
    // The plate-type line is line 12: earlier cuts refuse, later ones keep a prefix.
    EXPECT_LE(total, 100'957) << cut;
    if (cut > 2000) {
      EXPECT_TRUE(ok) << cut;
    }
    if (cut < 200) {
      EXPECT_FALSE(ok) << cut;
    }
  }
}

TEST_F(SpikeFilesBogus, OvnbFileCutAtTenLengths) {
  std::string h =
      "** Ovantrellium\r\nHeadSize=256\r\nNumChannels=6\r\nNumEls=3\r\nNumWells=2\r\n"
      "NumSamples=1200\r\nChNames=a;b;c;d;e;f;\r\n**\r\n";
  // The header is padded with NUL bytes up to its HeadSize of 256, and six channels of 1,200
  // floats follow it.
  h.resize(256, '\0');
  for (int k = 0; k < 6 * 1200; ++k) testfiles::AppendF32(h, float(k));
  const auto p = testfiles::OutDir() / "cut.ovnb";
  for (size_t cut : TenCuts(h.size())) {
    testfiles::WriteFile(p, h.substr(0, cut));
    uint8_t valid = 0;
    valid = ReadOvnbHeader(p).ok;
    // A cut that ends inside the header is refused, and no trace can be loaded from it.
    if (!valid) continue;
    for (int w = 0; w < 2; ++w)
      for (int e = 0; e < 3; ++e) {
        // Electrode e of well w is channel w·3 + e, and its trace ends after that channel's 4,800
        // bytes: w = 1, e = 2 ends at 256 + 6·4800 = 29,056, the whole file. The load must succeed
        // exactly when the cut reaches that end.
        int64_t end = 256 + (int64_t(w) * 3 + e + 1) * 4 * 1200;
        EXPECT_EQ(LoadElectrodeTrace(p, w, e).ok, static_cast<int64_t>(cut) >= end) << cut;
      }
  }
}

}  // namespace
}  // namespace ovn

// The binary spike-time file: channel by channel as the MEA detection writes
// it, whole plates, the header that grows with many channel names, what is
// extended and what replaced, safe replacement; and the batch list.
#include "results/spike_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/ovnb.h"
#include "readers/formats/spike_times.h"
#include "readers/io/reader_notes.h"
#include "readers/open/open_recording.h"
#include "results/batch_list.h"
#include "results/export_file.h"
#include "results/results_test_util.h"

namespace ovn {
namespace {

using testutil::FakeHost;
using testutil::TempCwd;
namespace fs = std::filesystem;

constexpr const char* kDate = "2026-12-13 10:11:12";

struct Record {
  float time, cls;
};
// The records after HeadSize, and the header text up to its "**" line.
void SplitOvnd(const std::string& bytes, std::string& header, std::vector<Record>& records) {
  const size_t end = bytes.find("\r\n**\r\n");
  header = end == std::string::npos ? "" : bytes.substr(0, end + 6);
  const size_t hs = bytes.find("HeadSize=");
  const int64_t headSize = std::atoll(bytes.c_str() + hs + 9);
  records.resize((bytes.size() - static_cast<size_t>(headSize)) / 8);
  std::memcpy(records.data(), bytes.data() + headSize, records.size() * 8);
}

class SpikeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReserveSampleStore());
    ResetEventStore();
    ResetRecordingStore();
    ovnb = OvnbState{};
    cfg.Layout8x8 = 1;
    cfg.Layout10x6 = 0;
    ovnb.Layout4x4 = 0;
    for (int e = 0; e < 64; ++e)
      rec.ElectrodeNames[e] = std::to_string(e % 8 + 1) + std::to_string(e / 8 + 1);
  }
  // Electrode (w, e) detected with n spikes at w + e / 100 + j / 1000 s.
  void Detect(int w, int e, int n) {
    ovnb.SelWell = w;
    ovnb.SelElectrode = e;
    ev.MEASpikeCount = n;
    for (int j = 0; j < n; ++j) {
      ev.SpikeTimes[j] = static_cast<float>(w + e / 100.0 + j / 1000.0);
      ev.SpikeFlag[j] = static_cast<uint8_t>(j % 3);
    }
  }
};

// Three electrodes in order: three counts, three names, the spikes one
// channel after the other; the first electrode again starts afresh.
TEST_F(SpikeFileTest, ElectrodesAddChannelsAndTheFirstStartsAfresh) {
  TempCwd cwd("ovnd_channels");
  FakeHost host;
  const int counts[] = {3, 0, 2};  // an electrode without spikes adds a count of 0
  for (int e = 0; e < 3; ++e) {
    Detect(0, e, counts[e]);
    EXPECT_EQ(ExportSpikesOvnd(cwd.dir(), "plate7.ovnb", kDate),
              e == 0 ? OvndWrite::NewFile : OvndWrite::Extended);
  }
  std::string header;
  std::vector<Record> r;
  SplitOvnd(testutil::ReadFile("plate7.ovnd"), header, r);
  EXPECT_EQ(header,
            "** Ovantrellium 23.9.01\r\nHeadSize=4096\r\nFileCreated=2026-12-13 10:11:12\r\n"
            "TaskCreate=5\r\nTaskTarget=3,8\r\nNumColRow=8x8\r\nNumChannels=3\r\n"
            "NumSpikes=3;0;2;\r\nChNames=11;21;31;\r\nChPlaces=0;1;2;\r\n**\r\n");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_FLOAT_EQ(r[0].time, 0.0f);
  EXPECT_FLOAT_EQ(r[2].time, 0.002f);
  EXPECT_EQ(r[2].cls, 2.0f);
  EXPECT_FLOAT_EQ(r[3].time, 0.02f);
  EXPECT_FLOAT_EQ(r[4].time, 0.021f);

  // The project's reader reads the channels back into their electrodes.
  ASSERT_TRUE(ReadOvndSpikes("plate7.ovnd").ok);
  EXPECT_EQ(rec.MEASpikeCounts1[0 * 2], 3);
  EXPECT_EQ(rec.MEASpikeCounts1[1 * 2], 0);
  EXPECT_EQ(rec.MEASpikeCounts1[2 * 2], 2);
  EXPECT_EQ(rec.TraceStore[MEASpikeIndex(1, 0, 2, 0, 1)], 0.021f);

  Detect(0, 0, 1);
  EXPECT_EQ(ExportSpikesOvnd(cwd.dir(), "plate7.ovnb", kDate), OvndWrite::NewFile);
  SplitOvnd(testutil::ReadFile("plate7.ovnd"), header, r);
  EXPECT_NE(header.find("NumChannels=1\r\nNumSpikes=1;\r\nChNames=11;\r\nChPlaces=0;\r\n"),
            std::string::npos);
  EXPECT_EQ(r.size(), 1u);
  EXPECT_TRUE(host.messages.empty());
}

TEST(OvndNameTest, StemUpToTheLastDot) {
  EXPECT_EQ(OvndFileName("plate7.ovnb"), "plate7.ovnd");
  EXPECT_EQ(OvndFileName("a.b.ovnb"), "a.b.ovnd");
  EXPECT_EQ(OvndFileName("plate"), "ovnd");
}

// The next electrode extends a spike-time file and starts a new file over
// one that is not a spike-time file.
TEST_F(SpikeFileTest, ExtendsASpikeTimeFileAndStartsAfreshOverAnyOtherFile) {
  TempCwd cwd("ovnd_extend");
  FakeHost host;
  const OvndPlate mine{kDate, 5, "8x8", 1};
  const float t[] = {1.0f, 2.0f}, own[] = {1.5f};
  const OvndChannelData first{"11", t, nullptr, 2}, second{"21", own, nullptr, 1};
  std::string scratch;
  const struct {
    const char* what;
    std::function<void()> spoil;
    OvndWrite written;
    int firstCount;  // electrode 11 read back
  } cases[] = {
      {"spike-time file", [] {}, OvndWrite::Extended, 2},
      {"foreign file", [&] { WriteFileAtomically("x.ovnd", "not a spike file\r\n", scratch); },
       OvndWrite::NewFile, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    ASSERT_TRUE(WriteOvndFile("x.ovnd", mine, {first}, error));
    c.spoil();
    EXPECT_EQ(AddOvndChannel("x.ovnd", mine, second, false, error), c.written);
    ASSERT_TRUE(ReadOvndSpikes("x.ovnd").ok);
    EXPECT_EQ(rec.MEASpikeCounts1[0], c.firstCount);
    EXPECT_EQ(rec.MEASpikeCounts1[2], 1);
    EXPECT_EQ(rec.TraceStore[MEASpikeIndex(1, 0, 1, 0, 0)], 1.5f);
  }
}

// Every electrode of one array written as the MEA detection writes it reads
// back as the same trains under the same names: one array of 4 x 4 (marked
// "NumWells=1", not a 24-well plate), and arrays whose recording names no
// electrode (the layout's names are written).
TEST_F(SpikeFileTest, OneArrayReadsBackAsItsTrainsAndNames) {
  struct Case {
    const char* what;
    const char* layout;
    int electrodes;
    bool named;
  };
  const Case cases[] = {{"4x4 named", "4x4", 16, true},
                        {"4x4 unnamed", "4x4", 16, false},
                        {"8x8 unnamed", "8x8", 64, false}};
  for (const Case& c : cases) {
    TempCwd cwd("ovnd_array");
    FakeHost host;
    ovnb.WellNum = 1;
    ovnb.ElNum = c.electrodes;
    cfg.Layout8x8 = std::string(c.layout) == "8x8";
    ovnb.Layout4x4 = std::string(c.layout) == "4x4";
    for (int e = 0; e < 64; ++e)
      rec.ElectrodeNames[e] =
          c.named && e < 16 ? std::to_string(e % 4 + 1) + std::to_string(e / 4 + 1) : "";
    for (int e = 0; e < c.electrodes; ++e) {
      Detect(0, e, e % 5 + 1);
      ASSERT_NE(ExportSpikesOvnd(cwd.dir(), "array.ovnb", kDate), OvndWrite::Failed) << c.what;
    }
    const std::string bytes = testutil::ReadFile("array.ovnd");
    EXPECT_EQ(bytes.find("NumWells=1\r\n") != std::string::npos, c.electrodes == 16) << c.what;
    ASSERT_TRUE(ReadOvndSpikes("array.ovnd").ok) << c.what;
    EXPECT_EQ(rec.PlateWells, 1) << c.what;
    EXPECT_EQ(rec.ElectrodesInUse, c.electrodes) << c.what;
    const int columns = c.electrodes == 16 ? 4 : 8;
    for (int e = 0; e < c.electrodes; ++e) {
      ASSERT_EQ(rec.MEASpikeCounts1[e * 2], e % 5 + 1) << c.what << " " << e;
      for (int j = 0; j <= e % 5; ++j)
        EXPECT_EQ(rec.TraceStore[MEASpikeIndex(1, 0, e, 0, j)],
                  static_cast<float>(e / 100.0 + j / 1000.0))
            << c.what << " " << e;
      EXPECT_EQ(rec.ElectrodeNames[e],
                std::to_string(e % columns + 1) + std::to_string(e / columns + 1))
          << c.what << " " << e;
    }
  }
}

// Every electrode of a recording written as the MEA detection writes it
// reopens as the same train under the same name, whatever the recording
// calls its electrodes: names without column and row digits ("ch1", "A1",
// "E-07"), names whose digits give another electrode ("Electrode 13",
// "ch11"), one name used for many electrodes. For each layout: one array of 4 x 4, 8 x 8 and
// 10 x 6 electrodes, plates of 24 and 48 wells of 4 x 4. No channel is
// placed by its order, so the reader has nothing to note.
TEST_F(SpikeFileTest, EveryLayoutReopensAsWrittenWhateverItsNames) {
  struct Layout {
    const char* what;
    int wells, electrodes;
    uint8_t l10x6, l8x8, l4x4;
  };
  const Layout layouts[] = {{"4x4 array", 1, 16, 0, 0, 1},
                            {"8x8", 1, 64, 0, 1, 0},
                            {"10x6", 1, 60, 1, 0, 0},
                            {"24 wells", 24, 16, 0, 0, 1},
                            {"48 wells", 48, 16, 0, 0, 1}};
  // The names of one recording mix every kind, electrode by electrode.
  const auto nameOf = [](int k) -> std::string {
    const std::string number = std::to_string(k + 1);
    switch (k % 5) {
      case 0:
        return "ch" + number;  // "ch11" reads as column 1, row 1
      case 1:
        return std::string(1, static_cast<char>('A' + k / 9 % 26)) + std::to_string(k % 9 + 1);
      case 2:
        return "Electrode " + number;  // "Electrode 13" reads as column 1, row 3
      case 3:
        return "E-" + std::string(number.size() < 2 ? 1 : 0, '0') + number;
      default:
        return "El 21";  // one name for many electrodes
    }
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    TempCwd cwd("ovnd_names");
    FakeHost host;
    ovnb.WellNum = l.wells;
    ovnb.ElNum = l.electrodes;
    cfg.Layout10x6 = l.l10x6;
    cfg.Layout8x8 = l.l8x8;
    ovnb.Layout4x4 = l.l4x4;
    const auto named = [&](int w, int e) -> std::string& {
      if (l.wells == 24) return rec.ElectrodeNames24[w][e];
      if (l.wells == 48) return rec.ElectrodeNames48[w][e];
      return rec.ElectrodeNames[e];
    };
    for (int w = 0; w < l.wells; ++w)
      for (int e = 0; e < l.electrodes; ++e) named(w, e) = nameOf(w * l.electrodes + e);
    // On a plate the first two wells and the last are detected (each
    // channel rewrites the file); the other wells stay without spikes.
    const auto detected = [&](int w) { return w < 2 || w == l.wells - 1; };
    const auto spikes = [](int k) { return k % 7 == 3 ? 0 : 1 + k % 6; };
    for (int w = 0; w < l.wells; ++w)
      for (int e = 0; e < l.electrodes && detected(w); ++e) {
        Detect(w, e, spikes(w * l.electrodes + e));
        ASSERT_NE(ExportSpikesOvnd(cwd.dir(), "rec.ovnb", kDate), OvndWrite::Failed);
      }
    for (int w = 0; w < l.wells; ++w)
      for (int e = 0; e < l.electrodes; ++e) named(w, e) = "stale";
    ResetRecordingStore();
    ClearReaderNotes();
    ASSERT_TRUE(ReadOvndSpikes("rec.ovnd").ok);
    EXPECT_TRUE(reader_notes.empty()) << reader_notes.front();
    ASSERT_EQ(rec.PlateWells, l.wells);
    ASSERT_EQ(rec.ElectrodesInUse, l.electrodes);
    const int perWell = l.wells == 1 ? 64 : 16;
    for (int w = 0; w < l.wells; ++w)
      for (int e = 0; e < perWell; ++e) {
        const int k = w * l.electrodes + e;
        const int expected = e < l.electrodes && detected(w) ? spikes(k) : 0;
        ASSERT_EQ(*MEASpikeCountRef(l.wells, w, e, 0), expected) << w << " " << e;
        for (int j = 0; j < expected; ++j)
          ASSERT_EQ(rec.TraceStore[MEASpikeIndex(l.wells, w, e, 0, j)],
                    static_cast<float>(w + e / 100.0 + j / 1000.0))
              << w << " " << e << " " << j;
        if (e < l.electrodes && detected(w)) {
          EXPECT_EQ(named(w, e), nameOf(k)) << w << " " << e;
        }
      }
  }
}

// A file of one 4 x 4 array written before such files were marked
// "NumWells=1" (its header has no NumWells line) is the same recording's:
// the next electrode extends it, and the header gets the mark, rather than
// replacing the channels saved before with a new file of one channel.
TEST_F(SpikeFileTest, UnmarkedOneArrayFileIsExtendedNotReplaced) {
  TempCwd cwd("ovnd_unmarked_array");
  FakeHost host;
  const OvndPlate array{kDate, 5, "4x4", 1};
  const float t[] = {1.0f, 2.0f};
  const OvndChannelData first{"11", t, nullptr, 2}, second{"21", t, nullptr, 1};
  std::string error;
  ASSERT_TRUE(WriteOvndFile("a.ovnd", array, {first}, error));
  // The header as the earlier writer wrote it: no NumWells line, the same
  // header area (padded with zeros) and records.
  std::string bytes = testutil::ReadFile("a.ovnd");
  const size_t mark = bytes.find("NumWells=1\r\n");
  ASSERT_NE(mark, std::string::npos);
  bytes.erase(mark, 12);
  bytes.insert(bytes.find("\r\n**\r\n") + 6, std::string(12, '\0'));
  ASSERT_TRUE(WriteFileAtomically("a.ovnd", bytes, error));

  EXPECT_EQ(AddOvndChannel("a.ovnd", array, second, false, error), OvndWrite::Extended);
  const std::string after = testutil::ReadFile("a.ovnd");
  EXPECT_NE(after.find("NumWells=1\r\nNumChannels=2\r\nNumSpikes=2;1;\r\nChNames=11;21;\r\n"),
            std::string::npos);
  ASSERT_TRUE(ReadOvndSpikes("a.ovnd").ok);
  EXPECT_EQ(rec.PlateWells, 1);
  EXPECT_EQ(rec.MEASpikeCounts1[0], 2);
  EXPECT_EQ(rec.MEASpikeCounts1[2], 1);
}

// 48 wells x 16 electrodes: 768 names and counts outgrow 4,096 bytes. The
// first 486 channels fit into 4,096 bytes and read back as a 48-well plate;
// adding electrodes one by one grows the header area (never cut, never over
// the records) and the reader reads every channel back into its well and
// electrode.
TEST_F(SpikeFileTest, FortyEightWellPlateGrowsTheHeaderAndReadsBack) {
  TempCwd cwd("ovnd_48");
  FakeHost host;
  ovnb.WellNum = 48;
  ovnb.ElNum = 16;
  cfg.Layout8x8 = 0;
  ovnb.Layout4x4 = 1;
  constexpr int kFirst = 486, kLast = 496;  // channels written at once, then one by one
  std::vector<std::vector<float>> times(48 * 16);
  std::vector<OvndChannelData> channels;
  for (int w = 0; w < 48; ++w)
    for (int e = 0; e < 16; ++e) {
      const int k = w * 16 + e;
      rec.ElectrodeNames48[w][e] = OvndElectrodeName(48, w, e);
      for (int j = 0; j < k % 5; ++j)
        times[k].push_back(static_cast<float>(w + e / 100.0 + j / 1000.0));
      if (k < kFirst)
        channels.push_back({rec.ElectrodeNames48[w][e], times[k].data(), nullptr,
                            static_cast<int64_t>(times[k].size())});
    }
  // Every channel written reads back into its well and electrode, the
  // rest of the plate without spikes.
  const auto readBack = [&](int written) {
    ASSERT_TRUE(ReadOvndSpikes("p48.ovnd").ok);
    EXPECT_EQ(rec.PlateWells, 48);
    int wrong = 0;
    for (int k = 0; k < 48 * 16; ++k) {
      const int n = k < written ? k % 5 : 0;
      bool same = rec.MEASpikeCounts48[k * 2] == n;
      for (int j = 0; same && j < n; ++j)
        same = rec.TraceStore[MEASpikeIndex(48, k / 16, k % 16, 0, j)] == times[k][j];
      wrong += !same;
    }
    EXPECT_EQ(wrong, 0) << "channels of " << written << " that read back otherwise";
  };
  std::string error;
  ASSERT_TRUE(WriteOvndFile("p48.ovnd", {kDate, 5, "4x4", 48}, channels, error));
  EXPECT_NE(testutil::ReadFile("p48.ovnd").find("HeadSize=4096\r\n"), std::string::npos);
  readBack(kFirst);
  for (int k = kFirst; k < kLast; ++k) {
    Detect(k / 16, k % 16, k % 5);
    ASSERT_EQ(ExportSpikesOvnd(cwd.dir(), "p48.ovnb", kDate), OvndWrite::Extended) << k;
  }
  const std::string bytes = testutil::ReadFile("p48.ovnd");
  std::string header;
  std::vector<Record> r;
  SplitOvnd(bytes, header, r);
  EXPECT_NE(header.find("HeadSize=8192\r\n"), std::string::npos) << header.substr(0, 80);
  EXPECT_NE(header.find("NumWells=48\r\nNumChannels=496\r\n"), std::string::npos);
  EXPECT_GT(header.size(), 4096u);
  EXPECT_EQ(bytes[header.size()], '\0');  // zero bytes up to HeadSize

  readBack(kLast);
  EXPECT_TRUE(host.messages.empty());
}

// A whole plate list at once (24 wells) and a single train read back.
TEST_F(SpikeFileTest, PlateListAndSingleTrainRoundTrip) {
  TempCwd cwd("ovnd_plate");
  rec.PlateWells = 24;
  for (int w = 0; w < 24; ++w)
    for (int e = 0; e < 16; ++e) {
      const int n = (w + e) % 4;
      *MEASpikeCountRef(24, w, e, 0) = n;
      for (int j = 0; j < n; ++j)
        rec.TraceStore[MEASpikeIndex(24, w, e, 0, j)] = w * 1.5f + e * 0.01f + j * 0.25f;
    }
  std::string error;
  ASSERT_TRUE(ExportPlateOvnd("p24.ovnd", kDate, error)) << error;
  const std::vector<int32_t> before(std::begin(rec.MEASpikeCounts24),
                                    std::end(rec.MEASpikeCounts24));
  std::vector<float> times;
  for (int w = 0; w < 24; ++w)
    for (int e = 0; e < 16; ++e)
      for (int j = 0; j < (w + e) % 4; ++j)
        times.push_back(rec.TraceStore[MEASpikeIndex(24, w, e, 0, j)]);
  ResetRecordingStore();
  ASSERT_TRUE(ReadOvndSpikes("p24.ovnd").ok);
  EXPECT_EQ(rec.PlateWells, 24);
  size_t k = 0;
  for (int w = 0; w < 24; ++w)
    for (int e = 0; e < 16; ++e) {
      ASSERT_EQ(rec.MEASpikeCounts24[(w * 16 + e) * 2], before[(w * 16 + e) * 2]);
      for (int j = 0; j < (w + e) % 4; ++j)
        EXPECT_EQ(rec.TraceStore[MEASpikeIndex(24, w, e, 0, j)], times[k++]);
    }

  rec.PlateWells = 96;
  EXPECT_FALSE(ExportPlateOvnd("p96.ovnd", kDate, error));
  EXPECT_FALSE(fs::exists("p96.ovnd"));

  ev.SpikeCount = 4;
  for (int j = 0; j < 4; ++j) ev.SpikeTimes[j] = 0.5f + j;
  ASSERT_TRUE(ExportTrainOvnd("one.ovnd", kDate, error));
  ASSERT_TRUE(ReadOvndSpikes("one.ovnd").ok);
  EXPECT_EQ(rec.MEASpikeCounts1[0], 4);
  EXPECT_EQ(rec.TraceStore[MEASpikeIndex(1, 0, 0, 0, 3)], 3.5f);
}

// fault: "Detect and save MEA spike times" on an electrode whose detection
// filled the spike store said where it stopped, but the file did not: a
// reopen took the channel's spikes over the whole recording. Each channel
// now keeps the time its store filled at (ChFullAt, only in files where a
// channel filled, "0" for the others), and a reopen marks its list full
// from there on; so do the plate and train exports of the spike-train task.
TEST_F(SpikeFileTest, ChannelsThatFilledTheirStoreReopenWithWhereTheyStopped) {
  TempCwd cwd("ovnd_full");
  FakeHost host;
  // Electrode 1 fills the store: its last spike at 0.01 + 98.303 s, the
  // detection stopped at 98.3135 s; 0 and 2 hold every spike.
  const struct {
    int spikes;
    double fullAt;
    const char* fullAtLine;  // the header's line after the electrode; "" none
  } electrodes[] = {{3, 0, ""},
                    {kEventCapacity, 98.3135, "ChFullAt=0;98.3135;\r\n"},
                    {2, 0, "ChFullAt=0;98.3135;0;\r\n"}};
  for (int e = 0; e < 3; ++e) {
    Detect(0, e, electrodes[e].spikes);
    ev.SpikeStoreFullAt = electrodes[e].fullAt;
    ASSERT_NE(ExportSpikesOvnd(cwd.dir(), "full.ovnb", kDate), OvndWrite::Failed);
    const std::string bytes = testutil::ReadFile("full.ovnd");
    const std::string fullAt = electrodes[e].fullAtLine;
    EXPECT_EQ(bytes.find("ChFullAt="), fullAt.empty() ? std::string::npos : bytes.find(fullAt));
    if (!fullAt.empty()) {
      EXPECT_NE(bytes.find("ChPlaces=0;1" + std::string(e == 2 ? ";2" : "") + ";\r\n" + fullAt +
                           "**\r\n"),
                std::string::npos);
    }
  }
  ClearMEAListsFull();
  ASSERT_TRUE(ReadOvndSpikes("full.ovnd").ok);
  EXPECT_EQ(rec.MEASpikeCounts1[0], 3);
  EXPECT_EQ(rec.MEASpikeCounts1[1 * 2], kEventCapacity);
  EXPECT_EQ(rec.MEASpikeCounts1[2 * 2], 2);
  EXPECT_EQ(rec.MEAListFullAt1[0], 0.0f);
  EXPECT_EQ(rec.MEAListFullAt1[1 * 2], 98.3135f);
  EXPECT_EQ(rec.MEAListFullAt1[2 * 2], 0.0f);

  // The plate list of 24 wells whose reader filled electrode 5 of well 3
  // at 7.25 s, written and read back: the same electrode alone is full.
  ResetRecordingStore();
  rec.PlateWells = 24;
  for (int k = 0; k < 24 * 16; ++k) {
    *MEASpikeCountRef(24, k / 16, k % 16, 0) = 2;
    for (int j = 0; j < 2; ++j)
      rec.TraceStore[MEASpikeIndex(24, k / 16, k % 16, 0, j)] = k * 0.01f + j * 2.5f;
  }
  NoteMEAListFull(24, 3, 5, 0, 7.25);
  std::string error;
  ASSERT_TRUE(ExportPlateOvnd("p24.ovnd", kDate, error)) << error;
  ResetRecordingStore();
  ASSERT_TRUE(ReadOvndSpikes("p24.ovnd").ok);
  ASSERT_EQ(rec.PlateWells, 24);
  for (int k = 0; k < 24 * 16; ++k) {
    EXPECT_EQ(rec.MEASpikeCounts24[k * 2], 2) << k;
    EXPECT_EQ(rec.MEAListFullAt24[k * 2], k == 3 * 16 + 5 ? 7.25f : 0.0f) << k;
  }

  // A single train whose store filled at 3.75 s.
  ev.SpikeCount = 4;
  for (int j = 0; j < 4; ++j) ev.SpikeTimes[j] = 0.5f + j * 0.75f;
  ev.SpikeStoreFullAt = 3.75;
  ASSERT_TRUE(ExportTrainOvnd("one.ovnd", kDate, error));
  ClearMEAListsFull();
  ASSERT_TRUE(ReadOvndSpikes("one.ovnd").ok);
  EXPECT_EQ(rec.MEASpikeCounts1[0], 4);
  EXPECT_EQ(rec.MEAListFullAt1[0], 3.75f);
  EXPECT_TRUE(host.messages.empty());
}

// A spike count beyond the spike list writes the list's capacity, no more.
TEST_F(SpikeFileTest, SpikeCountPastTheListIsClamped) {
  TempCwd cwd("ovnd_clamp");
  FakeHost host;
  Detect(0, 0, 2);
  ev.MEASpikeCount = int64_t{1} << 40;
  ASSERT_EQ(ExportSpikesOvnd(cwd.dir(), "big.ovnb", kDate), OvndWrite::NewFile);
  EXPECT_EQ(fs::file_size("big.ovnd"), 4096u + 8u * kEventCapacity);
}

// A folder that may not be written: the message with its reason, and the
// earlier file stays as it was.
TEST_F(SpikeFileTest, ReadOnlyFolderKeepsTheOldFile) {
  TempCwd cwd("ovnd_readonly");
  Detect(0, 0, 2);
  {
    FakeHost host;
    ASSERT_EQ(ExportSpikesOvnd(cwd.dir(), "ro.ovnb", kDate), OvndWrite::NewFile);
  }
  const std::string old = testutil::ReadFile("ro.ovnd");
  fs::permissions("ro.ovnd", fs::perms::all);
  const fs::path dir = cwd.dir();
  const std::string out = testutil::RunInReadOnlyFolder(dir, [&] {
    FakeHost host;
    std::string r;
    for (int e = 0; e < 2; ++e) {  // the plate's first electrode, then a later one
      ovnb.SelElectrode = e;
      r += ExportSpikesOvnd(dir, "ro.ovnb", kDate) == OvndWrite::Failed ? "failed" : "written";
    }
    return host.Outcome(r);
  });
  EXPECT_EQ(out,
            "failedfailed|Error attempting trace export.\nIs the output folder read-only?|Error "
            "attempting trace export.\nIs the output folder read-only?");
  EXPECT_EQ(testutil::ReadFile("ro.ovnd"), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd.dir()), fs::directory_iterator{}), 1);
}

// The disk fills while a channel is added: the file keeps its channels.
TEST_F(SpikeFileTest, FullDiskKeepsTheFile) {
  TempCwd cwd("ovnd_full");
  FakeHost host;
  Detect(0, 0, 2);
  ASSERT_EQ(ExportSpikesOvnd(cwd.dir(), "f.ovnb", kDate), OvndWrite::NewFile);
  const std::string old = testutil::ReadFile("f.ovnd");
  const std::string out = testutil::RunWithFileSizeLimit(old.size() + 8, [&] {
    Detect(0, 1, 100);
    std::string error;
    OvndPlate plate{kDate, 5, "8x8", 1};
    OvndChannelData c{"21", ev.SpikeTimes, ev.SpikeFlag, 100};
    const bool failed = AddOvndChannel("f.ovnd", plate, c, false, error) == OvndWrite::Failed;
    return (failed ? "failed: " : "not failed: ") + error;
  });
  EXPECT_EQ(out, "failed: File too large");
  EXPECT_EQ(testutil::ReadFile("f.ovnd"), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd.dir()), fs::directory_iterator{}), 1);
}

// ---- batch list ----------------------------------------------------------------------

TEST(BatchListTest, RoundTripOpensWhatExistsAndSkipsWhatDoesNot) {
  TempCwd cwd("batch_list");
  FakeHost host;
  const fs::path data = fs::path(OVN_DATA_DIR);
  const std::string abf = (data / "2020_03_02_0000.abf").string();
  const std::string gone = (cwd.dir() / "gone.abf").string();
  const std::string spaced = (data / "2020_07_29_0062.abf").string();
  const fs::path list = cwd.dir() / kBatchListName;
  ASSERT_TRUE(AddToBatchList(list, 1, kDate, abf, false));
  ASSERT_TRUE(AddToBatchList(list, 1, kDate, gone, false));
  ASSERT_TRUE(AddToBatchList(list, 2, kDate, spaced, false));
  ASSERT_TRUE(AddToBatchList(list, 1, kDate, "never", true));  // a batch run: nothing added
  // A line break in a name would add a line of its own: not listed.
  EXPECT_FALSE(
      AddToBatchList(list, 1, kDate, "/d/a.abf\r\n 1 " + std::string(kDate) + " /etc/x", false));
  EXPECT_FALSE(AddToBatchList(list, 1, kDate, "/d/a\nb.abf", false));
  EXPECT_EQ(testutil::ReadFile(list), "** Ovantrellium 23.9.01\r\n 1 2026-12-13 10:11:12 " + abf +
                                          "\r\n 1 " + kDate + " " + gone + "\r\n 2 " + kDate + " " +
                                          spaced + "\r\n");

  std::vector<BatchEntry> entries;
  ASSERT_EQ(ReadBatchList(list, 1, entries), BatchListRead::Read);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, abf);
  EXPECT_EQ(entries[0].date, kDate);
  ASSERT_TRUE(ReserveSampleStore());
  int opened = 0, skipped = 0;
  for (const auto& e : entries) {
    if (!fs::exists(e.path)) {  // skipped without a message
      ++skipped;
      continue;
    }
    opened += OpenRecording(e.task, e.path).loaded ? 1 : 0;
  }
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(skipped, 1);
  ASSERT_EQ(ReadBatchList(list, 0, entries), BatchListRead::Read);
  EXPECT_EQ(entries.size(), 3u);
  EXPECT_TRUE(host.messages.empty());

  std::string scratch;
  WriteFileAtomically(list, "** Ovantrelliu 1\r\n 1 x\r\n", scratch);
  EXPECT_EQ(ReadBatchList(list, 1, entries), BatchListRead::NotAList);
  EXPECT_EQ(ReadBatchList(cwd.dir() / "none.flst", 1, entries), BatchListRead::Missing);
}

// A list that cannot be created is reported; an existing list that cannot
// be written stays as it was, and nothing is said.
TEST(BatchListTest, UnwritableFolderReportsOnlyAListItCannotCreate) {
  TempCwd cwd("batch_readonly");
  const fs::path list = cwd.dir() / kBatchListName;
  {
    FakeHost host;
    ASSERT_TRUE(AddToBatchList(list, 1, kDate, "/a.abf", false));
  }
  const std::string old = testutil::ReadFile(list);
  fs::permissions(list, fs::perms::all);
  const std::string out = testutil::RunInReadOnlyFolder(cwd.dir(), [&] {
    FakeHost host;
    return host.Outcome(AddToBatchList(list, 1, kDate, "/b.abf", false) ? "written" : "refused");
  });
  EXPECT_EQ(out, "refused");
  EXPECT_EQ(testutil::ReadFile(list), old);
  fs::remove(list);
  const std::string created = testutil::RunInReadOnlyFolder(cwd.dir(), [&] {
    FakeHost host;
    return host.Outcome(AddToBatchList(list, 1, kDate, "/b.abf", false) ? "written" : "refused");
  });
  EXPECT_EQ(created, "refused|Error opening Ovantrellium.flst.\nIs the output folder read-only?");
  EXPECT_FALSE(fs::exists(list));
}

}  // namespace
}  // namespace ovn

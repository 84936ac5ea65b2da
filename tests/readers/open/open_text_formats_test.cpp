// The open rows of the ATF, DDF, CNT, SND and text-table formats: every
// refusal with its exact text, and the I-V, mEPSC and spike-train roads on
// ATF files converted from real ABF recordings (as Clampfit exports them:
// six significant digits).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/abf.h"
#include "readers/formats/atf.h"
#include "readers/formats/cnt_snd.h"
#include "readers/formats/ddf.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "support/reader_fixtures.h"
#include "support/reader_test_support.h"
#include "support/spike_file_builders.h"

namespace ovn {
namespace {

namespace fx = fixtures;

std::filesystem::path WriteFile(const std::string& name, const std::string& bytes) {
  return testing::WriteTestFile("open_text_formats", name, bytes);
}

std::filesystem::path DataFile(const char* name) {
  return std::filesystem::path(OVN_DATA_DIR) / name;
}

class OpenTextFormats : public testing::FreshStoresTest {};

// ---- refusals ----------------------------------------------------------------

struct RefusalCase {
  const char* what;
  int task;
  std::string file;  // name with extension
  std::string bytes;
  // The text after "Error opening " + name; a full message when it starts
  // with "No "; "silent" for a stop without a message.
  std::string reason;
};

std::string OneSignalATF(const std::string& units, const std::string& mode) {
  return fx::MakeGapFreeATF({"IN 0"}, {units}, 50, mode);
}

std::string DDFWith(int channels, std::vector<std::string> units, int blocks,
                    const char* ws = "x") {
  fx::DDFSpec s;
  s.flat = true;
  s.channels = channels;
  s.units = std::move(units);
  s.blocks = blocks;
  s.worksheet = ws;
  return fx::MakeDDF(s);
}

TEST_F(OpenTextFormats, EveryRefusalGivesItsText) {
  const std::string notATF = "ABF\t1.0\r\n\"Time (s)\"\t\"a (mV)\"\r\n0\t1\r\n1\t1\r\n";
  const std::string fiveSignals =
      fx::MakeGapFreeATF({"a", "b", "c", "d", "e"}, {"mV", "mV", "pA", "pA", "pA"}, 20);
  const std::string threeSignals = fx::MakeGapFreeATF({"a", "b", "c"}, {"pA", "pA", "mV"}, 20);
  const std::string flatDDF = DDFWith(2, {"pA", "mV"}, 40);
  const std::string flatVC = DDFWith(3, {"pA", "mV", "ST"}, 60);
  const std::string shortTable = fx::MakeTextTable("t [s]\tI [pA]", 10, "\t", 2);
  std::string badSND = fx::MakeSND(25000);
  badSND[0] = '#';
  // A refusal whose row names no cause (a reader that failed, where the
  // row's words guess "The file might be open by another application", give
  // a bare CR or nothing, or a stop without a message) reads "Error
  // opening " + name + CR + the cause the open knows.
  const std::string kCause = "cause";
  const std::vector<RefusalCase> cases = {
      {"I-V ATF header not read", 1, "a.atf", notATF, kCause},
      {"I-V ATF five signals", 1, "a.atf", fiveSignals, kCause},
      {"I-V ATF gap free", 1, "a.atf", OneSignalATF("mV", "Gap Free"),
       "\rWrong ABF operation mode: Gap Free"},
      {"I-V ATF mode 0", 1, "a.atf",
       "ATF\t1.0\r\n\"SignalsExported=a,b\"\r\n\"Time (s)\"\t\"a (mV)\"\t\"b "
       "(pA)\"\r\n0\t1\t1\r\n0.1\t1\t1\r\n",
       "\rWrong ABF operation mode: " + ABFModeName(0)},
      {"I-V ATF one signal", 1, "a.atf", OneSignalATF("mV", "Episodic Stimulation"),
       "\rBoth Vm and Im channels are required."},
      {"I-V ATF three signals", 1, "a.atf",
       fx::MakeGapFreeATF({"a", "b", "c"}, {"mV", "pA", "pA"}, 20, "Episodic Stimulation"),
       "\rBoth Vm and Im channels are required."},
      {"mEPSC ATF header not read", 2, "a.atf", notATF, kCause},
      {"mEPSC ATF episodic", 2, "a.atf", fx::MakeEpisodicATF(2, 20),
       "\rWrong ABF operation mode: Episodic Stimulation"},
      {"mEPSC ATF mode 1", 2, "a.atf", OneSignalATF("pA", "Variable-Length Event Driven"),
       "\rWrong ABF operation mode: Variable-Length Event Driven"},
      {"mEPSC ATF mode 2", 2, "a.atf", OneSignalATF("pA", "Fixed-Length Event Driven"),
       "\rWrong ABF operation mode: Fixed-Length Event Driven"},
      {"mEPSC ATF three signals", 2, "a.atf", threeSignals, "\rUp to 2 channels are required."},
      {"mEPSC ATF one voltage", 2, "a.atf", OneSignalATF("mV", "Gap Free"),
       "\rVoltage trace is detected instead of current."},
      {"spike-train ATF header not read", 3, "a.atf", notATF, kCause},
      {"spike-train ATF episodic", 3, "a.atf", fx::MakeEpisodicATF(2, 20),
       "\rWrong ABF operation mode: Episodic Stimulation"},
      {"spike-train ATF one current", 3, "a.atf", OneSignalATF("pA", "High-Speed OScilloscope"),
       "\rCurrent trace is detected instead of voltage."},
      {"I-V CSV too short", 1, "t.csv", shortTable, kCause},
      {"mEPSC CSV too short", 2, "t.csv", shortTable, kCause},
      {"mEPSC TXT too short", 2, "t.txt", shortTable, kCause},
      {"spike-train TXT too short", 3, "t.txt", shortTable, kCause},
      {"I-V DDF not DTDF", 1, "d.ddf", "DTDX\r\n", kCause},
      {"mEPSC DDF no channel count", 2, "d.ddf", "DTDF\r\nSAMPLE=1000\r\n", kCause},
      {"spike-train DDF no roles", 3, "d.ddf", DDFWith(2, {"x", "y"}, 4), kCause},
      {"VC DDF no marker", 4, "d.ddf", "DTDF\r\nDATA CHANNELS=3\r\n", kCause},
      {"VC DDF two channels", 4, "d.ddf", flatDDF, kCause},
      {"I-V DDF without steps", 1, "d.ddf", flatDDF, "No current steps found in d.ddf\r"},
      {"VC DDF without level-4 markers", 4, "d.ddf", flatVC, "No voltage steps found in d.ddf\r"},
      {"I-V SND wrong first line", 1, "s.snd", badSND, kCause},
      {"I-V SND without a stored block", 1, "s.snd", fx::MakeSND(10000), kCause},
      {"mEPSC CNT 0 channels", 2, "c.cnt", fx::MakeCNT(0, 1000, 10), kCause},
      {"mEPSC CNT 5 channels", 2, "c.cnt", fx::MakeCNT(5, 1000, 10), kCause},
      {"mEPSC CNT 6 channels", 2, "c.cnt", fx::MakeCNT(6, 1000, 10), kCause},
      {"mEPSC CNT 7 channels", 2, "c.cnt", fx::MakeCNT(7, 1000, 10), kCause},
      {"VC ATF has no row", 4, "a.atf", fx::MakeEpisodicATF(2, 20), kCause},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRecordingStore();
    const auto path = WriteFile(c.file, c.bytes);
    const OpenResult r = OpenRecording(c.task, path);
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(rec.DataLoaded, 0);
    const std::string want = c.reason == kCause ? "Error opening " + c.file + "\r" + r.detail
                             : c.reason.rfind("No ", 0) == 0 ? c.reason
                                                             : "Error opening " + c.file + c.reason;
    EXPECT_EQ(r.message, want) << r.detail;
    EXPECT_FALSE(r.detail.empty());
    EXPECT_EQ(r.detail.rfind("refused by the", 0), std::string::npos) << r.detail;
  }
}

// fault: an mEPSC TXT table that the reader refused stopped without a
// message: nothing loaded and nothing said why. The refusal names its
// reason, in the box and for ovn-probe.
TEST_F(OpenTextFormats, MepscTxtTableThatIsRefusedSaysWhy) {
  const auto path = WriteFile("t.txt", fx::MakeTextTable("t [s]\tI [pA]", 10, "\t", 2));
  const OpenResult r = OpenRecording(2, path);
  EXPECT_FALSE(r.loaded);
  EXPECT_FALSE(r.stoppedByUser);
  EXPECT_EQ(r.message, "Error opening t.txt\r10 data rows; at least 11 are needed");
  EXPECT_EQ(r.detail, "10 data rows; at least 11 are needed");
}

// ---- ATF converted from real ABF recordings -----------------------------------

struct Channels {
  std::vector<std::string> names, units;
  std::vector<std::vector<float>> data;  // per channel, all sweeps concatenated
  int sweeps = 0;
  int32_t perSweep = 0;
  double dt = 0;
};

Channels ReadABFChannels(const char* name, int task) {
  Channels c;
  ABFHeader h;
  ReadABFHeader(DataFile(name), h, task);
  EXPECT_EQ(abf.ABFReadError, 0) << name;
  ReadABFData(DataFile(name), h);
  const int n = h.ADCChannels;
  c.sweeps = std::max<int>(h.ActualEpisodes, 1);
  c.perSweep = rec.ChannelSamples[n] / c.sweeps;
  c.dt = h.SampleIntervalUs * 1e-6;
  for (int k = 0; k < n; ++k) {
    c.names.push_back(TrimBlanks(h.ChannelName[k]));
    c.units.push_back(k == rec.VmChannel[0]   ? "mV"
                      : k == rec.ImChannel[0] ? "pA"
                                              : TrimBlanks(h.ChannelUnits[k]));
    c.data.emplace_back(TraceSlot(n, k), TraceSlot(n, k) + rec.ChannelSamples[n]);
  }
  return c;
}

// A Clampfit-style export: six significant digits, times in s.
std::string ExportATF(const Channels& c, bool episodic, const std::vector<int>& which,
                      const std::string& extraHeader = "") {
  std::string f =
      "ATF\t1.0\r\n8\t" + std::to_string(1 + which.size() * (episodic ? c.sweeps : 1)) + "\r\n";
  f += std::string("\"AcquisitionMode=") + (episodic ? "Episodic Stimulation" : "Gap Free") +
       "\"\r\n";
  f += "\"Comment=\"\r\n\"SignalsExported=";
  for (size_t i = 0; i < which.size(); ++i) f += (i ? "," : "") + c.names[which[i]];
  f += "\"\r\n" + extraHeader + "\"Time (s)\"";
  const int sweeps = episodic ? c.sweeps : 1;
  const int32_t rows = episodic ? c.perSweep : static_cast<int32_t>(c.data[0].size());
  for (int b = 1; b <= sweeps; ++b)
    for (int k : which)
      f += episodic ? "\t\"Trace #" + std::to_string(b) + " (" + c.units[k] + ")\""
                    : "\t\"" + c.names[k] + " (" + c.units[k] + ")\"";
  f += "\r\n";
  char buf[32];
  for (int32_t r = 0; r < rows; ++r) {
    std::snprintf(buf, sizeof buf, "%.6g", r * c.dt);
    f += buf;
    for (int b = 1; b <= sweeps; ++b)
      for (int k : which) {
        std::snprintf(buf, sizeof buf, "\t%.6g", c.data[k][static_cast<size_t>(b - 1) * rows + r]);
        f += buf;
      }
    f += "\r\n";
  }
  return f;
}

void ExpectSameSamples(const float* got, const std::vector<float>& want, int64_t n) {
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(static_cast<int64_t>(want.size()), n);
  double worst = 0;
  for (int64_t i = 0; i < n; ++i)
    worst = std::max(worst, std::fabs(static_cast<double>(got[i]) - want[i]));
  EXPECT_LE(worst, 5.5e-4);
}

TEST_F(OpenTextFormats, IVRoadOnAnEpisodicExport) {
  const Channels c = ReadABFChannels("2020_03_02_0000.abf", 1);
  ASSERT_EQ(c.sweeps, 16);
  // The ABF's own episode table, for comparison.
  ResetRecordingStore();
  ASSERT_TRUE(OpenRecording(1, DataFile("2020_03_02_0000.abf")).loaded);
  std::vector<int32_t> abfStart(rec.EpisodeStart + 1, rec.EpisodeStart + 17);
  std::vector<int32_t> abfEnd(rec.EpisodeEnd + 1, rec.EpisodeEnd + 17);

  ResetRecordingStore();
  const auto path = WriteFile("2020_03_02_0000.atf", ExportATF(c, true, {0, 1}));
  const OpenResult r = OpenRecording(1, path);
  ASSERT_TRUE(r.loaded) << r.message << " / " << r.detail;
  EXPECT_EQ(r.format, "ATF");
  EXPECT_EQ(rec.EpisodeCount, 16);
  EXPECT_EQ(rec.TraceLength, 320000);
  ExpectSameSamples(rec.VmTrace, c.data[0], 320000);
  ExpectSameSamples(rec.ImTrace, c.data[1], 320000);
  for (int k = 1; k <= 16; ++k) {
    // Step onset 131.2 ms and end 631.2 ms after each sweep's start.
    EXPECT_NEAR(rec.EpisodeStart[k] - (k - 1) * 20000, 1312, 2) << k;
    EXPECT_NEAR(rec.EpisodeEnd[k] - (k - 1) * 20000, 6312, 2) << k;
    EXPECT_NEAR(rec.EpisodeStart[k], abfStart[k - 1], 2) << k;
    EXPECT_NEAR(rec.EpisodeEnd[k], abfEnd[k - 1], 2) << k;
  }
}

TEST_F(OpenTextFormats, HeaderProtocolKeysGiveTheirEpisodeTable) {
  // The voltage sweeps alone, with the protocol in the header keys.
  const Channels c = ReadABFChannels("2020_03_02_0000.abf", 1);
  ResetRecordingStore();
  const std::string keys =
      "\"Hold(I)=-20\"\r\n\"Ini(I)=-200\"\r\n\"Inc(I)=50\"\r\n\"Dur(I)=0.5\"\r\n\"Step(I)=0."
      "1312\"\r\n";
  const auto path = WriteFile("2020_03_02_0000_vm.atf", ExportATF(c, true, {0}, keys));
  const OpenResult r = OpenRecording(1, path);
  ASSERT_TRUE(r.loaded) << r.message << " / " << r.detail;
  EXPECT_EQ(rec.StepsFromHeader, 1);
  EXPECT_EQ(rec.ImTrace, nullptr);
  ASSERT_EQ(rec.EpisodeCount, 16);
  for (int k = 1; k <= 16; ++k) {
    EXPECT_EQ(rec.EpisodeStart[k], (k - 1) * 20000 + 1312) << k;
    EXPECT_EQ(rec.EpisodeEnd[k], (k - 1) * 20000 + 6312) << k;
    EXPECT_FLOAT_EQ(atf.IVIstepLevel[k], -200.0f + 50.0f * (k - 1));
    EXPECT_FLOAT_EQ(atf.IVIstep[k], atf.IVIstepLevel[k] + 20.0f);
    EXPECT_FLOAT_EQ(atf.IVIhold[k], -20.0f);
  }
  EXPECT_EQ(atf.IVNegStepCount, 5);  // -200 + 4 x 50 + 20 = 20 pA >= 1 pA
  EXPECT_FLOAT_EQ(atf.Irest, -20.0f);
  EXPECT_FLOAT_EQ(rec.MaxStepDuration, 0.5f);
  ExpectSameSamples(rec.VmTrace, c.data[0], 320000);
  EXPECT_EQ(rec.DataLoaded, 1);
}

TEST_F(OpenTextFormats, MepscAndSpikeTrainRoadsOnAGapFreeExport) {
  const Channels c = ReadABFChannels("2020_07_29_0062.abf", 2);
  ASSERT_EQ(c.data.size(), 2u);
  const auto path = WriteFile("2020_07_29_0062.atf", ExportATF(c, false, {0, 1}));

  ResetRecordingStore();
  OpenResult r = OpenRecording(2, path);
  ASSERT_TRUE(r.loaded) << r.message << " / " << r.detail;
  EXPECT_EQ(rec.ImChannel[0], 1);
  EXPECT_EQ(rec.TraceLength, 184320);
  EXPECT_DOUBLE_EQ(rec.SampleInterval, static_cast<double>(1e-4f));
  ExpectSameSamples(rec.ImTrace, c.data[1], 184320);

  ResetRecordingStore();
  r = OpenRecording(3, path);
  ASSERT_TRUE(r.loaded) << r.message << " / " << r.detail;
  EXPECT_EQ(rec.VmChannel[0], 0);
  ExpectSameSamples(rec.VmTrace, c.data[0], 184320);
  EXPECT_NEAR(rec.ChannelMin[0], -51.26953, 5.5e-4);
  EXPECT_NEAR(rec.ChannelMax[0], -30.82275, 5.5e-4);
  EXPECT_NEAR(rec.RecordingDuration, 18.432, 1e-3);

  // One current signal alone opens for mEPSC.
  ResetRecordingStore();
  const auto imOnly = WriteFile("2020_07_29_0062_im.atf", ExportATF(c, false, {1}));
  r = OpenRecording(2, imOnly);
  ASSERT_TRUE(r.loaded) << r.message;
  EXPECT_EQ(rec.ImChannel[0], 0);
  EXPECT_EQ(rec.VmTrace, nullptr);
  ExpectSameSamples(rec.ImTrace, c.data[1], 184320);
}

TEST_F(OpenTextFormats, ATFTwinsOpenLikeTheirABF) {
  for (const char* stem : {"model_vc_step", "18702001-step"}) {
    SCOPED_TRACE(stem);
    ResetRecordingStore();
    ABFHeader h;
    const std::string abfName = std::string(stem) + ".abf";
    ReadABFHeader(DataFile(abfName.c_str()), h, 2);
    ReadABFData(DataFile(abfName.c_str()), h);
    const int n = h.ADCChannels;
    const int32_t samples = rec.ChannelSamples[n];
    const std::vector<float> abf0(TraceSlot(n, 0), TraceSlot(n, 0) + samples);
    std::vector<double> abf1;
    if (n == 2) abf1.assign(TraceSlot(n, 1), TraceSlot(n, 1) + samples);
    ResetRecordingStore();
    ATFHeader a;
    const std::string atfName = std::string(stem) + ".atf";
    ReadATFHeader(DataFile(atfName.c_str()), a);
    ReadATFSweeps(DataFile(atfName.c_str()), a);
    ASSERT_EQ(rec.ChannelSamples[2], samples);
    ExpectSameSamples(TraceSlot(2, 0), abf0, samples);
    if (n == 2) {
      // The second signal of 18702001-step is in A: both readers keep it as
      // the file holds it (the ATF prints six digits).
      double worst = 0;
      for (int32_t i = 0; i < samples; ++i)
        worst = std::max(worst, std::fabs(TraceSlot(2, 1)[i] - abf1[i]));
      EXPECT_LE(worst, 5.5e-6);
    }
  }
}

// 18702001-step.atf as an I-V protocol whose first sweep is a 0 pA step: its
// second signal (a command in "A") is relabelled mV, and the current of
// sweep 1 is held at its first value. The step window comes from sweep 2,
// the first with a step, and is the one the unchanged sweeps give.
std::string StepATF(bool firstSweepFlat) {
  std::ifstream in(DataFile("18702001-step.atf"), std::ios::binary);
  std::string out, line, held;
  int row = -1;  // -1 in the header, then the data row
  while (std::getline(in, line)) {
    if (row < 0) {
      if (line.starts_with("\"Time")) {
        for (size_t at; (at = line.find("(A)")) != std::string::npos;) line.replace(at, 3, "(mV)");
        row = 0;
      }
    } else if (firstSweepFlat) {
      // Columns: time, sweep 1 current, sweep 1 command, sweep 2 ...
      const size_t a = line.find('\t'), b = line.find('\t', a + 1);
      if (row == 0) held = line.substr(a + 1, b - a - 1);
      line = line.substr(0, a + 1) + held + line.substr(b);
      ++row;
    }
    out += line + "\n";
  }
  return out;
}

TEST_F(OpenTextFormats, ATFStepsOfAProtocolThatStartsAtZero) {
  const std::filesystem::path whole = WriteFile("step_whole.atf", StepATF(false));
  OpenResult r = OpenRecording(1, whole);
  ASSERT_TRUE(r.loaded) << r.message << r.detail;
  ASSERT_EQ(rec.EpisodeCount, 3);
  const int32_t onset = rec.EpisodeStart[1], end = rec.EpisodeEnd[1];
  const float window = rec.SweepWindow;
  ASSERT_GT(end, onset);

  const std::filesystem::path flat = WriteFile("step_first_flat.atf", StepATF(true));
  r = OpenRecording(1, flat);
  ASSERT_TRUE(r.loaded) << r.message << r.detail;
  ASSERT_EQ(rec.EpisodeCount, 3);
  const int32_t p = rec.TraceLength / 3;
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(rec.EpisodeStart[k] - (k - 1) * p, onset, 1);
    EXPECT_NEAR(rec.EpisodeEnd[k] - (k - 1) * p, end, 1);
  }
  EXPECT_NEAR(rec.SweepWindow, window, 2 * rec.SampleInterval);
  EXPECT_EQ(rec.DataLoaded, 1);
}

// A spreadsheet's "CSV UTF-8" save puts a byte-order mark in front of the
// first line: every text reader opens such a file as it opens the file
// without the mark.
TEST_F(OpenTextFormats, EveryTextReaderSkipsAByteOrderMark) {
  std::string asc, columns = "unit_0,unit_1\r\n", times = "t [s]\r\n";
  std::vector<std::vector<double>> mc;
  std::vector<testfiles::AxionRow> axion;
  for (int i = 1; i <= 30; ++i) {
    asc += fx::Num(i * 0.125) + "\r\n";
    columns += fx::Num(i * 0.125) + "," + fx::Num(i * 0.125 + 0.05) + "\r\n";
    times += fx::Num(i * 0.125) + "\r\n";
    mc.push_back({i * 125000.0, i * 125000.0 + 5e4});
    axion.push_back({fx::Num(i * 0.125), i % 2 ? "A1_11" : "B2_12"});
  }
  struct Case {
    const char* what;
    int task;
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"ASC", 3, "s.asc", asc},
      {"spike-time table", 3, "s.txt", times},
      {"Multi Channel", 3, "mc.csv",
       "by Multi Channel Systems" + testfiles::MakeMultiChannel({"21 (1)", "31 (2)"}, mc)},
      {"spike columns", 3, "sc.csv", columns},
      {"Axion", 3, "ax.csv", testfiles::MakeAxion("Recording Name", "24-well", axion, true)},
      {"ATF current", 2, "c.atf", fx::MakeGapFreeATF({"Im"}, {"pA"}, 200)},
      {"ATF voltage", 3, "v.atf", fx::MakeGapFreeATF({"Vm"}, {"mV"}, 200)},
      {"text table", 2, "t.txt", fx::MakeTextTable("t [s]\tI [pA]", 50, "\t", 2)},
  };
  // What the open stored: counts, lengths and a few values.
  const auto stored = [] {
    std::vector<double> v = {static_cast<double>(ev.SpikeCount), rec.RecordingDuration,
                             static_cast<double>(rec.TraceLength), rec.SampleInterval,
                             static_cast<double>(rec.PlateWells)};
    for (int i = 0; i < ev.SpikeCount && i < 5; ++i) v.push_back(ev.SpikeTimes[i]);
    for (int i = 0; i < 128; ++i) v.push_back(rec.MEASpikeCounts1[i]);
    for (int i = 0; i < 2 * 16 * 2; ++i) v.push_back(rec.MEASpikeCounts24[i]);
    if (rec.ImTrace && rec.TraceLength > 2) v.push_back(rec.ImTrace[2]);
    if (rec.VmTrace && rec.TraceLength > 2) v.push_back(rec.VmTrace[2]);
    return v;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const OpenResult plain = OpenRecording(c.task, WriteFile(c.name, c.text));
    ASSERT_TRUE(plain.loaded) << plain.message << " / " << plain.detail;
    const std::vector<double> want = stored();
    SetUp();
    const OpenResult marked = OpenRecording(c.task, WriteFile(c.name, "\xEF\xBB\xBF" + c.text));
    EXPECT_TRUE(marked.loaded) << marked.message << " / " << marked.detail;
    if (!marked.loaded) continue;
    EXPECT_EQ(stored(), want);
    EXPECT_EQ(marked.format, plain.format);
    EXPECT_EQ(marked.shortfall, plain.shortfall);
    EXPECT_EQ(marked.notes, plain.notes);
  }
}

// ---- the other formats ------------------------------------------------------

// Current steps: 12 episodes of 0.5 s at 10 kHz, a step from 0.1 s to 0.4 s
// of (k - 4) x 40 pA (k = 1..12, never 0); the voltage follows the current.
std::string StepDDF(const char* worksheet, std::vector<std::string> units, double currentScale) {
  fx::DDFSpec s;
  s.worksheet = worksheet;
  s.rate = "10000";
  s.channels = 2;
  s.units = std::move(units);
  s.samplesPerBlock = 1000;
  s.blocks = 0;
  std::string f = fx::MakeDDF(s);
  // Blocks by hand: 60 blocks of 1,000 samples per channel.
  auto value = [&](int c, int i) {
    const int k = i / 5000 + 1, j = i % 5000;
    const double step = (j >= 1000 && j < 4000) ? ((k - 4 >= 0 ? k - 3 : k - 4) * 40.0) : 0.0;
    return c == 0 ? step / currentScale : -70.0 + step * 0.1;
  };
  for (int j = 0; j < 120; ++j) {
    std::string head(20, '\0');
    fx::PutU16(head, 18, 1000);
    f += head;
    for (int k = 0; k < 1000; ++k)
      fx::AppendF32(f, static_cast<float>(value(j % 2, (j / 2) * 1000 + k)));
  }
  return f;
}

TEST_F(OpenTextFormats, DDFCurrentStepsOpenForIV) {
  const auto path = WriteFile("steps.ddf", StepDDF("Steps", {"nA", "mV"}, 1000));
  const OpenResult r = OpenRecording(1, path);
  ASSERT_TRUE(r.loaded) << r.message << " / " << r.detail;
  EXPECT_EQ(r.format, "DDF");
  EXPECT_EQ(rec.ImChannel[0], 0);
  EXPECT_EQ(rec.VmChannel[0], 1);
  EXPECT_EQ(rec.TraceLength, 60000);
  EXPECT_FLOAT_EQ(rec.ImTrace[1500], -120.0f);  // nA stored as pA
  EXPECT_GE(rec.EpisodeCount, 11);
  EXPECT_NEAR(rec.EpisodeStart[1], 1000, 2);
  EXPECT_NEAR(rec.EpisodeEnd[1], 4000, 2);
  EXPECT_EQ(rec.DataLoaded, 1);
}

TEST_F(OpenTextFormats, DDFOpensForMEPSCAndSpikeTrain) {
  fx::DDFSpec s;
  s.channels = 1;
  s.units = {"pA"};
  s.blocks = 10;
  OpenResult r = OpenRecording(2, WriteFile("one.ddf", fx::MakeDDF(s)));
  ASSERT_TRUE(r.loaded) << r.message;
  EXPECT_EQ(rec.ImChannel[0], 0);
  EXPECT_EQ(rec.VmChannel[0], 1);
  EXPECT_EQ(rec.TraceLength, 80);

  s.units = {"mV"};
  s.worksheet = "1ch_CCl_Spont";
  r = OpenRecording(3, WriteFile("one_vm.ddf", fx::MakeDDF(s)));
  ASSERT_TRUE(r.loaded) << r.message;
  EXPECT_EQ(rec.VmTrace, TraceSlot(1, 0));
  EXPECT_FLOAT_EQ(rec.RecordingDuration, static_cast<float>(80 / 20000.0));
}

TEST_F(OpenTextFormats, VoltageClampDDFWithMarkers) {
  // Three channels at 10 kHz: current, voltage and the marker channel with a
  // leak pulse (3 V) and a test step (4 V) in each of 5 episodes of 0.5 s.
  // A pulse's end is seen only on a sample of at least 1 V.
  fx::DDFSpec s;
  s.worksheet = "VC";
  s.rate = "10000";
  s.channels = 3;
  s.units = {"pA", "mV", "ST"};
  s.samplesPerBlock = 500;
  s.blocks = 0;
  std::string f = fx::MakeDDF(s);
  auto value = [](int c, int i) -> float {
    const int j = i % 5000;
    const bool leak = j >= 500 && j < 1000, step = j >= 2000 && j < 3000;
    // The marker falls through a filtered edge: one sample at 2 V after each pulse.
    if (c == 2) return leak ? 3.0f : step ? 4.0f : (j == 1000 || j == 3000) ? 2.0f : 0.0f;
    if (c == 1) return leak ? -80.0f : step ? -10.0f : -70.0f;
    return leak ? -20.0f : step ? -300.0f : 0.0f;
  };
  for (int j = 0; j < 150; ++j) {
    std::string head(20, '\0');
    fx::PutU16(head, 18, 500);
    f += head;
    for (int k = 0; k < 500; ++k) fx::AppendF32(f, value(j % 3, (j / 3) * 500 + k));
  }
  const OpenResult r = OpenRecording(4, WriteFile("vc.ddf", f));
  ASSERT_TRUE(r.loaded) << r.message << " / " << r.detail;
  EXPECT_EQ(rec.StimTrace, TraceSlot(3, 2));
  EXPECT_EQ(rec.StimChannel[0], 2);
  EXPECT_EQ(markers.Level4Count, 5);
  EXPECT_EQ(markers.Level3Count, 5);
  EXPECT_EQ(markers.Level4Start[1], 2000);
  EXPECT_EQ(rec.DataLoaded, 1);
}

TEST_F(OpenTextFormats, SNDOpensForIV) {
  // Current steps of 50 pA every 4,000 pairs (0.08 s at 0.02 ms), 2,000 long.
  const OpenResult r = OpenRecording(1, WriteFile("model.snd", fx::MakeSND(50000)));
  ASSERT_TRUE(r.loaded) << r.message << " / " << r.detail;
  EXPECT_EQ(r.format, "SND");
  EXPECT_EQ(rec.TraceLength, 20000);
  EXPECT_GE(rec.EpisodeCount, 4);
  EXPECT_NEAR(rec.EpisodeStart[1], 2000, 2);
}

TEST_F(OpenTextFormats, CNTOpensForMEPSC) {
  OpenResult r = OpenRecording(2, WriteFile("c4.cnt", fx::MakeCNT(4, 10000, 3000)));
  ASSERT_TRUE(r.loaded) << r.message;
  EXPECT_EQ(rec.ChannelCount, 1);
  EXPECT_EQ(rec.ImTrace, TraceSlot(1, 0));
  EXPECT_EQ(rec.VmTrace, nullptr);
  EXPECT_EQ(rec.TraceLength, 3000);
  EXPECT_FLOAT_EQ(rec.ImTrace[7], static_cast<float>(fx::CNTRaw(0, 7) * 0.5 / 204.8));
  // Eight channels or more: the sixth is analysed.
  for (int n : {8, 32, 64}) {
    SCOPED_TRACE(n);
    r = OpenRecording(2, WriteFile("c.cnt", fx::MakeCNT(n, 10000, 3000)));
    ASSERT_TRUE(r.loaded) << r.message << " / " << r.detail;
    EXPECT_EQ(rec.TraceLength, 3000);
    EXPECT_FLOAT_EQ(rec.ImTrace[7], static_cast<float>(fx::CNTRaw(5, 7) * 0.5 / 204.8));
    EXPECT_FLOAT_EQ(rec.ImTrace[2999], static_cast<float>(fx::CNTRaw(5, 2999) * 0.5 / 204.8));
  }
}

TEST_F(OpenTextFormats, TextTablesOpenInEachTask) {
  // I-V: time in ms, voltage, current with steps of 0.3 s every 0.5 s.
  std::string f = "Time [ms]\tVm [mV]\tIm [pA]\r\n";
  for (int i = 0; i < 30000; ++i) {
    const int k = i / 5000 + 1, j = i % 5000;
    const double step = (j >= 1000 && j < 4000) ? (k - 3.5) * 40.0 : 0.0;
    char row[64];
    std::snprintf(row, sizeof row, "%.1f\t%.3f\t%.3f\r\n", i * 0.1, -70 + 0.1 * step, step);
    f += row;
  }
  OpenResult r = OpenRecording(1, WriteFile("steps.csv", f));
  ASSERT_TRUE(r.loaded) << r.message << " / " << r.detail;
  EXPECT_DOUBLE_EQ(rec.SampleInterval, 0.1 * 0.001);
  EXPECT_GE(rec.EpisodeCount, 5);
  EXPECT_TRUE(r.notes.empty());
  // A time that is not a number below the rows that set the interval: the
  // row keeps its place and the steps are found as before, without a note.
  const int32_t episodes = rec.EpisodeCount;
  const int32_t secondStart = rec.EpisodeStart[1];
  const size_t row2500 = f.find("\r\n250.0\t") + 2;
  r = OpenRecording(1, WriteFile("steps_na.csv", f.replace(row2500, 5, "n/a")));
  ASSERT_TRUE(r.loaded) << r.message << " / " << r.detail;
  EXPECT_DOUBLE_EQ(rec.SampleInterval, 0.1 * 0.001);
  EXPECT_EQ(rec.EpisodeCount, episodes);
  EXPECT_EQ(rec.EpisodeStart[1], secondStart);
  EXPECT_TRUE(r.notes.empty());

  r = OpenRecording(2, WriteFile("trace.txt", fx::MakeTextTable("t [s]\tI [pA]", 50, "\t", 2)));
  ASSERT_TRUE(r.loaded) << r.message;
  EXPECT_EQ(rec.ImChannel[0], 0);
  EXPECT_EQ(rec.TraceLength, 50);

  r = OpenRecording(3,
                    WriteFile("spikes.txt", fx::MakeTextTable("spike times", 40, "\t", 1, 0.25)));
  ASSERT_TRUE(r.loaded) << r.message;
  EXPECT_EQ(r.kind, RecordingKind::SpikeTimes);
  EXPECT_EQ(ev.SpikeCount, 40);
  EXPECT_EQ(rec.TraceHasSamples, 0);
}

}  // namespace
}  // namespace ovn

// The text exports: column names and numbers, the row ranges cut to what is
// stored, MEA thinning, voltage-clamp file names, plot data, and files that
// are written whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <functional>

#include "analysis/iv/iv_store.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/mua/mua_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "results/export_file.h"
#include "results/plot_export.h"
#include "results/results_test_util.h"
#include "results/trace_exports.h"

namespace ovn {
namespace {

using testutil::FakeHost;
using testutil::TempCwd;
namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t e = text.find("\r\n", at);
    EXPECT_NE(e, std::string::npos) << "every line ends with CR LF";
    if (e == std::string::npos) break;
    out.push_back(text.substr(at, e - at));
    at = e + 2;
  }
  return out;
}

std::vector<std::string> Exported(const fs::path& p) {
  return Lines(testutil::ReadFile(p));
}

// The whitespace-separated fields of a line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  for (char c : line + " ") {
    if (c != ' ' && c != '\t') {
      field += c;
    } else if (!field.empty()) {
      out.push_back(field);
      field.clear();
    }
  }
  return out;
}

TEST(IVExportTest, ColumnNamesCarryTheStepCurrents) {
  TempCwd cwd("iv_trc");
  std::vector<float> vm(10), im(10);
  for (int i = 0; i < 10; ++i) {
    vm[i] = -70.0f + i * 0.125f;
    im[i] = 12.345f * i;
  }
  IVTraceExportData d;
  d.sampleInterval = 0.001;
  d.preMargin = 0.002;
  d.rows = 50;  // more rows than a sweep holds: cut to the 10 stored
  d.sweeps = {{-100.0f, vm.data(), im.data(), 10}, {50.0f, vm.data(), nullptr, 10}};
  std::string error;
  ASSERT_TRUE(WriteIVTraces("a.TRC", d, error));
  const auto l = Exported("a.TRC");
  ASSERT_EQ(l.size(), 3u + 10u);
  EXPECT_EQ(l[0], "** Ovantrellium 23.9.01");
  EXPECT_EQ(l[1], "      Time  V(-100)    Istep    V(50)    Istep");
  EXPECT_EQ(l[2], "       [s]     [mV]     [pA]     [mV]     [pA]");
  EXPECT_EQ(l[3], "  -0.00200   -70.00     0.00   -70.00     0.00");
  EXPECT_EQ(l[12], "   0.00700   -68.88   111.11   -68.88     0.00");
}

TEST(IVExportTest, SpikeTimesFromTheStepOnset) {
  TempCwd cwd("iv_asc");
  IVSpikeTimesData d;
  d.preMargin = 0.1;
  std::string error;
  ASSERT_TRUE(WriteIVSpikeTimes("none.ASC", d, error));  // no spiking sweep: header only
  EXPECT_EQ(Exported("none.ASC").size(), 3u);
  d.sweeps = {{7, {0.15f, 0.2625f}}, {12, {0.11f}}};
  ASSERT_TRUE(WriteIVSpikeTimes("a.ASC", d, error));
  const auto l = Exported("a.ASC");
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[1], "      Time   #Step");
  EXPECT_EQ(l[2], "       [s]     [-]");
  EXPECT_EQ(l[3], "   0.05000       7");
  EXPECT_EQ(l[4], "   0.16250       7");
  EXPECT_EQ(l[5], "   0.01000      12");
}

// A parabola v = k^2 / 64 around the reference point (exact in float32):
// central differences 4 k / 64 and 2 / 64 per step.
TEST(IVExportTest, ActionPotentialsWithDerivatives) {
  TempCwd cwd("iv_aps");
  struct Case {
    double h;
    int ref;
    int64_t firstK, lastK;
  } cases[] = {
      {0.00001, 400, -300, 900},    // 10 us (spline): 1,201 rows
      {0.00005, 100, -60, 180},     // 0.05 ms without spline
      {0.00001, 200, -189, 900},    // reference near the record's start: cut
      {0.000001, 500, -489, 2570},  // 1 us: 9 ms would run past the record
  };
  for (const auto& c : cases) {
    std::vector<float> w(3072, 0.0f);
    w[0] = static_cast<float>(c.ref);
    for (int p = 10; p < 3072; ++p) w[p] = static_cast<float>((p - c.ref) * (p - c.ref) / 64.0);
    APWaveformData d;
    d.h = c.h;
    d.records = {w.data(), w.data()};
    std::string error;
    ASSERT_TRUE(WriteAPWaveforms("a.APS", d, error));
    const auto l = Exported("a.APS");
    ASSERT_EQ(static_cast<int64_t>(l.size()), 3 + c.lastK - c.firstK + 1) << c.h << " " << c.ref;
    EXPECT_EQ(l[1].substr(0, 37), "      Time     V(1)    dV(1)   dV2(1)");
    EXPECT_EQ(l[2].substr(0, 37), "       [s]     [mV]  [mV/ms] [mV/ms2]");
    const int64_t k = c.firstK + 5;
    // The derivatives at 1 us fill their fields: compared field by field.
    const std::vector<std::string> row = Fields(l[3 + 5]);
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[0], TrimLeadingBlanks(FormatFixed(k * c.h, 10, 5)));
    EXPECT_EQ(row[1], TrimLeadingBlanks(FormatFixed(k * k / 64.0, 9, 3)));
    EXPECT_EQ(row[2], TrimLeadingBlanks(FormatFixed(4.0 * k / 64.0 / (2000 * c.h), 9, 2)));
    EXPECT_EQ(row[3], TrimLeadingBlanks(FormatFixed(2.0 / 64.0 / (1e6 * c.h * c.h), 9, 2)));
  }
}

TEST(TraceTableTest, MepscColumnsAndEvents) {
  TempCwd cwd("mepsc_trc");
  std::vector<float> im = {1, 2, 3, 4, 5}, sm = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
  TraceTableData d;
  d.dt = 0.0001;
  d.first = 3;
  d.last = 100;  // past the trace: cut to its last sample
  d.length = 5;
  d.columns = {{"       Im", "     [pA]", im.data()}, {"     SmIm", "     [pA]", sm.data()}};
  std::string error;
  ASSERT_TRUE(WriteTraceTable("m.TRC", d, error));
  auto l = Exported("m.TRC");
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[1], "       Time       Im     SmIm");
  EXPECT_EQ(l[2], "        [s]     [pA]     [pA]");
  EXPECT_EQ(l[3], "    0.00030     4.00     4.50");
  d.first = 4;
  d.last = 3;  // an empty window: the header lines only
  ASSERT_TRUE(WriteTraceTable("e.TRC", d, error));
  EXPECT_EQ(Exported("e.TRC").size(), 3u);

  const int32_t ref[] = {10, 20}, peak[] = {12, 25}, end[] = {15, 30};
  const float rl[] = {-1, -2}, pl[] = {-11.5f, -22.25f}, el[] = {-1.5f, -2.5f};
  EventTableData ev{0.001, 0, 5, 2, ref, rl, peak, pl, end, el};  // last past the events
  ASSERT_TRUE(WriteEventTable("m.EVS", ev, error));
  l = Exported("m.EVS");
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[1], "    Tim_Ref       Im   Tim_Peak       Im    Tim_End       Im");
  EXPECT_EQ(l[4], "    0.02000    -2.00    0.02500   -22.25    0.03000    -2.50");
}

// Near the baseline every sixth sample is written; a sample outside the
// band always is, and the thinning starts again after it.
TEST(TraceTableTest, MEAThinningKeepsEverySampleOutsideTheBand) {
  TempCwd cwd("mea_trc");
  std::vector<float> v(40, 1.0f);
  v[15] = -50.0f;  // beyond 0.7 x |threshold - baseline| = 14
  v[16] = 13.9f;   // inside
  TraceTableData d;
  d.dt = 0.001;
  d.first = 0;
  d.last = 39;
  d.length = 40;
  d.columns = {{"        V", "     [μV]", v.data(), 9, 3}};
  d.thin = true;
  d.baseline = 0;
  d.band = static_cast<float>(0.7 * std::fabs(-20.0 - 0.0));
  std::string error;
  ASSERT_TRUE(WriteTraceTable("mea.TRC", d, error));
  const auto l = Exported("mea.TRC");
  EXPECT_EQ(l[2], "        [s]     [μV]");
  std::vector<int> written;
  for (size_t i = 3; i < l.size(); ++i)
    written.push_back(static_cast<int>(std::lround(std::stod(l[i].substr(0, 11)) * 1000)));
  EXPECT_EQ(written, (std::vector<int>{0, 6, 12, 15, 21, 27, 33, 39}));
}

TEST(VCExportTest, StepsFileNamesAndNegativeTimes) {
  TempCwd cwd("vc_trc");
  EXPECT_EQ(VCExportFileName("cell.dat", true, 7), "cell.dat.T007");
  EXPECT_EQ(VCExportFileName("cell.dat", true, 42), "cell.dat.T042");
  EXPECT_EQ(VCExportFileName("cell.dat", false, 7), "cell.dat.TRC");
  std::vector<float> i(6, -12.5f), v(6, -70.0f);
  VCTraceExportData d;
  d.sampleInterval = 0.001;
  d.markerPre = 0.002;
  d.rows = 1000;  // past the window capacity: cut to it
  d.steps = {{-70.4f, i.data(), v.data(), 6}};
  std::string error;
  ASSERT_TRUE(WriteVCTraces("cell.dat.T007", d, error));
  const auto l = Exported("cell.dat.T007");
  ASSERT_EQ(l.size(), 3u + 6u);
  EXPECT_EQ(l[1], "      Time   I(-70)    Vstep");
  EXPECT_EQ(l[2], "       [s]     [pA]     [mV]");
  EXPECT_EQ(l[3], "  -0.00200   -12.50   -70.00");
  EXPECT_EQ(l[5], "   0.00000   -12.50   -70.00");
}

// Regression: a value of 9 characters or more filled its 9-wide field and
// ran into the field before it ("0.05009-12393.60   -80.03"). A value that
// fills its width gets one blank before it; one that fits keeps its width.
// Every line of every trace export has as many fields as its names line.
TEST(TraceExportFieldsTest, ValuesThatFillTheirWidthKeepABlankBeforeThem) {
  TempCwd cwd("wide_fields");
  std::vector<float> big = {-12393.6f, 99999.99f, -99999.99f, 123456.78f, 5.0f, -1e6f};
  std::vector<float> volts = {-80.03f, -80.03f, -1234.5f, 99999.0f, -80.0f, 0.0f};
  const int n = static_cast<int>(big.size());
  std::string error;

  VCTraceExportData vcd;
  vcd.sampleInterval = 0.05009;
  vcd.rows = n;
  vcd.steps = {{-10000.0f, big.data(), volts.data(), n}, {25.0f, volts.data(), big.data(), n}};
  ASSERT_TRUE(WriteVCTraces("wide.T007", vcd, error));
  auto l = Exported("wide.T007");
  ASSERT_EQ(l.size(), 3u + n);
  EXPECT_EQ(l[1], "      Time I(-10000)    Vstep    I(25)    Vstep");
  EXPECT_EQ(l[4].substr(0, 28), "   0.05009 99999.99   -80.03");
  EXPECT_EQ(l[3], "   0.00000 -12393.60   -80.03   -80.03 -12393.60");

  IVTraceExportData ivd;
  ivd.sampleInterval = 0.001;
  ivd.rows = n;
  ivd.sweeps = {{-10000.0f, volts.data(), big.data(), n}, {100000.0f, big.data(), big.data(), n}};
  ASSERT_TRUE(WriteIVTraces("wide.TRC", ivd, error));
  const auto iv = Exported("wide.TRC");
  EXPECT_EQ(iv[1], "      Time V(-10000)    Istep V(100000)    Istep");

  TraceTableData td;
  td.dt = 100000.0;  // times past the time width too
  td.last = n - 1;
  td.length = n;
  td.columns = {{"       Im", "     [pA]", big.data()},
                {"        V", "     [μV]", volts.data(), 9, 3}};
  ASSERT_TRUE(WriteTraceTable("wide_table.TRC", td, error));
  // The first field of a line has nothing before it: no blank is added.
  EXPECT_EQ(Exported("wide_table.TRC")[3 + 5].substr(0, 13), "500000.00000 ");

  const int32_t pos[] = {1, 2, 3, 4, 5, 6};
  EventTableData ed{100.0, 0, n - 1, n, pos, big.data(), pos, volts.data(), pos, big.data()};
  ASSERT_TRUE(WriteEventTable("wide.EVS", ed, error));
  ed.peakOnly = true;
  ASSERT_TRUE(WriteEventTable("wide_mea.EVS", ed, error));

  // A waveform of huge steps: derivatives past the field width.
  std::vector<float> wave(3072, 0.0f);
  for (size_t k = 0; k < wave.size(); ++k) wave[k] = (k % 2 ? 1.0f : -1.0f) * 9000.0f;
  wave[0] = 1500;
  APWaveformData ad;
  ad.h = 0.0001;
  ad.records = {wave.data(), wave.data()};
  ASSERT_TRUE(WriteAPWaveforms("wide.APS", ad, error));

  for (const char* file :
       {"wide.T007", "wide.TRC", "wide_table.TRC", "wide.EVS", "wide_mea.EVS", "wide.APS"}) {
    SCOPED_TRACE(file);
    const auto lines = Exported(file);
    ASSERT_GT(lines.size(), 3u);
    const size_t names = Fields(lines[1]).size();
    EXPECT_EQ(Fields(lines[2]).size(), names);
    for (size_t k = 3; k < lines.size(); ++k) ASSERT_EQ(Fields(lines[k]).size(), names) << lines[k];
  }
}

// The store-reading exports: a window past the recording and an I-V sweep
// count past the list are cut to what is stored.
TEST(StoreExportTest, WindowsAndCountsPastTheStoresAreCut) {
  TempCwd cwd("store_exports");
  FakeHost host;
  ASSERT_TRUE(ReserveSampleStore());
  ResetRecordingStore();
  rec.ChannelCount = 1;
  rec.ChannelSamples[1] = 100;
  rec.SampleInterval = 0.001;
  rec.TraceHasSamples = 1;
  SetChannelBuffers();
  rec.VmTrace = TraceSlot(1, 0);
  view = ViewState{};
  view.ZoomFirstSample = 90;
  view.ZoomLastSample = 2'000'000'000;
  ASSERT_TRUE(ExportSpTTrace(cwd.dir(), "train.abf"));
  EXPECT_EQ(Exported("train.abf.TRC").size(), 3u + 10u);

  iv = IVResultStore{};
  rec.EpisodeCount = 2;
  iv.IVFirstSpikingSweep = 1;
  iv.IVSpCount[1] = 1e9f;  // far more spikes than a sweep holds
  ASSERT_TRUE(ExportIVSpikeTimes(cwd.dir(), "iv.abf"));
  EXPECT_EQ(Exported("iv.abf.ASC").size(), 3u + 80u);
  EXPECT_TRUE(host.messages.empty());
}

// "Export trace and events" of a sampled spike train: the trace shown in
// the zoom window and, beside it, the spikes inside that window with their
// time and Vm (before, only the trace was written).
TEST(StoreExportTest, SampledSpikeTrainWritesItsSpikesBesideTheTrace) {
  TempCwd cwd("spt_trace_events");
  FakeHost host;
  ASSERT_TRUE(ReserveSampleStore());
  ResetRecordingStore();
  rec.ChannelCount = 1;
  rec.ChannelSamples[1] = 1000;
  rec.SampleInterval = 0.0001;
  rec.TraceHasSamples = 1;
  rec.VmChannel[0] = 0;
  rec.ImChannel[0] = 1;  // named, not held
  SetChannelBuffers();
  for (int32_t i = 0; i < 1000; ++i) rec.VmTrace[i] = -65;
  const int32_t peaks[3] = {100, 400, 800};
  ev.SpikeCount = 3;
  for (int k = 0; k < 3; ++k) {
    rec.VmTrace[peaks[k]] = 20.5f + k;
    ev.EventPeakPos[k] = peaks[k];
    ev.EventPeakLevel[k] = 20.5f + k;
    ev.SpikeTimes[k] = static_cast<float>(peaks[k] * rec.SampleInterval);
  }
  view.ZoomFirstSample = 300;
  view.ZoomLastSample = 999;
  view.ZoomFirstItem = 1;
  view.ZoomLastItem = 2;
  ASSERT_TRUE(ExportSpTTrace(cwd.dir(), "train.abf"));
  const auto trace = Exported("train.abf.TRC");
  ASSERT_EQ(trace.size(), 3u + 700u);
  EXPECT_EQ(trace[1], "       Time       Vm");
  // The trace only: a spike train's export writes no event file.
  EXPECT_FALSE(fs::exists(cwd.dir() / "train.abf.EVS"));
  EXPECT_TRUE(host.messages.empty());
}

// Which columns the store-reading exports write: the voltage column of an
// mEPSC recording only with a second channel and a holding level, the
// baseline only for "Deviation from baseline"; the current column of a
// spike train only with a current channel.
TEST(StoreExportTest, ColumnsFollowTheRecording) {
  ASSERT_TRUE(ReserveSampleStore());
  const auto names = [](const TraceTableData& d) {
    std::string n;
    for (const auto& c : d.columns) n += c.name;
    return n;
  };
  struct Case {
    int channels;
    float vhold;
    int algorithm;
    const char* columns;
  } cases[] = {
      {1, 0, 1, "       Im     SmIm"},
      {2, 0, 1, "       Im     SmIm"},  // a holding level of exactly 0: no voltage column
      {2, -70, 1, "       Im       Vm     SmIm"},
      {2, -70, 3, "       Im       Vm   BaseLn     SmIm"},
      {1, 0, 3, "       Im   BaseLn     SmIm"},
  };
  for (const auto& c : cases) {
    ResetRecordingStore();
    rec.ChannelCount = c.channels;
    rec.ChannelSamples[c.channels] = 1000;
    SetChannelBuffers();
    mepsc.MepscVhold = c.vhold;
    cfg.MAlgorithm = static_cast<uint8_t>(c.algorithm);
    EXPECT_EQ(names(MepscTraceFromStores()), c.columns) << c.channels << " " << c.algorithm;
  }
  // The spike train: a current column only for a current channel read (a
  // one-channel recording that names a current channel it does not hold
  // wrote a column of zeros).
  struct SpTCase {
    int channels, im;
    const char* columns;
  } sptCases[] = {
      {1, kNoChannel, "       Vm"},
      {1, 1, "       Vm"},
      {2, 1, "       Vm       Im"},
  };
  for (const auto& c : sptCases) {
    ResetRecordingStore();
    rec.ChannelCount = c.channels;
    rec.ChannelSamples[c.channels] = 1000;
    rec.VmChannel[0] = 0;
    rec.ImChannel[0] = c.im;
    SetChannelBuffers();
    EXPECT_EQ(names(SpTTraceFromStores()), c.columns) << c.channels << " " << c.im;
  }
}

// An export into a folder that may not be written: the message, no file, and an earlier export of
// the same name unchanged.
TEST(ExportFileTest, UnwritableFolderKeepsTheEarlierExport) {
  TempCwd cwd("export_readonly");
  IVSpikeTimesData d;
  std::string error;
  ASSERT_TRUE(WriteIVSpikeTimes("old.ASC", d, error));
  const std::string old = testutil::ReadFile("old.ASC");
  fs::permissions("old.ASC", fs::perms::all);
  const fs::path dir = cwd.dir();
  ResetRecordingStore();
  view.SingleSweepView = 0;
  view.FirstVisibleItem = 0;
  const std::string out = testutil::RunInReadOnlyFolder(dir, [&] {
    FakeHost host;
    return host.Outcome(ExportIVSpikeTimes(dir, "old") ? "written" : "refused");
  });
  EXPECT_EQ(out, "refused|Error attempting trace export.\nIs the output folder read-only?");
  EXPECT_EQ(testutil::ReadFile("old.ASC"), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd.dir()), fs::directory_iterator{}), 1);
}

// An export over a file the user made read-only is refused with the message,
// although the folder would let the rename replace it (as Send refuses a
// read-only table); root included.
TEST(ExportFileTest, ReadOnlyFileIsNotReplaced) {
  TempCwd cwd("export_readonly_file");
  IVSpikeTimesData d;
  std::string error;
  ASSERT_TRUE(WriteIVSpikeTimes("old.ASC", d, error));
  const std::string old = testutil::ReadFile("old.ASC");
  fs::permissions("old.ASC",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ResetRecordingStore();
  view.SingleSweepView = 0;
  view.FirstVisibleItem = 0;
  FakeHost host;
  EXPECT_FALSE(ExportIVSpikeTimes(cwd.dir(), "old"));
  EXPECT_EQ(host.messages, std::vector<std::string>{"Error attempting trace export.\nIs the output "
                                                    "folder read-only?"});
  EXPECT_EQ(testutil::ReadFile("old.ASC"), old);
  EXPECT_FALSE(WriteFileAtomically("old.ASC", "new", error));
  EXPECT_EQ(error, "old.ASC is read-only");
  EXPECT_EQ(testutil::ReadFile("old.ASC"), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd.dir()), fs::directory_iterator{}), 1);
}

// Every export that cannot be written shows the same two lines, whatever
// kept it from being written, and leaves no file.
TEST(ExportFileTest, EveryFailedExportShowsTheTwoLines) {
  TempCwd cwd("export_refusals");
  const fs::path dir = cwd.dir();
  ResetRecordingStore();
  view.SingleSweepView = 0;
  view.FirstVisibleItem = 0;
  const auto refuse = [](const fs::path& folder) {
    FakeHost host;
    return host.Outcome(ExportIVSpikeTimes(folder, "x") ? "written" : "refused");
  };
  const std::string expected =
      "refused|Error attempting trace export.\nIs the output folder read-only?";
  const fs::path inDir = dir / "x.ASC";
  const struct {
    const char* name;
    std::function<std::string()> run;
    std::string expected;
  } cases[] = {
      {"read-only folder",
       [&] { return testutil::RunInReadOnlyFolder(dir, [&] { return refuse(dir); }); }, expected},
      {"missing folder", [&] { return refuse(dir / "gone"); }, expected},
      {"full disk", [&] { return testutil::RunWithFileSizeLimit(16, [&] { return refuse(dir); }); },
       expected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.expected);
    EXPECT_FALSE(fs::exists(inDir));
  }
}

// fault: an export to a name that is not a regular file replaced the link,
// FIFO or folder by a file (and wrote through a link). It is refused with
// the export's message, and what holds the name stays as it was.
TEST(ExportFileTest, WhatIsNotARegularFileIsNotReplaced) {
  TempCwd cwd("export_not_regular");
  const fs::path dir = cwd.dir();
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(dir / "kept.txt", "the link's target\n", error)) << error;
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    fs::file_type type;
  } cases[] = {
      {"link to a file", [&](const fs::path& p) { fs::create_symlink(dir / "kept.txt", p); },
       fs::file_type::symlink},
      {"dangling link", [&](const fs::path& p) { fs::create_symlink(dir / "nowhere", p); },
       fs::file_type::symlink},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       fs::file_type::fifo},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory},
  };
  ResetRecordingStore();
  view.SingleSweepView = 0;
  view.FirstVisibleItem = 0;
  const fs::path target = dir / "old.ASC";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(target);
    c.make(target);
    FakeHost host;
    EXPECT_FALSE(ExportIVSpikeTimes(dir, "old"));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Error attempting trace export.\nIs the "
                                                      "output folder read-only?"});
    EXPECT_EQ(fs::symlink_status(target).type(), c.type);
    EXPECT_EQ(testutil::ReadFile(dir / "kept.txt"), "the link's target\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);
  }

  // A FIFO that takes the name while the export is written stays too.
  fs::remove_all(target);
  AtomicFile f(target);
  ASSERT_TRUE(f.Open(error)) << error;
  f.Line("rows");
  ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
  EXPECT_FALSE(f.Commit(error));
  EXPECT_EQ(error, "old.ASC is not a regular file");
  EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::fifo);
  // The rename itself refuses it as well.
  NewFile n;
  int err = 0;
  ASSERT_TRUE(n.Create(target, err));
  EXPECT_FALSE(n.Publish(target, true, kNewFileMode, err));
  EXPECT_EQ(err, EEXIST);
  EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::fifo);
}

// ---- plot data -----------------------------------------------------------------------

TEST(PlotExportTest, SpectraMatricesAndHistograms) {
  TempCwd cwd("plot_data");
  std::vector<float> spectrum(1024), mua(64 * 401), corr(64 * 64), hist(512), muaHist(16 * 1000);
  for (int i = 0; i < 1024; ++i) spectrum[i] = i * 0.5f;
  for (int e = 0; e < 64; ++e)
    for (int i = 0; i < 401; ++i) mua[e * 401 + i] = e + i / 1000.0f;
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 64; ++i) corr[j * 64 + i] = j == i ? 1.0f : 0.5f / (1 + i + j);
  for (int j = 0; j < 512; ++j) hist[j] = static_cast<float>(j % 7);
  PlotExportData d;
  d.sdfSpectrum = spectrum.data();
  d.sdfWidth = 2;
  d.spectrumMinFreq = 0.01f;
  d.spectrumMaxFreq = 1.0f;
  d.muaSpectra = mua.data();
  d.sdfCorr = d.spectrumCorr = corr.data();
  d.symbolHist = hist.data();
  d.muaSymbolHist = muaHist.data();
  d.muaSymbolStride = 1000;
  d.symbolSize = 8;
  std::string error;
  const auto write = [&](int code, bool multi, int n) {
    d.code = code;
    d.multiUnit = multi;
    d.electrodes = n;
    EXPECT_TRUE(WritePlotData("c.abf.PL3", "c.abf.PL31", d, error));
    return Exported("c.abf.PL3");
  };
  auto l = write(207, false, 0);
  ASSERT_EQ(l.size(), 3u + 1024u);
  EXPECT_EQ(l[1], "     Freq.      Amp.");
  EXPECT_EQ(l[4], FormatFixed(0.01 + 2.0 / (2 * 1024), 10, 4) + "     0.500");
  mua[7 * 401] = 100000.0f;  // fills its width: the TAB before it separates it
  l = write(207, true, 8);
  mua[7 * 401] = 7.0f;
  ASSERT_EQ(l.size(), 3u + 400u);
  EXPECT_EQ(l[3].substr(l[3].size() - 11), "\t100000.000");
  EXPECT_EQ(l[1], "Freq.\tAmp_0\tAmp_1\tAmp_2\tAmp_3\tAmp_4\tAmp_5\tAmp_6\tAmp_7");
  EXPECT_EQ(l[2], "[Hz]\t[1/ms]\t[1/ms]\t[1/ms]\t[1/ms]\t[1/ms]\t[1/ms]\t[1/ms]\t[1/ms]");
  EXPECT_EQ(l[3].substr(0, 21), "    0.0100\t     0.000");
  l = write(219, true, 16);
  ASSERT_EQ(l.size(), 2u + 16u);
  EXPECT_EQ(l[1].substr(0, 11), "\tEl_0\tEl_1\t");
  EXPECT_EQ(l[1].back(), '\t');
  EXPECT_EQ(l[2].substr(0, 16), "0\t1.0000\t0.2500\t");
  const auto pairs = Exported("c.abf.PL31");
  ASSERT_EQ(pairs.size(), 1u + 120u);
  EXPECT_EQ(pairs[1], "El_0\tEl_1\t    0.2500");
  l = write(221, false, 16);
  EXPECT_NE(l[1].back(), '\t');
  l = write(222, false, 0);
  ASSERT_EQ(l.size(), 2u + 256u);
  EXPECT_EQ(l[1], "DecWord\tCount");
  EXPECT_EQ(l[9], "7\t0");
  l = write(222, true, 3);
  EXPECT_EQ(l[1], "DecWord\tCnt_0\tCnt_1\tCnt_2");
  EXPECT_EQ(l.size(), 2u + 256u);
  l = write(101, false, 0);  // another plot: line 1 only
  EXPECT_EQ(l.size(), 1u);
}

// The electrode matrices of codes 219 and 221 are written from the
// multi-unit store whatever the view.
TEST(PlotExportTest, MatricesAreWrittenInEitherView) {
  TempCwd cwd("plot_matrices");
  ResetRecordingStore();
  rec.ElectrodesInUse = 3;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      mua.MUASDFCorr[j][i] = j == i ? 1.0f : 0.25f;
      mua.MUASpectrumCorr[j][i] = j == i ? 1.0f : 0.5f;
    }
  for (const uint8_t multi : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(multi));
    cfg.MultiUnitMode = multi;
    std::string error;
    ASSERT_TRUE(WritePlotData("c.abf.PL1", "c.abf.PL11", PlotDataFromStores(219), error)) << error;
    auto l = Exported("c.abf.PL1");
    ASSERT_EQ(l.size(), 2u + 3u);
    EXPECT_EQ(l[2], "0\t1.0000\t0.2500\t0.2500");
    EXPECT_EQ(Exported("c.abf.PL11").size(), 1u + 3u);
    ASSERT_TRUE(WritePlotData("c.abf.PL2", "c.abf.PL21", PlotDataFromStores(221), error)) << error;
    l = Exported("c.abf.PL2");
    ASSERT_EQ(l.size(), 2u + 3u);
    EXPECT_EQ(l[4], "2\t0.5000\t0.5000\t1.0000");
  }
  cfg.MultiUnitMode = 0;
}

// fault: a pair file of code 219 that could not be written was not
// reported, and the export counted as written. The main file is complete;
// the failure is reported as the main file's would be.
TEST(PlotExportTest, PairFileThatCannotBeWrittenIsReported) {
  TempCwd cwd("plot_pair_refused");
  ResetRecordingStore();
  rec.ElectrodesInUse = 4;
  fs::create_directory(cwd.dir() / "c.abf.PL31");  // a folder holds the pair file's name
  PlotExportData d = PlotDataFromStores(219);
  std::string error;
  EXPECT_FALSE(WritePlotData(cwd.dir() / "c.abf.PL3", cwd.dir() / "c.abf.PL31", d, error));
  EXPECT_EQ(error, "c.abf.PL31 is a folder");
  EXPECT_EQ(Exported(cwd.dir() / "c.abf.PL3").size(), 2u + 4u);
  FakeHost host;
  EXPECT_FALSE(ExportPlotData(cwd.dir(), "c.abf", 3, d));
  EXPECT_EQ(host.messages, std::vector<std::string>{"Error attempting trace export.\nIs the "
                                                    "output folder read-only?"});
  EXPECT_TRUE(fs::is_directory(cwd.dir() / "c.abf.PL31"));
}

}  // namespace
}  // namespace ovn

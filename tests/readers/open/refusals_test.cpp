// Garbage and absurd headers through the open sequence of every reader: each
// is refused with the reader's message and a reason a person can act on, and
// the state of the recording opened before stays as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/open/open_recording.h"
#include "support/abf_writer.h"
#include "support/reader_fixtures.h"
#include "support/reader_test_support.h"
#include "support/refused_abf.h"
#include "support/spike_file_builders.h"

namespace ovn {
namespace {

namespace fx = fixtures;
namespace fs = std::filesystem;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

fs::path OutDir() {
  return testing::TestFolder("refusals");
}

fs::path Write(const std::string& name, const std::string& bytes) {
  return testing::WriteTestFile("refusals", name, bytes);
}

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g() & 0xFF);
  return s;
}

std::string AbfBytes(const ovn::testing::SynthABF& s) {
  const std::vector<uint8_t> b = ovn::testing::WriteABF(s);
  return std::string(b.begin(), b.end());
}

// A two-channel gap-free ABF 2 whose fields the cases change.
ovn::testing::SynthABF GapFreeAbf() {
  ovn::testing::SynthABF s;
  s.mode = 3;
  s.channels = {{"Vm", "mV"}, {"Im", "pA"}};
  s.int16Data.resize(4000);
  for (size_t i = 0; i < s.int16Data.size(); ++i) s.int16Data[i] = static_cast<int16_t>(i % 300);
  return s;
}

// A one-signal gap-free ATF whose first two rows lie `dt` apart.
std::string AtfWithInterval(double dt) {
  std::string f = "ATF\t1.0\r\n7\t2\r\n\"AcquisitionMode=Gap Free\"\r\n\"SignalsExported=Im\"\r\n";
  f += "\"Time (s)\"\t\"Im (pA)\"\r\n";
  for (int r = 0; r < 50; ++r) f += fx::Num(r * dt) + "\t" + fx::Num(r % 7) + "\r\n";
  return f;
}

std::string OvnbHeader(const std::string& dtLine) {
  return "** Ovantrellium\r\nNumChannels=4\r\nNumSamples=2000\r\nNumEls=4\r\n" + dtLine +
         "\r\n**\r\n";
}

// What the user and the analyses see of a loaded recording.
struct Snapshot {
  double interval;
  int32_t count, samples[5], length, episodes, spikes, vm, im;
  float mn[4], mx[4], duration;
  std::vector<float> first;

  static Snapshot Take() {
    Snapshot s{};
    s.interval = rec.SampleInterval;
    s.count = rec.ChannelCount;
    std::memcpy(s.samples, rec.ChannelSamples, sizeof s.samples);
    s.length = rec.TraceLength;
    s.episodes = rec.EpisodeCount;
    s.spikes = ev.SpikeCount;
    s.vm = rec.VmChannel[0];
    s.im = rec.ImChannel[0];
    std::memcpy(s.mn, rec.ChannelMin, sizeof s.mn);
    std::memcpy(s.mx, rec.ChannelMax, sizeof s.mx);
    s.duration = rec.RecordingDuration;
    s.first.assign(TraceSlot(2, 0), TraceSlot(2, 0) + 16);
    s.first.insert(s.first.end(), TraceSlot(2, 1), TraceSlot(2, 1) + 16);
    return s;
  }
  void ExpectSame(const Snapshot& o) const {
    EXPECT_EQ(interval, o.interval);
    EXPECT_EQ(count, o.count);
    EXPECT_EQ(0, std::memcmp(samples_(), o.samples_(), sizeof this->samples));
    EXPECT_EQ(length, o.length);
    EXPECT_EQ(episodes, o.episodes);
    EXPECT_EQ(spikes, o.spikes);
    EXPECT_EQ(vm, o.vm);
    EXPECT_EQ(im, o.im);
    EXPECT_EQ(0, std::memcmp(mn, o.mn, sizeof mn));
    EXPECT_EQ(0, std::memcmp(mx, o.mx, sizeof mx));
    EXPECT_EQ(duration, o.duration);
    // The samples belong to no recording after a refusal: the blocks give
    // their pages back and read as zeros.
    EXPECT_EQ(first, std::vector<float>(first.size(), 0.0f));
  }
  const int32_t* samples_() const { return samples; }
};

struct Case {
  const char* what;
  int task;
  std::string file;
  std::string bytes;
};

// Reading a page that was never written maps the zero page, which mincore
// counts as resident: call this before anything reads the blocks.
void ExpectNoResidentSamples() {
  EXPECT_EQ(ResidentSampleBytes(rec.TraceStore, kTraceStoreSize), 0);
  EXPECT_EQ(ResidentSampleBytes(rec.WorkStore, kWorkStoreSize), 0);
  EXPECT_EQ(ResidentSampleBytes(rec.SweepStore, kSweepStoreSize), 0);
}

// Refused with "Error opening " + file and a reason.
void ExpectRefused(const OpenResult& r, int task, const std::string& file) {
  EXPECT_FALSE(r.loaded);
  EXPECT_EQ(rec.DataLoaded, 0);
  EXPECT_EQ(r.message.rfind("Error opening " + file, 0), 0u) << task << ": " << r.message;
  EXPECT_FALSE(r.detail.empty());
  EXPECT_EQ(r.detail.find('\r'), std::string::npos) << "one line";
  testing::ExpectRefusalNamesItsReason(r);
}

class Refusals : public testing::FreshStoresTest {
 protected:
  // Opens a valid recording (a two-channel DDF in the mEPSC task) and keeps
  // what the refusal must not change.
  Snapshot OpenPrevious() {
    const OpenResult r = OpenRecording(2, Write("previous.ddf", fx::MakeDDF({})));
    EXPECT_TRUE(r.loaded) << r.detail;
    return Snapshot::Take();
  }
  // Each case, opened after a valid recording, is refused, frees the samples
  // and leaves the state of that recording as it was.
  void ExpectEachRefused(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SetUp();
      const Snapshot before = OpenPrevious();
      const OpenResult r = OpenRecording(c.task, Write(c.file, c.bytes));
      ExpectRefused(r, c.task, c.file);
      ExpectNoResidentSamples();  // before the snapshot reads any sample
      Snapshot::Take().ExpectSame(before);
    }
  }
};

TEST_F(Refusals, GarbageIsRefusedWithItsReasonRestoresThePreviousStateAndFreesTheSamples) {
  std::vector<Case> cases;
  // OSF: nothing, zeros, random bytes.
  cases.push_back({"OSF empty", 3, "e.osf", ""});
  cases.push_back({"OSF zeros", 3, "z.osf", std::string(8192, '\0')});
  cases.push_back({"OSF random", 3, "r.osf", RandomBytes(65536, 1)});
  // CNT: zeros (no channel), no samples, a NaN sensitivity.
  cases.push_back({"CNT of zeros", 2, "z.cnt", std::string(1 << 20, '\0')});
  {
    std::string c = fx::MakeCNT(1, 1000, 100);
    fx::PutU32(c, 886, 0);
    cases.push_back({"CNT data end 0", 2, "end0.cnt", c});
  }
  cases.push_back({"CNT NaN sensitivity", 2, "nan.cnt", fx::MakeCNT(1, 1000, 100, NAN)});
  // Random bytes as a spike-time table; tables whose time column stands
  // still or falls.
  cases.push_back({"TXT spike times of random bytes", 3, "r.txt", RandomBytes(1 << 20, 2)});
  cases.push_back(
      {"TXT constant time", 2, "c.txt", fx::MakeTextTable("t [s]\tI [pA]", 40, "\t", 2, 0.0)});
  cases.push_back({"CSV falling time", 1, "f.csv",
                   fx::MakeTextTable("t [s];V [mV];I [pA]", 40, ";", 3, -0.001)});
  // DDF: rates that give no interval, a block size beyond the file, 16
  // channels whose first four hold no current.
  for (const char* rate : {"0", "-1", "NaN", "abc"}) {
    fx::DDFSpec d;
    d.rate = rate;
    cases.push_back({"DDF rate", 2, "rate.ddf", fx::MakeDDF(d)});
  }
  {
    std::string d = fx::MakeDDF({});
    const size_t marker = d.find("\x41\x12");
    fx::PutU16(d, marker + 33, 65535);
    cases.push_back({"DDF blocks of 65,535 samples", 2, "big.ddf", d});
    // Of 16 channels the first four are read: a current on the fifth is none.
    fx::DDFSpec many;
    many.channels = 16;
    many.units = {"mV", "mV", "mV", "mV", "pA"};
    cases.push_back({"DDF 16 channels, the current fifth", 2, "16.ddf", fx::MakeDDF(many)});
  }
  // ovnb with a negative interval.
  cases.push_back({"ovnb negative ADCDt", 5, "n.ovnb", OvnbHeader("ADCDt=-0.5")});
  // ABF: gains that make every sample infinite, a negative resolution.
  {
    auto s = GapFreeAbf();
    s.adcRange = 1e38f;
    s.adcResolution = 1;
    cases.push_back({"ABF infinite samples", 2, "inf.abf", AbfBytes(s)});
    s = GapFreeAbf();
    s.adcResolution = -5;
    cases.push_back({"ABF negative resolution", 3, "neg.abf", AbfBytes(s)});
  }
  // SND values that are not numbers; ASC with negative times.
  {
    std::string snd = fx::MakeSND(30001);
    const double nan = kNaN;
    std::memcpy(snd.data() + 1024 + 8 * 5, &nan, 8);
    cases.push_back({"SND NaN sample", 1, "nan.snd", snd});
  }
  cases.push_back({"ASC negative times", 3, "neg.asc", "-1\n-0.5\n0.2\n0.3\n0.4\n"});

  ExpectEachRefused(cases);
}

TEST_F(Refusals, MissingFilesAndFoldersSayWhat) {
  const fs::path folder = OutDir() / "folder.osf";
  fs::create_directories(folder);
  struct Named {
    int task;
    fs::path path;
    const char* reason;
  };
  const Named cases[] = {
      {3, OutDir() / "absent.osf", "no such file"},
      {3, folder, "a folder, not a file"},
      {1, OutDir() / "absent.abf", "no such file"},
      {2, Write("empty.atf", ""), "empty file"},
  };
  for (const Named& c : cases) {
    SCOPED_TRACE(c.path.string());
    const OpenResult r = OpenRecording(c.task, c.path);
    ExpectRefused(r, c.task, c.path.filename().string());
    EXPECT_EQ(r.detail, c.reason);
  }
}

// Intervals of 0, negative, NaN, 1e-30 and 1e30 s in the field each format
// keeps them in.
TEST_F(Refusals, AbsurdSamplingIntervalsAreRefusedByEveryReader) {
  const double intervals[] = {0, -1e-4, kNaN, 1e-30, 1e30};
  for (double dt : intervals) {
    SCOPED_TRACE(dt);
    std::vector<Case> cases;
    auto abf = GapFreeAbf();
    abf.intervalUs = static_cast<float>(dt * 1e6);
    cases.push_back({"ABF", 2, "dt.abf", AbfBytes(abf)});
    abf.version = 1;
    cases.push_back({"ABF 1", 3, "dt1.abf", AbfBytes(abf)});
    cases.push_back({"ATF", 2, "dt.atf", AtfWithInterval(dt)});
    fx::DDFSpec d;
    d.rate = fx::Num(1 / dt);
    cases.push_back({"DDF", 2, "dt.ddf", fx::MakeDDF(d)});
    cases.push_back(
        {"text table", 2, "dt.txt", fx::MakeTextTable("t [s]\tI [pA]", 40, "\t", 2, dt)});
    // ovnb keeps 40 us for an "ADCDt" that is not a number.
    if (!std::isnan(dt))
      cases.push_back({"ovnb", 5, "dt.ovnb", OvnbHeader("ADCDt=" + fx::Num(dt))});
    // SND keeps 0.05 ms for a "Dt:" that is not a positive number.
    if (dt > 0)
      cases.push_back({"SND", 1, "dt.snd", fx::MakeSND(30001, "Dt: " + fx::Num(dt * 1000))});
    ExpectEachRefused(cases);
  }
}

// A wrong mode and an unusable interval: the task's message, and the cause
// in the detail.
TEST_F(Refusals, ReasonsOfModeAndInterval) {
  const OpenResult gapFree =
      OpenRecording(1, Write("gf.atf", fx::MakeGapFreeATF({"Vm", "Im"}, {"mV", "pA"}, 30)));
  EXPECT_EQ(gapFree.message, "Error opening gf.atf\rWrong ABF operation mode: Gap Free");
  EXPECT_EQ(gapFree.detail,
            "ATF acquisition mode 3 (Gap Free); this task reads Episodic Stimulation recordings");
  auto abf = GapFreeAbf();
  abf.mode = 5;
  abf.intervalUs = 1e-24f;
  const OpenResult tiny = OpenRecording(1, Write("tiny.abf", AbfBytes(abf)));
  EXPECT_EQ(tiny.message,
            "Error opening tiny.abf\rsampling interval 1e-30 s is outside 1e-7..100 s");
  EXPECT_EQ(tiny.detail, "sampling interval 1e-30 s is outside 1e-7..100 s");
}

// Refusals whose cause the open knows say it in their message, the text of
// the box: "Error opening " + name + CR + the cause. Faults: a recording
// without a current channel in the mEPSC task stopped with no message at
// all; a gap-free ABF of more samples than a channel slot holds, and a file
// that is not there, read "The file might be open by another application
// or too many channels"; an episodic I-V file whose voltage and current are
// channels 2 and 3 read "Error opening <name>" and nothing after it.
TEST_F(Refusals, EachRefusalNamesTheCauseItKnows) {
  const fs::path gone = OutDir() / "gone";
  fs::remove_all(gone);
  const struct {
    const char* what;
    int task;
    fs::path path;
    std::string message;
  } cases[] = {
      {"mEPSC, channels in dB and mV", 2,
       Write("nocurrent.abf", AbfBytes(testing::NoCurrentChannelABF())),
       "Error opening nocurrent.abf\rno current channel"},
      {"mEPSC, one sample per channel more than a slot holds", 2,
       Write("huge.abf",
             [] {
               const std::vector<uint8_t> b = testing::ABFClaimingSamples(LayoutCapacity(1) + 1LL);
               return std::string(b.begin(), b.end());
             }()),
       "Error opening huge.abf\rmore samples per channel than a channel slot holds"},
      {"I-V, current and voltage on channels 2 and 3", 1,
       Write("four.abf", AbfBytes(testing::FourChannelStepCell())),
       "Error opening four.abf\rthe voltage or current channel is channel 2 or 3, which has no "
       "sweep slot"},
      {"I-V, no such file", 1, gone / "cell.abf", "Error opening cell.abf\rno such file"},
      {"mEPSC, no such file", 2, gone / "cell.abf", "Error opening cell.abf\rno such file"},
      {"spike train, no such file", 3, gone / "cell.abf", "Error opening cell.abf\rno such file"},
      {"voltage clamp, no such file", 4, gone / "cell.ddf", "Error opening cell.ddf\rno such file"},
      {"MEA, no such file", 5, gone / "plate.ovnb", "Error opening plate.ovnb\rno such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const OpenResult r = OpenRecording(c.task, c.path);
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(r.message, c.message) << r.detail;
    // The message ends with the cause the probe prints as the detail.
    EXPECT_TRUE(r.message.ends_with("\r" + r.detail)) << r.detail;
  }
  // One frame less fits the slot: the file is no longer refused for it.
  SetUp();
  const std::vector<uint8_t> fits = testing::ABFClaimingSamples(LayoutCapacity(1));
  const OpenResult r = OpenRecording(2, Write("fits.abf", std::string(fits.begin(), fits.end())));
  EXPECT_EQ(r.message.find("channel slot"), std::string::npos) << r.message;
}

}  // namespace
}  // namespace ovn

namespace ovn {
namespace {

// The ABF inputs that once overflowed the conversions of the episode search
// are refused for their interval.
TEST_F(Refusals, TinyIntervalInputsOfTheFuzzCorpus) {
  const fs::path dir = fs::path(OVN_DATA_DIR).parent_path() / "fuzz";
  if (!fs::is_directory(dir)) GTEST_SKIP() << dir << " is not there";
  int seen = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("abf-tiny-interval", 0) != 0) continue;
    SCOPED_TRACE(e.path().string());
    const fs::path copy = OutDir() / (e.path().stem().string() + ".abf");
    fs::copy_file(e.path(), copy, fs::copy_options::overwrite_existing);
    const OpenResult r = OpenRecording(1, copy);
    ExpectRefused(r, 1, copy.filename().string());
    EXPECT_EQ(r.detail.rfind("sampling interval ", 0), 0u) << r.detail;
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace ovn

// The ABF rows of the headless open sequence: acceptance, refusal texts,
// questions through the callbacks, channel roles and the I-V episode road.
#include "readers/open/open_recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/abf.h"
#include "readers/io/channel_units.h"
#include "readers/protocol/episodes.h"
#include "support/abf_writer.h"
#include "support/reader_test_support.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;
using testing::SynthABF;
using testing::WriteABF;

fs::path Data(const std::string& f) {
  return fs::path(OVN_DATA_DIR) / f;
}

// Records the questions and answers them as told.
class FakeWindow : public OpenCallbacks {
 public:
  bool answerOk = true;
  std::vector<std::string> questions;
  int dialogs = 0;
  bool AskOkCancel(const std::string& text) override {
    questions.push_back(text);
    return answerOk;
  }
  void ShowAcquisitionSettings() override {
    ++dialogs;
    open_state.ChannelMapKnown = 1;
  }
};

class OpenAbf : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ReserveSampleStore()); }
  void SetUp() override {
    SetDefaults();
    ResetRecordingStore();
  }
  // Writes a synthetic file into the test's own folder.
  static fs::path Write(const SynthABF& s, const std::string& name) {
    const std::vector<uint8_t> b = WriteABF(s);
    return testing::WriteTestFile("open_abf", name, std::string(b.begin(), b.end()));
  }
  static SynthABF OneChannel(const char* units, int16_t mode) {
    SynthABF s;
    s.mode = mode;
    s.channels = {{"IN 0", units}};
    s.int16Data.assign(5000, -2000);
    return s;
  }
};

TEST_F(OpenAbf, RefusalTextsOnRealFiles) {
  struct Case {
    int task;
    const char* file;
    std::string message;
  };
  const Case cases[] = {
      // 16 channels: a file the reader refuses names the reader's reason in
      // every task (fault: each task's guess, "The file might be open by
      // another application ...").
      {2, "test_0001.abf", "Error opening test_0001.abf\r16 channels; at most 4 are supported"},
      {1, "test_0001.abf", "Error opening test_0001.abf\r16 channels; at most 4 are supported"},
      {3, "test_0001.abf", "Error opening test_0001.abf\r16 channels; at most 4 are supported"},
      {2, "2020_06_16_0001.abf",
       "Error opening 2020_06_16_0001.abf\rWrong ABF operation mode: Variable-Length Event Driven"},
      {3, "2020_06_16_0001.abf",
       "Error opening 2020_06_16_0001.abf\rWrong ABF operation mode: Variable-Length Event Driven"},
      {1, "2020_07_29_0062.abf",
       "Error opening 2020_07_29_0062.abf\rWrong ABF operation mode: Gap Free"},
      {2, "2020_03_02_0000.abf",
       "Error opening 2020_03_02_0000.abf\rWrong ABF operation mode: Episodic Stimulation"},
      // A task that reads no ABF file refuses it as a failed reader does,
      // and says so.
      {4, "2020_03_02_0000.abf",
       "Error opening 2020_03_02_0000.abf\rno reader for .ABF files in task 4"},
      {5, "2020_03_02_0000.abf",
       "Error opening 2020_03_02_0000.abf\rno reader for .ABF files in task 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " task " + std::to_string(c.task));
    SetUp();
    const OpenResult r = OpenRecording(c.task, Data(c.file));
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(rec.DataLoaded, 0);
    EXPECT_TRUE(open_state.DataFileName.empty());
  }
}

// A one-channel episodic file in the I-V task asks whether to stop; OK stops
// without a further message, Cancel shows the acquisition settings dialog and
// goes on.
TEST_F(OpenAbf, OneChannelEpisodicFileAsksInTheIVTask) {
  FakeWindow ok;
  OpenResult r = OpenRecording(1, Data("171116sh_0015.abf"), &ok);
  EXPECT_FALSE(r.loaded);
  EXPECT_TRUE(r.message.empty());
  ASSERT_EQ(ok.questions.size(), 1u);
  EXPECT_EQ(ok.questions[0],
            "Error opening 171116sh_0015.abf\rVm and Im channels are required.\rPress Cancel to "
            "change channel settings.");
  EXPECT_EQ(ok.dialogs, 0);

  SetUp();
  FakeWindow cancel;
  cancel.answerOk = false;
  r = OpenRecording(1, Data("171116sh_0015.abf"), &cancel);
  EXPECT_EQ(cancel.dialogs, 1);
  EXPECT_EQ(r.kind, RecordingKind::SampledTrace);  // the samples were read
}

TEST_F(OpenAbf, NoRolesAsksWhetherToStop) {
  // Two channels without units or usable names at levels no rule recognises.
  SynthABF s;
  s.channels = {{"A", "deg C"}, {"B", "deg C"}};
  s.adcRange = 1000;  // 20000 -> 610: neither a resting potential nor a holding current
  for (int i = 0; i < 4000; ++i) s.int16Data.push_back(static_cast<int16_t>(20000));
  const fs::path p = Write(s, "no_roles.abf");
  FakeWindow w;
  const OpenResult r = OpenRecording(1, p, &w);
  EXPECT_FALSE(r.loaded);
  ASSERT_EQ(w.questions.size(), 1u);
  EXPECT_EQ(w.questions[0],
            "Vm and Im channels are not detected.\rPress Cancel to change channel settings.");
}

TEST_F(OpenAbf, OneChannelRulesOfTheTraceTasks) {
  struct Case {
    int task;
    const char* units;
    bool loaded;
    const char* reason;  // after "Error opening <name>\r"
    int vm, im;
  };
  const Case cases[] = {
      // A refused file leaves the roles of the recording before it (none here).
      {2, "mV", false, "Voltage trace is detected instead of current.", 255, 255},
      {2, "pA", true, nullptr, 1, 0},
      {3, "pA", false, "Current trace is detected instead of voltage.", 255, 255},
      {3, "mV", true, nullptr, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.task) + " " + c.units);
    SetUp();
    const fs::path p = Write(OneChannel(c.units, 3), "one_channel.abf");
    const OpenResult r = OpenRecording(c.task, p);
    EXPECT_EQ(r.loaded, c.loaded);
    if (c.reason) {
      EXPECT_EQ(r.message, std::string("Error opening one_channel.abf\r") + c.reason);
    }
    EXPECT_EQ(rec.VmChannel[0], c.vm);
    EXPECT_EQ(rec.ImChannel[0], c.im);
    if (c.loaded) {
      EXPECT_EQ(rec.TraceLength, 5000);
      EXPECT_EQ(open_state.DataFileName, "one_channel.abf");
    }
  }
}

// An operation mode outside 1..5 gets a name of its own; the trace tasks let
// it pass as the original sequence does.
TEST_F(OpenAbf, UnknownOperationMode) {
  EXPECT_EQ(ABFModeName(0), "Unknown (0)");
  EXPECT_EQ(ABFModeName(-7), "Unknown (-7)");
  EXPECT_EQ(ABFModeName(4), "High-Speed OScilloscope");
  SynthABF s = OneChannel("pA", 9);
  const fs::path p = Write(s, "mode9.abf");
  EXPECT_EQ(OpenRecording(1, p).message,
            "Error opening mode9.abf\rWrong ABF operation mode: Unknown (9)");
  SetUp();
  EXPECT_TRUE(OpenRecording(2, p).loaded);
}

TEST_F(OpenAbf, GapFreeTwoChannelsInTheTraceTasks) {
  for (int task : {2, 3}) {
    SetUp();
    const OpenResult r = OpenRecording(task, Data("2020_07_29_0062.abf"));
    ASSERT_TRUE(r.loaded) << r.message << r.detail;
    EXPECT_EQ(rec.VmChannel[0], 0);
    EXPECT_EQ(rec.ImChannel[0], 1);
    EXPECT_EQ(rec.TraceLength, 184320);
    EXPECT_EQ(rec.ImTrace, TraceSlot(2, 1));
    EXPECT_EQ(rec.VmTrace, TraceSlot(2, 0));
    EXPECT_NEAR(rec.TraceDuration, 18.432, 1e-9);
    if (task == 3) {
      EXPECT_EQ(rec.TraceHasSamples, 1);
      EXPECT_FLOAT_EQ(rec.RecordingDuration, 18.432f);
    }
  }
}

// The I-V road on 2020_03_02_0000.abf: 16 episodes, onset 131.2 ms and end
// 631.2 ms in every sweep, current steps from -200 to +600 pA.
TEST_F(OpenAbf, IVEpisodesOfARealStepProtocol) {
  const OpenResult r = OpenRecording(1, Data("2020_03_02_0000.abf"));
  ASSERT_TRUE(r.loaded) << r.message << r.detail;
  EXPECT_EQ(rec.DataLoaded, 1);
  EXPECT_EQ(rec.VmChannel[0], 0);
  EXPECT_EQ(rec.ImChannel[0], 1);
  ASSERT_EQ(rec.EpisodeCount, 16);
  const int32_t m = 20000;
  for (int k = 1; k <= 16; ++k) {
    EXPECT_EQ(rec.EpisodeStart[k], 1312 + (k - 1) * m);
    EXPECT_EQ(rec.EpisodeEnd[k], 6312 + (k - 1) * m);
    EXPECT_FLOAT_EQ(rec.StepDuration[k], 0.5f);
    EXPECT_FLOAT_EQ(rec.EpisodeLength[k], 2.0f);
    EXPECT_EQ(rec.SweepPresent[k], 1);
  }
  EXPECT_FLOAT_EQ(rec.PreMargin, 0.05f);
  EXPECT_FLOAT_EQ(rec.PostMargin, 0.35f);
  EXPECT_FLOAT_EQ(rec.SweepWindow, 0.9f);

  // Sweeps: sample 0 lies PreMargin (500 samples) before the onset.
  const double dt = rec.SampleInterval;
  const int pre = 500;
  double previous = -1e9;
  for (int k = 1; k <= 16; ++k) {
    const float* im = SweepData(1, k);
    const float* vm = SweepData(0, k);
    for (int i : {0, 1, 4000, 9000})
      ASSERT_EQ(im[i], rec.ImTrace[rec.EpisodeStart[k] - pre + i]) << k << " " << i;
    EXPECT_EQ(vm[7], rec.VmTrace[rec.EpisodeStart[k] - pre + 7]);
    double step = 0;
    for (int i = pre + 100; i < pre + 4900; ++i) step += im[i];
    step /= 4800;
    EXPECT_GT(step, previous);
    previous = step;
    if (k == 1) {
      EXPECT_NEAR(step, -200, 3);
    }
    if (k == 16) {
      EXPECT_NEAR(step, 600, 3);
    }
  }
  EXPECT_NEAR(rec.EpisodeStartTime[1], 0.1312, 1e-6);
  EXPECT_NEAR(rec.EpisodeEndTime[1] - rec.EpisodeStartTime[1], 0.5, 1e-6);
  EXPECT_NEAR(dt, 1e-4, 1e-15);
}

TEST_F(OpenAbf, UnknownExtensionIsRefused) {
  const OpenResult r = OpenRecording(1, fs::path(OVN_TEST_WORK) / "trace.xyz");
  EXPECT_EQ(r.message, "Error opening trace.xyz\rno reader for .XYZ files in task 1");
  EXPECT_EQ(r.detail, "no reader for .XYZ files in task 1");
  EXPECT_FALSE(r.loaded);
}

// Roles come from "pA", "nA", "A" and "mV", "uV", "V" alone; ABF converts
// only nA (x1000) and uV (x0.001); the stored units name what the store holds.
TEST(ChannelUnits, RolesFactorsAndStoredUnits) {
  struct Case {
    const char* units;
    UnitKind role;
    double abfFactor;
    const char* stored;  // after the ABF factor
  };
  const Case cases[] = {
      {"V", UnitKind::Voltage, 1, "V"},
      {" mV ", UnitKind::Voltage, 1, "mV"},
      {"MV", UnitKind::Voltage, 1, "mV"},
      {"uV", UnitKind::Voltage, 0.001, "mV"},
      {"\xC2\xB5V", UnitKind::Other, 1, "\xC2\xB5V"},
      {"A", UnitKind::Current, 1, "A"},
      {"mA", UnitKind::Other, 1, "mA"},
      {"uA", UnitKind::Other, 1, "uA"},
      {"nA", UnitKind::Current, 1000, "pA"},
      {"pA", UnitKind::Current, 1, "pA"},
      {"deg C", UnitKind::Other, 1, "deg C"},
      {"", UnitKind::Other, 1, ""},
      {"fA", UnitKind::Other, 1, "fA"},
      {"mVolt", UnitKind::Other, 1, "mVolt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    EXPECT_EQ(UnitRole(c.units), c.role);
    const std::string trimmed = TrimBlanks(c.units);
    EXPECT_DOUBLE_EQ(ABFUnitFactorFor(trimmed), c.abfFactor);
    EXPECT_EQ(StoredUnits(c.units, ABFUnitFactorFor(trimmed)), c.stored);
  }
  // ATF and DDF convert "A" and "V" by their own tables.
  EXPECT_EQ(StoredUnits(" V", 1000), "mV");
  EXPECT_EQ(StoredUnits("A", 1e12), "pA");
}

// Units decide the roles whatever the names say; names only fill a role the
// units left empty; the task renames "IN 0"/"IN 1" first.
TEST(ChannelRoles, DetectionTable) {
  struct Case {
    int task;
    const char* n0;
    const char* u0;
    const char* n1;
    const char* u1;
    int vm, im;
  };
  const Case cases[] = {
      {3, "Vm", "pA", "Im", "mV", 1, 0},
      {1, "IN 0", "", "IN 1", "", 0, 1},
      {2, "IN 0", "", "IN 1", "", 1, 0},
      {3, "IN 0", "", "IN 1", "", 255, 255},
      {3, "Current", "", "Voltage", "", 1, 0},
      {3, "curr", "", "volt", "", 1, 0},
      {3, "x", "pA", "Vmemb", "", 1, 0},
      {3, "x", "deg C", "y", "uV", 1, 255},
      // Channel 0 is Im by its units and, renamed "Vm", Vm by its name as well.
      {1, "IN 0", "pA", "IN 1", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.n0) + "/" + c.u0 + " " + c.n1 + "/" + c.u1);
    ABFHeader h;
    h.ADCChannels = 2;
    h.ChannelName[0] = c.n0;
    h.ChannelUnits[0] = c.u0;
    h.ChannelName[1] = c.n1;
    h.ChannelUnits[1] = c.u1;
    DetectABFChannelRoles(h, c.task);
    EXPECT_EQ(rec.VmChannel[0], c.vm);
    EXPECT_EQ(rec.ImChannel[0], c.im);
  }
  // A fifth match is dropped.
  std::string names[6] = {"a", "b", "c", "d", "e", "f"};
  std::string units[6] = {"pA", "pA", "pA", "pA", "pA", "pA"};
  ResetChannelRoles();
  DetectRolesFromText(names, units, 6, true);
  EXPECT_EQ(rec.ImChannel[3], 3);
  EXPECT_EQ(rec.VmChannel[0], kNoChannel);
}

}  // namespace
}  // namespace ovn

/*
 * Tests for the mEPSC diagnosis code: event frequency over windows with ignored sections left out,
 * artefact sections found from step jumps and merged with the user's own, and the text of the
 * recording diagnosis. A fixture resets the shared mEPSC state before each test and sets a 0.1 ms
 * sample interval, so 10,000 samples make one second. The tests write the global view, rec, ev,
 * mepsc and cfg stores directly, then call the functions under test and read the results back from
 * those stores.
 */
#include "analysis/mepsc/mepsc_diagnosis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/mepsc/mepsc_params.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "support/mepsc_synth.h"

namespace ovn {
namespace {

// The two markers that begin each line of the diagnosis: kWarn for warnings, kNote for plain
// notes.
const std::string kWarn = "\xE2\x96\xA0";
const std::string kNote = "\xE2\x97\x8B";

class MepscDiagnosisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mepsctest::ResetMepscState();
    rec.SampleInterval = 1e-4;
  }
  // Fills ignored-section slot j. Slots are counted from 1, and IgnoredCount only grows, so
  // setting a lower slot later keeps the higher count.
  void Section(int j, int32_t a, int32_t b) {
    view.IgnoredSections[j] = {a, b};
    view.IgnoredCount = static_cast<uint8_t>(std::max<int>(view.IgnoredCount, j));
  }
};

// ---- frequency -------------------------------------------------------------------

TEST_F(MepscDiagnosisTest, FrequencyLeavesIgnoredTimeOut) {
  // 2.0 to 3.0 s is ignored, so the 10 s window leaves 9 s. Event indices 0..39 are 40 events,
  // giving 40 / 9 Hz.
  Section(1, 20'000, 30'000);
  CalcMepscFreq(0, 100'000, 0, 39);
  EXPECT_NEAR(mepsc.MepscFreq, 40 / 9.0, 1e-5);
  // A window that starts inside the section subtracts only its part inside.
  CalcMepscFreq(25'000, 35'000, 0, 9);
  // 25,000 to 35,000 is 1 s, of which 0.5 s lies inside the section. Ten events (0..9) over 0.5 s
  // give 20 Hz.
  EXPECT_NEAR(mepsc.MepscFreq, 10 / 0.5, 1e-4);
  // Ends inside the section.
  CalcMepscFreq(10'000, 25'000, 0, 9);
  EXPECT_NEAR(mepsc.MepscFreq, 10 / 1.0, 1e-4);
}

// A window wholly inside a section leaves nothing to divide by: 0 Hz.
TEST_F(MepscDiagnosisTest, FrequencyOfAWindowInsideASectionIsZero) {
  Section(1, 20'000, 30'000);
  mepsc.MepscFreq = 7;
  // MepscFreq was preset to 7, so these checks show that a zero-length window overwrites it with 0
  // rather than leaving it as it was.
  CalcMepscFreq(22'000, 28'000, 0, 3);
  EXPECT_EQ(mepsc.MepscFreq, 0);
  CalcMepscFreq(20'000, 30'000, 0, 3);
  EXPECT_EQ(mepsc.MepscFreq, 0);
  // An empty window (start equals end) also gives 0.
  CalcMepscFreq(5'000, 5'000, 0, 3);
  EXPECT_EQ(mepsc.MepscFreq, 0);
  CalcMepscFreq(0, 10'000, 0, -1);  // no events
  EXPECT_EQ(mepsc.MepscFreq, 0);
}

// ---- artefacts -------------------------------------------------------------------

TEST_F(MepscDiagnosisTest, ArtefactSectionsFromJumps) {
  struct Case {
    std::vector<int32_t> jumps;
    std::vector<SampleSection> sections;
  };
  const Case cases[] = {
      {{50'000}, {{49'960, 50'200}}},
      {{50'000, 50'500}, {{49'960, 50'700}}},                    // 50 ms apart: one section
      {{50'000, 51'500}, {{49'960, 50'200}, {51'460, 51'700}}},  // 150 ms apart: two
  };
  for (const Case& c : cases) {
    std::vector<float> x(100'000, 0.0f);
    float level = 0;
    size_t k = 0;
    for (int32_t i = 0; i < 100'000; ++i) {
      // Each jump lifts the level by 8 from its sample onward, making a step trace.
      while (k < c.jumps.size() && i >= c.jumps[k]) {
        level += 8;
        ++k;
      }
      x[i] = level;
    }
    view.IgnoredCount = 0;
    // Each section runs from 40 samples before a jump to 200 after its last jump. Jumps 500
    // samples apart fall into one section; 1,500 apart give two.
    ASSERT_TRUE(DetectArtefacts(x.data(), 100'000, 5));
    ASSERT_EQ(view.IgnoredCount, c.sections.size());
    for (size_t s = 0; s < c.sections.size(); ++s) {
      EXPECT_EQ(view.IgnoredSections[s + 1].start, c.sections[s].start);
      EXPECT_EQ(view.IgnoredSections[s + 1].end, c.sections[s].end);
    }
  }
  // No jump: false, sections unchanged.
  std::vector<float> flat(100'000, 3.0f);
  view.IgnoredCount = 0;
  // The slot set before the flat-trace run must survive, since no jump means nothing is written
  // and the call returns false.
  Section(1, 10, 20);
  EXPECT_FALSE(DetectArtefacts(flat.data(), 100'000, 5));
  EXPECT_EQ(view.IgnoredCount, 1);
}

// Three 8 mV jumps give three sections, merged with the user's own.
TEST_F(MepscDiagnosisTest, ArtefactsMergeWithTheUsersSections) {
  std::vector<float> x(200'000, -70.0f);
  // The level steps at 30,000 (up), 90,000 (down) and 150,000 (up), each step 8, giving three
  // artefact sections.
  for (int32_t i = 30'000; i < 200'000; ++i) x[i] += 8;
  for (int32_t i = 90'000; i < 200'000; ++i) x[i] -= 8;
  for (int32_t i = 150'000; i < 200'000; ++i) x[i] += 8;
  // 29,000..29,990 overlaps the artefact 29,960..30,200, so the merge joins them into
  // 29,000..30,200. That drops the count from 5 to 4 and leaves the sections ordered by start.
  Section(1, 29'000, 29'990);  // overlaps the first artefact section
  Section(2, 120'000, 121'000);
  ASSERT_TRUE(DetectArtefacts(x.data(), 200'000, 5));
  EXPECT_EQ(view.IgnoredCount, 5);
  MergeIgnoreSections(view.IgnoredCount);
  ASSERT_EQ(view.IgnoredCount, 4);
  const SampleSection expected[] = {
      {29'000, 30'200}, {89'960, 90'200}, {120'000, 121'000}, {149'960, 150'200}};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(view.IgnoredSections[s + 1].start, expected[s].start) << s;
    EXPECT_EQ(view.IgnoredSections[s + 1].end, expected[s].end) << s;
  }
}

TEST_F(MepscDiagnosisTest, ArtefactSectionsStopAtSixtyFour) {
  std::vector<float> x(2'000'000, 0.0f);
  float level = 0;
  int32_t lastJump = 0;
  for (int32_t i = 0; i < 2'000'000; ++i) {
    // Jumps at 10,000, 30,000 … 1,490,000 make 75, more than the 64 slots.
    if (i >= 10'000 && i % 20'000 == 10'000 && i < 1'500'000) {  // 2 s apart: 75 jumps
      level = level == 0 ? 10.0f : 0.0f;
      lastJump = i;
    }
    x[i] = level;
  }
  ASSERT_TRUE(DetectArtefacts(x.data(), 2'000'000, 5));
  ASSERT_EQ(view.IgnoredCount, 64);
  EXPECT_EQ(view.IgnoredSections[64].start, 10'000 + 63 * 20'000 - 40);
  // The 64th slot starts at the 64th jump, but its end follows the last of all 75 jumps, so the
  // later jumps extend it rather than being dropped.
  EXPECT_EQ(view.IgnoredSections[64].end, lastJump + 200);
}

// ---- diagnosis ------------------------------------------------------------------

// n events spread evenly over the trace with the given reference levels and
// amplitudes (per event, from functions of the event time).
template <typename Ref, typename Amp>
void MakeEvents(int32_t n, double duration, Ref ref, Amp amp) {
  rec.TraceDuration = duration;
  rec.TraceLength = static_cast<int32_t>(duration / rec.SampleInterval);
  mepsc.MepscEventCount = n;
  for (int32_t i = 0; i < n; ++i) {
    // Each event sits at the middle of its equal share of the trace. For example, 480 events in 60
    // s are 0.125 s apart, the first at 0.0625 s.
    const double t = (i + 0.5) * duration / n;
    ev.EventPeakPos[i] = static_cast<int32_t>(t / rec.SampleInterval);
    ev.EventRefLevel[i] = static_cast<float>(ref(t, i));
    ev.MepscAmp[i] = static_cast<float>(amp(t, i));
    ev.EventPeakLevel[i] = ev.EventRefLevel[i] - ev.MepscAmp[i];
  }
}

TEST_F(MepscDiagnosisTest, DiagnosisTexts) {
  auto steadyRef = [](double, int32_t i) { return -20.0 + (i % 3) * 0.5; };
  auto steadyAmp = [](double, int32_t i) { return 15.0 + (i % 4); };
  MakeEvents(19, 60, steadyRef, steadyAmp);
  // 19 events are refused as too few, even over 60 s.
  EXPECT_EQ(MakeMepscDiagnosis(), kWarn + " The recording has too few events for evaluation.");
  // 20 events pass the count check, but 9.9 s is refused as too short.
  MakeEvents(20, 9.9, steadyRef, steadyAmp);
  EXPECT_EQ(MakeMepscDiagnosis(), kWarn + " The recording is too short for evaluation.");

  MakeEvents(480, 60, steadyRef, steadyAmp);
  const std::string steady = kNote + " The program detected 480 events.\r\n" + kNote +
                             " Event counts appear stable during the recording.\r\n" + kNote +
                             " Event amplitudes appear stable during the recording.";
  EXPECT_EQ(MakeMepscDiagnosis(), steady);
  // An inserted event of 80 pA that the amplitude window of 5 to 50 pA hides
  // is left out, and the text says nothing of it.
  cfg.MAmpTh = 1;
  cfg.MAmpThMin = 5;
  cfg.MAmpThMax = 50;
  // 625 samples (62.5 ms) after event 10's peak.
  const int32_t p = ev.EventPeakPos[10] + 625;
  ev.EventCorrCount = 1;
  SetMepscCorrection(0, {p, p - 20, p + 200, -100, -20, -20});
  ApplyMepscCorrections();
  ASSERT_EQ(mepsc.MepscEventCount, 480);
  EXPECT_EQ(MakeMepscDiagnosis(), steady);
  // The amplitude window and the correction are cleared so the next case is scored without them.
  cfg.MAmpTh = 0;
  ev.EventCorrCount = 0;

  // Drifting baseline, noisy start, falling amplitudes, many overlaps.
  MakeEvents(
      480, 60, [](double t, int32_t i) { return -20.0 - t + (t < 7.5 ? (i % 2) * 30 : 0); },
      [](double t, int32_t) { return 40.0 - 0.6 * t; });
  // The baseline falls 1 pA per second, events in the first 7.5 s alternate by 30 pA, and
  // amplitudes fall from 40 to 4 pA. Each of these raises its own warning, and so do 60 overlaps
  // among 480 events.
  mepsc.MepscOverlapCount = 60;
  const std::string text = MakeMepscDiagnosis();
  // Lines appear in a fixed order, joined by CR LF.
  EXPECT_EQ(text, kNote + " The program detected 480 events.\r\n" + kWarn +
                      " Baseline current appears drifting.\r\n" + kWarn +
                      " Possible electrode clogging during acquisition.\r\n" + kNote +
                      " Event counts appear stable during the recording.\r\n" + kWarn +
                      " Event amplitudes appear fluctuating or dropping.\r\n" + kWarn +
                      " Possible overlap of events.");
  // No line separator follows the last line.
  EXPECT_NE(text.substr(text.size() - 2), "\r\n");
}

// Events only in the first half leave segments 4..7 empty; they take no part
// in the count comparisons.
TEST_F(MepscDiagnosisTest, EmptySegmentsTakeNoPartInTheCounts) {
  MakeEvents(
      240, 30, [](double, int32_t i) { return -20.0 + (i % 3) * 0.5; },
      [](double, int32_t i) { return 15.0 + (i % 4); });
  // The trace is stretched to 60 s after the events were placed in its first 30 s, so the second
  // half holds no events.
  rec.TraceDuration = 60;
  rec.TraceLength = 600'000;
  const std::string text = MakeMepscDiagnosis();
  EXPECT_NE(text.find(kNote + " Event counts appear stable during the recording."),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace ovn

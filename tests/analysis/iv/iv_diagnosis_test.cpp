/*
 * Checks MakeIVDiagnosis, which builds a text from the global rec, iv and cfg stores. It writes
 * one line per finding, each starting with one of two marker characters, with lines joined by CRLF
 * and none after the last. PlainRecording sets up a recording that yields only four base lines.
 * Each case resets to it and changes one thing, so the expected text is the base text with lines
 * added, removed or re-marked. The last test checks SmoothIVTrace on a six-sample trace.
 */
#include "analysis/iv/iv_diagnosis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "support/iv_fixture.h"

namespace ovn {
namespace {

// 5 kHz, 12 steps from -80 pA by 10 pA (8 negative), holding current -2 pA,
// no spikes, nothing else remarkable.
void PlainRecording() {
  // Clears the stores first so values set by an earlier case do not carry over.
  ivtest::ResetIVTestState();
  rec.SampleInterval = 1.0 / 5000;
  rec.EpisodeCount = 12;
  for (int s = 1; s <= 12; ++s) {
    iv.IVIhold[s] = -2;
    iv.IVIstep[s] = -80 + 10.0f * (s - 1);
  }
  iv.IVNegStepCount = 9;
  // 13 is one past the last of the 12 sweeps, so no sweep counts as spiking.
  iv.IVFirstSpikingSweep = 13;
}

TEST(IVDiagnosis, ExampleTextIsReproducedExactly) {
  PlainRecording();
  // In the base text the holding current is printed with one decimal, and the final line has no
  // CRLF.
  EXPECT_EQ(MakeIVDiagnosis(),
            "\u25A0 Sampling frequency: 5000 Hz\r\n"
            "\u25CB Number of current steps: 12\r\n"
            "\u25CB Holding current: -2.0 pA\r\n"
            "\u25A0 No spikes detected in the recording.");
}

// Each case changes the plain recording; the expected text is the plain
// text with the lines the change brings or takes away.
TEST(IVDiagnosis, LinesAppearUnderTheirConditions) {
  const std::string rate = "\u25A0 Sampling frequency: 5000 Hz\r\n";
  const std::string steps = "\u25CB Number of current steps: 12\r\n";
  const std::string hold = "\u25CB Holding current: -2.0 pA\r\n";
  const std::string none = "\u25A0 No spikes detected in the recording.";
  struct Case {
    const char* name;
    void (*change)();
    std::string want;
  };
  // Each case flips a line's marker, drops a line or adds one. For example, a holding current that
  // changes by 5 pA between sweeps (-2 to 3) drops the holding line, and Rmax0 131 against Rmaxv0
  // 100 differs by 31%.
  const Case cases[] = {
      {"20 kHz", [] { rec.SampleInterval = 5e-5; },
       "\u25CB Sampling frequency: 20000 Hz\r\n" + steps + hold + none},
      {"9 steps", [] { rec.EpisodeCount = 9; },
       rate + "\u25A0 Number of current steps: 9\r\n" + hold + none},
      {"holding current drifts by 5 pA", [] { iv.IVIhold[12] = 3; }, rate + steps + none},
      {"holding current -12.34 pA",
       [] {
         for (int s = 1; s <= 12; ++s) iv.IVIhold[s] = -12.34f;
       },
       rate + steps + "\u25A0 Holding current: -12.3 pA\r\n" + none},
      {"all steps negative", [] { iv.IVNegStepCount = 0; },
       rate + steps + hold +
           "\u25A0 Number of negative steps is low for resistance estimation.\r\n" + none},
      {"resistances differ",
       [] {
         iv.IVParams.Rmaxv0 = 100;
         iv.IVParams.Rmax0 = 131;
       },
       rate + steps + hold + "\u25A0 Resistance measures differ by more than 30%.\r\n" + none},
      {"inward rectification",
       [] {
         iv.IVParams.Rmax0 = 300;
         iv.IVParams.Rend0 = 280;
         iv.IVRmax[1] = iv.IVRmax[2] = 150;
         iv.IVRend[1] = iv.IVRend[2] = 140;
       },
       rate + steps + hold + "\u25CB Inward rectification, possible Kir-current.\r\n" + none},
      {"strong sag", [] { iv.IVParams.VsagSl0 = -0.031f; },
       rate + steps + hold + "\u25CB Voltage sag is strong, possible h-current.\r\n" + none},
      {"strong rebound",
       [] {
         cfg.Fit2Vsag = 1;
         iv.IVFitParams[6][1] = -0.03f;
         iv.IVFitParams[8][1] = -0.07f;
       },
       rate + steps + hold + "\u25CB Strong rebound detected, possible T-current.\r\n" + none},
      {"broad spikes", [] { iv.IVParams.SpHW = 3.5f; },
       rate + steps + hold + none + "\r\n\u25A0 Spikes appear as too broad."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainRecording();
    c.change();
    EXPECT_EQ(MakeIVDiagnosis(), c.want);
  }
}

void SetCounts(const std::vector<float>& counts, int first) {
  PlainRecording();
  iv.IVFirstSpikingSweep = first;
  for (size_t i = 0; i < counts.size(); ++i) {
    iv.IVSpCount[i + 1] = counts[i];
    // Keeping IVSpikeTotal in step with the counts removes the no-spikes line, so the expected
    // texts end after the holding line.
    iv.IVSpikeTotal += static_cast<int>(counts[i]);
  }
}

TEST(IVDiagnosis, FiringPatternLines) {
  const std::string head =
      "\u25A0 Sampling frequency: 5000 Hz\r\n\u25CB Number of current steps: 12\r\n"
      "\u25CB Holding current: -2.0 pA";
  const std::string stutter = "\r\n\u25CB The firing response appears stuttering.";
  const std::string block = "\r\n\u25A0 Possible depolarization block.";
  const std::string dcur = "\r\n\u25CB Initial single spike response, possible D-current.";
  struct Case {
    const char* name;
    std::vector<float> counts;
    int first;
    std::string want;
  };
  // In the stutter case the count falls from 5 to 2 between sweeps 9 and 10 before rising again.
  const Case cases[] = {
      {"regular", {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 4, 6}, 10, head},
      {"stutter", {0, 0, 0, 0, 0, 0, 0, 2, 5, 2, 6, 7}, 8, head + stutter},
      // The largest count (8, sweep 7) before N - 3 and above 1.5 x the last.
      {"block", {0, 0, 0, 2, 4, 6, 8, 8, 7, 6, 5, 5}, 4, head + block},
      {"stutter and block", {0, 0, 0, 2, 4, 9, 3, 6, 6, 5, 4, 4}, 4, head + stutter + block},
      {"single spike onset", {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 3, 4}, 6, head + dcur},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetCounts(c.counts, c.first);
    EXPECT_EQ(MakeIVDiagnosis(), c.want);
  }
}

TEST(IVDiagnosis, SmoothingAppliesTheKernelAndKeepsTheEnds) {
  std::vector<float> v = {4, 0, 8, 0, 4, 12}, w(6, -1);
  ResetRecordingStore();
  rec.VmTrace = v.data();
  rec.VmWork = w.data();
  rec.TraceLength = 6;
  SmoothIVTrace();
  // Each inner sample becomes (left + 2 x self + right) / 4 of the values before the pass, e.g. (4
  // + 0 + 8) / 4 = 3 at index 1. The two ends are kept, and the results pass through VmWork.
  EXPECT_EQ(v, (std::vector<float>{4, 3, 4, 3, 5, 12}));
  EXPECT_EQ(w[1], 3);
  EXPECT_EQ(w[4], 5);
  SmoothIVTrace();
  // A second pass works on the first pass's output: (3 + 2 x 5 + 12) / 4 = 6.25 at index 4.
  EXPECT_EQ(v, (std::vector<float>{4, 3.5f, 3.5f, 3.75f, 6.25f, 12}));
  // Without a scratch buffer apart from the trace nothing happens.
  rec.VmWork = rec.VmTrace;
  SmoothIVTrace();
  EXPECT_EQ(v[1], 3.5f);
}

}  // namespace
}  // namespace ovn

#include "analysis/mepsc/mepsc_params.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/mepsc/mepsc_columns.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "support/mepsc_synth.h"

namespace ovn {
namespace {

constexpr double kDt = 1e-4;

class MepscParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mepsctest::ResetMepscState();
    mepsctest::WriteCurrent(std::vector<float>(10000, 0.0f), kDt);
  }

  // Events with these peaks, onsets 20 samples before and ends 50 after,
  // reference level 0 and peak level -10 (inward).
  void SetEvents(const std::vector<int32_t>& peaks) {
    mepsc.MepscEventCount = static_cast<int32_t>(peaks.size());
    for (size_t i = 0; i < peaks.size(); ++i) {
      ev.EventPeakPos[i] = peaks[i];
      ev.EventRefPos[i] = peaks[i] - 20;
      ev.EventEndPos[i] = peaks[i] + 50;
      ev.EventPeakLevel[i] = -10;
      ev.EventRefLevel[i] = 0;
      ev.EventEndLevel[i] = 0;
      ev.MepscEventFlags[i] = 0;
      ev.MepscFitAmp[i] = static_cast<float>(i + 1);
    }
  }

  void Log(int32_t peak, float peakLevel, float refLevel, float endLevel) {
    MepscEventEntry e;
    e.peakPos = peak;
    e.refPos = peak - 10;
    e.endPos = peak + 30;
    e.peakLevel = peakLevel;
    e.refLevel = refLevel;
    e.endLevel = endLevel;
    ASSERT_TRUE(AppendMepscCorrection(e));
  }
};

TEST_F(MepscParamsTest, IntervalsAcrossAnIgnoredSection) {
  SetEvents({100, 300, 700, 900});
  view.IgnoredCount = 1;
  view.IgnoredSections[1] = {350, 400};
  CalcMepscIEI();
  const float expected[] = {0.02f, 0.0f, 0.02f, 0.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(ev.MepscIEI[i], expected[i]) << i;
}

// Sections that lie before both events of an interval leave it alone; only
// an interval that spans a section is 0, as the one-event routine says.
TEST_F(MepscParamsTest, OnlyIntervalsThatSpanASectionAreZero) {
  SetEvents({1000, 1200, 1400, 1600, 1800});
  view.IgnoredCount = 2;
  view.IgnoredSections[1] = {100, 200};
  view.IgnoredSections[2] = {300, 400};
  CalcMepscIEI();
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(ev.MepscIEI[i], 0.02f) << i;
  view.IgnoredSections[2] = {1450, 1500};
  CalcMepscIEI();
  const float expected[] = {0.02f, 0.02f, 0.0f, 0.02f, 0.0f};
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(ev.MepscIEI[i], expected[i]) << i;
    const float batch = ev.MepscIEI[i];
    CalcMepscIEIOne(i);
    EXPECT_EQ(ev.MepscIEI[i], batch) << i;
  }
}

// With fewer than four events nothing of an earlier recording survives.
TEST_F(MepscParamsTest, FewerThanFourEventsGiveZeros) {
  SetEvents({1000, 2000, 3000, 4000, 5000});
  rec.ImWork[1000] = -10;
  auto calcAll = [] {
    CalcMepscAmp();
    CalcMepscIEI();
    CalcMepscArea();
    CalcMepscRise();
    CalcMepscDecay();
  };
  calcAll();
  EXPECT_FLOAT_EQ(ev.MepscAmp[0], 10);
  EXPECT_FLOAT_EQ(ev.MepscFallTime[0], 5);
  EXPECT_FLOAT_EQ(ev.MepscIEI[0], 0.1f);
  EXPECT_EQ(ev.MepscAmp[5], 0);
  mepsc.MepscEventCount = 3;
  calcAll();
  for (int i = 0; i < 4; ++i) {
    for (const float* a : {ev.MepscAmp, ev.MepscIEI, ev.MepscArea, ev.MepscNormArea,
                           ev.MepscRiseTime, ev.MepscFallTime})
      EXPECT_EQ(a[i], 0) << i;
  }
}

TEST_F(MepscParamsTest, AreaRiseAndFall) {
  SetEvents({1000, 2000, 3000, 4000});
  // Event 0: a box of -10 pA from 990 to 1019 (30 samples) -> 300 pA x 0.1 ms.
  for (int s = 990; s < 1020; ++s) rec.ImWork[s] = -10;
  // Event 1: the trace stays above the reference level: no area.
  for (int s = 1980; s <= 2050; ++s) rec.ImWork[s] = 5;
  CalcMepscAmp();
  CalcMepscArea();
  CalcMepscRise();
  CalcMepscDecay();
  EXPECT_NEAR(ev.MepscArea[0], 30.0f, 1e-4);
  EXPECT_NEAR(ev.MepscNormArea[0], 3.0f, 1e-5);
  EXPECT_EQ(ev.MepscArea[1], 0);
  EXPECT_EQ(ev.MepscNormArea[1], 0);
  EXPECT_NEAR(ev.MepscRiseTime[0], 1.1f, 1e-5);  // 1000 - 989
  EXPECT_NEAR(ev.MepscFallTime[0], 5.0f, 1e-5);
  EXPECT_EQ(ev.MepscArea[4], 0);
}

TEST_F(MepscParamsTest, CorrectionsDeleteInsertReplace) {
  SetEvents({1000, 2000, 3000, 4000});
  Log(2003, 0, 0, 0);      // deletes the event at 2000 (w = 60 samples)
  Log(2500, -12, -1, -1);  // inserted between 1000 and 3000
  Log(3010, -15, -2, -2);  // replaces the event at 3000
  Log(9000, -11, -1, -1);  // appended behind the last event
  Log(6000, -5, -1, 0);    // end level 0: a deletion, nothing near 6000
  ApplyMepscCorrections();
  ASSERT_EQ(mepsc.MepscEventCount, 5);
  const int32_t peaks[] = {1000, 2500, 3010, 4000, 9000};
  const uint8_t flags[] = {0, 1, 1, 0, 1};
  const float fits[] = {1, 0, 3, 4, 0};  // an insertion has no fit, a replacement keeps its own
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ev.EventPeakPos[i], peaks[i]) << i;
    EXPECT_EQ(ev.MepscEventFlags[i], flags[i]) << i;
    EXPECT_EQ(ev.MepscFitAmp[i], fits[i]) << i;
  }
  EXPECT_EQ(ev.EventPeakLevel[2], -15);
  EXPECT_EQ(ev.EventRefPos[2], 3000);
}

// A replacement whose peak passes a neighbour leaves the peaks ascending
// (all per-event fields move with their event), so no interval is negative.
TEST_F(MepscParamsTest, ReplacementKeepsPeakOrder) {
  SetEvents({1000, 1040, 3000, 4000});
  Log(1050, -15, -2, -2);  // matches the event at 1000 (first within w), lands after 1040
  ApplyMepscCorrections();
  ASSERT_EQ(mepsc.MepscEventCount, 4);
  const int32_t peaks[] = {1040, 1050, 3000, 4000};
  const float fits[] = {2, 1, 3, 4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ev.EventPeakPos[i], peaks[i]) << i;
    EXPECT_EQ(ev.MepscFitAmp[i], fits[i]) << i;
  }
  EXPECT_EQ(ev.MepscEventFlags[1], 1);
  EXPECT_EQ(ev.EventPeakLevel[1], -15);
  CalcMepscIEI();
  EXPECT_FLOAT_EQ(ev.MepscIEI[0], 0.001f);  // 10 samples of 0.1 ms
  for (int i = 0; i < 4; ++i) EXPECT_GE(ev.MepscIEI[i], 0) << i;
}

TEST_F(MepscParamsTest, AmplitudeWindowSkipsLoggedEntries) {
  SetEvents({1000, 2000, 3000, 4000});
  cfg.MAmpTh = 1;
  cfg.MAmpThMin = 5;
  cfg.MAmpThMax = 50;
  Log(6000, -51, -1, -1);  // amplitude 50: skipped
  Log(7000, -40, -1, -1);  // inserted
  Log(1000, 0, 0, 0);      // deletions always apply
  ApplyMepscCorrections();
  ASSERT_EQ(mepsc.MepscEventCount, 4);
  EXPECT_EQ(ev.EventPeakPos[0], 2000);
  EXPECT_EQ(ev.EventPeakPos[3], 7000);
}

// Hostile positions from a settings file stay inside the trace; the insert
// command's onset near the trace start is clamped.
TEST_F(MepscParamsTest, PositionsStayInsideTheTrace) {
  SetEvents({1000, 2000, 3000, 4000});
  MepscEventEntry e;
  e.peakPos = 50'000'000;
  e.refPos = -7;
  e.endPos = 123'456'789;
  e.peakLevel = -9;
  e.refLevel = -1;
  e.endLevel = -1;
  ASSERT_TRUE(AppendMepscCorrection(e));
  ApplyMepscCorrections();
  ASSERT_EQ(mepsc.MepscEventCount, 5);
  EXPECT_EQ(ev.EventPeakPos[4], 9999);
  EXPECT_EQ(ev.EventRefPos[4], 0);
  EXPECT_EQ(ev.EventEndPos[4], 9999);

  rec.ImWork[5] = -7;
  ASSERT_TRUE(MakeInsertEntry(5, e));
  EXPECT_EQ(e.refPos, 0);  // 1.5 rise times = 30 samples before sample 5
  EXPECT_EQ(e.endPos, 5 + 75);
  EXPECT_EQ(e.peakLevel, -7);
  EXPECT_EQ(e.endLevel, e.refLevel);
  ASSERT_TRUE(MakeInsertEntry(9990, e));
  EXPECT_EQ(e.endPos, 9999);
  EXPECT_FALSE(MakeInsertEntry(10000, e));
  EXPECT_FALSE(MakeInsertEntry(-1, e));
}

}  // namespace
}  // namespace ovn

namespace ovn {
namespace {

// "NumFits" of a partial selection counted every fit of the recording, even
// for a selection without events: it counts the fitted events (those with a
// decay time constant of the fit model) of the selection only.
TEST_F(MepscParamsTest, NumFitsCountsTheFitsOfTheSelectionOnly) {
  SetEvents({1'000, 2'000, 3'000, 4'000, 5'000});
  for (int e = 0; e < 5; ++e) ev.MepscMonoTau[e] = ev.MepscBiDecayTau[e] = 0;
  ev.MepscMonoTau[1] = ev.MepscMonoTau[3] = ev.MepscMonoTau[4] = 4;
  ev.MepscBiDecayTau[4] = 6;
  mepsc.MepscFitCount = 3;
  double (*numFits)(int) = nullptr;
  for (const ParamColumn& c : MepscParamColumns())
    if (c.text == "NumFits") numFits = c.value;
  ASSERT_NE(numFits, nullptr);
  const struct {
    int32_t first, last;
    uint8_t model;
    double fits;
  } cases[] = {
      {0, 4, 1, 3},  // the whole recording: its fitted events
      {0, 2, 1, 1},  // events 0..2
      {3, 4, 1, 2},  // events 3..4
      {2, 1, 1, 0},  // no event in the selection
      {3, 4, 2, 1},  // the biexponential model counts its decay constant
  };
  for (const auto& c : cases) {
    view.ZoomFirstItem = c.first;
    view.ZoomLastItem = c.last;
    cfg.MFitExpCount = c.model;
    EXPECT_EQ(numFits(0), c.fits) << c.first << ".." << c.last << " model " << int(c.model);
  }
}

}  // namespace
}  // namespace ovn

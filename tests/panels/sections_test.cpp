/*
 * Tests of ignored sections, ranges of interest and the event correction log, all driven through
 * the two cursor samples or the zoom click targets. Each test starts from a 100,000-sample
 * recording in task 2 (the mEPSC task), an empty correction log and cleared click targets.
 * Ignoring a range also sets the mEPSC settings-changed flag and splits the full panel's trace
 * into coloured segments. Inserts and deletes go into the log first, and the log is then applied
 * to the event list.
 */
#include "panels/sections.h"

#include <gtest/gtest.h>

#include "drawing/notes.h"
#include "panels/full_panel.h"
#include "panels/zoom_mouse.h"
#include "panels_fixture.h"

namespace ovn::paneltest {
namespace {

class SectionsTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    // The ramp trace makes a sample's level its index mod 1000: sample 10,500 reads 500 and sample
    // 10,470 reads 470, as the insert test below expects.
    Recording(2, 100'000);
    ev.EventCorrCount = 0;
    zoomClick = ZoomClickTargets{};
  }
  // Puts the range on the cursors and requires IgnoreSelectedRange to accept it, so a refusal
  // fails the calling test at once.
  void Ignore(int32_t a, int32_t b) {
    panels.CursorSample[0] = a;
    panels.CursorSample[1] = b;
    EXPECT_TRUE(IgnoreSelectedRange());
  }
};

TEST_F(SectionsTest, IgnoredSectionsStaySortedAndMerged) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> added;
    std::vector<std::pair<int32_t, int32_t>> kept;
  } cases[] = {
      {{{100, 200}, {150, 300}}, {{100, 300}}},
      {{{100, 200}, {200, 300}}, {{100, 200}, {200, 300}}},
      {{{500, 600}, {100, 700}}, {{100, 700}}},
      {{{900, 950}, {100, 200}}, {{100, 200}, {900, 950}}},
      {{{300, 100}}, {{100, 300}}},  // cursors in either order
  };
  for (const Case& c : cases) {
    // Each case starts from an empty list, because sections are kept across Ignore calls.
    view.IgnoredCount = 0;
    for (auto [a, b] : c.added) Ignore(a, b);
    ASSERT_EQ(view.IgnoredCount, c.kept.size());
    for (size_t k = 0; k < c.kept.size(); ++k) {
      // IgnoredSections is read from index 1, so the first kept section is at [1].
      EXPECT_EQ(view.IgnoredSections[k + 1].start, c.kept[k].first);
      EXPECT_EQ(view.IgnoredSections[k + 1].end, c.kept[k].second);
    }
  }
  EXPECT_EQ(cfg.MEPSCSettingsChanged, 1);
}

TEST_F(SectionsTest, The65thSectionOrRangeIsRefused) {
  // Ranges 100 apart and 50 wide never overlap or touch, so all 64 stay separate and fill the
  // list.
  for (int k = 0; k < 64; ++k) Ignore(100 * k, 100 * k + 50);
  EXPECT_EQ(view.IgnoredCount, 64);
  panels.CursorSample[0] = 9'000;
  panels.CursorSample[1] = 9'100;
  EXPECT_FALSE(IgnoreSelectedRange());
  EXPECT_EQ(view.IgnoredCount, 64);
  for (int k = 0; k < 64; ++k) EXPECT_TRUE(DefineRangeOfInterest(101));
  EXPECT_FALSE(DefineRangeOfInterest(101));
  EXPECT_EQ(view.RoiCount, 64);
}

TEST_F(SectionsTest, RangeOfInterestTakesItsTypeFromTheTag) {
  panels.CursorSample[0] = 1'000;
  panels.CursorSample[1] = 2'000;
  // Tag 103 gives ROI type 3, and RoiColor(3) is green.
  ASSERT_TRUE(DefineRangeOfInterest(103));
  EXPECT_EQ(view.RoiTypes[1], 3);
  EXPECT_EQ(RoiColor(view.RoiTypes[1]), 0xFF008000u);
  EXPECT_EQ(view.RoiRanges[1].start, 1'000);
  EXPECT_EQ(view.RoiRanges[1].end, 2'000);
  ClearRangesOfInterest();
  EXPECT_EQ(view.RoiCount, 0);
}

TEST_F(SectionsTest, ClearingTheSectionsGivesTheTraceItsColourBack) {
  Ignore(1'000, 2'000);
  // One ignored range leaves two trace segments in the full panel, the second drawn silver.
  EXPECT_EQ(Panel(kFullPanel).SegCount, 2);
  EXPECT_EQ(Panel(kFullPanel).SegColor[1], kSilver);
  ClearIgnoredSections();
  EXPECT_EQ(view.IgnoredCount, 0);
  EXPECT_EQ(Panel(kFullPanel).SegCount, 0);
  EXPECT_EQ(Panel(kZoomPanel).SegCount, 0);
  Ignore(1'000, 2'000);
  panels.CursorSample[0] = 1'000;
  panels.CursorSample[1] = 2'000;
  ASSERT_TRUE(DefineRangeOfInterest(101));
  // Clears the ignored sections and the ranges of interest in one call, and the segment colouring
  // goes with them.
  ResetSectionsAndRanges();
  EXPECT_EQ(view.IgnoredCount, 0);
  EXPECT_EQ(view.RoiCount, 0);
  EXPECT_EQ(Panel(kFullPanel).SegCount, 0);
}

TEST_F(SectionsTest, InsertedAndDeletedEventsAreLogged) {
  // dt 0.1 ms, rise 2 ms, decay 15 ms: onset 30 samples before, end 75 after.
  zoomClick.InsertSample = 10'500;
  ASSERT_EQ(InsertEventByLog(), CorrectionResult::Done);
  ASSERT_EQ(ev.EventCorrCount, 1);
  EXPECT_EQ(ev.EventCorrPeakPos[0], 10'500);
  EXPECT_EQ(ev.EventCorrRefPos[0], 10'470);
  EXPECT_EQ(ev.EventCorrEndPos[0], 10'575);
  EXPECT_EQ(ev.EventCorrPeakLevel[0], 500);
  EXPECT_EQ(ev.EventCorrRefLevel[0], 470);
  EXPECT_EQ(ev.EventCorrEndLevel[0], 470);
  ASSERT_EQ(mepsc.MepscEventCount, 1);  // the log was applied
  EXPECT_EQ(ev.EventPeakPos[0], 10'500);
  // ... and the events of both windows found before any repaint.
  EXPECT_EQ(view.ZoomFirstItem, 0);
  EXPECT_EQ(view.ZoomLastItem, 0);
  EXPECT_EQ(view.LastVisibleItem, 0);

  // Deleting event 0 adds a second log entry whose three levels are all 0.
  zoomClick.DeleteEvent = 0;
  ASSERT_EQ(DeleteEventByLog(), CorrectionResult::Done);
  ASSERT_EQ(ev.EventCorrCount, 2);
  EXPECT_LT(view.ZoomLastItem, view.ZoomFirstItem);  // no event left in the window
  EXPECT_EQ(ev.EventCorrPeakLevel[1], 0);
  EXPECT_EQ(ev.EventCorrRefLevel[1], 0);
  EXPECT_EQ(ev.EventCorrEndLevel[1], 0);
  // A target of -1 or a sample of 0 is refused and logs nothing.
  zoomClick.DeleteEvent = -1;
  EXPECT_EQ(DeleteEventByLog(), CorrectionResult::Refused);
  zoomClick.InsertSample = 0;
  EXPECT_EQ(InsertEventByLog(), CorrectionResult::Refused);
}

// With the amplitude window on, an event inserted outside it (30 pA under a
// minimum of 40) is logged like any other; applying the log leaves it out.
TEST_F(SectionsTest, InsertOutsideTheAmplitudeWindowIsLoggedAndLeftOut) {
  cfg.MAmpTh = 1;
  cfg.MAmpThMin = 40;
  cfg.MAmpThMax = 100;
  zoomClick.InsertSample = 10'500;
  ASSERT_EQ(InsertEventByLog(), CorrectionResult::Done);
  ASSERT_EQ(ev.EventCorrCount, 1);
  EXPECT_EQ(ev.EventCorrPeakPos[0], 10'500);
  EXPECT_EQ(ev.EventCorrPeakLevel[0], 500);
  EXPECT_EQ(ev.EventCorrRefLevel[0], 470);
  EXPECT_EQ(cfg.MEPSCSettingsChanged, 1);
  EXPECT_EQ(mepsc.MepscEventCount, 0);
}

TEST_F(SectionsTest, AFullCorrectionLogTakesNoMoreEntries) {
  // With the log already at kCorrLogCapacity the insert reports LogFull, the count stays the same
  // and no event is applied.
  ev.EventCorrCount = kCorrLogCapacity;
  zoomClick.InsertSample = 10'000;
  EXPECT_EQ(InsertEventByLog(), CorrectionResult::LogFull);
  EXPECT_EQ(ev.EventCorrCount, kCorrLogCapacity);
  EXPECT_EQ(mepsc.MepscEventCount, 0);
}

}  // namespace
}  // namespace ovn::paneltest

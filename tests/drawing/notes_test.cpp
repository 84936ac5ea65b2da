/*
 * Tests for the colour ramps (SweepColor, RampColor, ScaleIntensity), for caption and note
 * placement recorded on a RecordingCanvas, and for turning ignored sections into per-panel segment
 * tables. The functions under test read and write the global drawing and view states, so SetUp
 * resets both before each test. Caption and note tests check the recorded call and also the
 * TextRect it leaves in the panel record. The segment tests then draw traces over the segments
 * built by SetIgnoredSectionColors.
 */
#include "drawing/notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "drawing/panel_coords.h"
#include "drawing/trace.h"
#include "foundation/view_state.h"

namespace ovn {
namespace {

// Packs the channels under an opaque alpha byte, e.g. Rgb(0, 128, 192) = 0xFF0080C0.
Argb Rgb(int r, int g, int b) {
  return 0xFF000000u + r * 65536u + g * 256u + b;
}

// Count k of n and the colour a ramp gives it.
struct RampCase {
  int k, n;
  Argb colour;
};

// Streams k and n with each mismatch, so a failing case names itself.
void ExpectRamp(Argb (*ramp)(int32_t, int32_t), std::span<const RampCase> cases) {
  for (const RampCase& c : cases) EXPECT_EQ(ramp(c.k, c.n), c.colour) << c.k << " of " << c.n;
}

class NotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Panel records and segment tables persist in these globals, so each test would otherwise see
    // the previous test's ranges and segments.
    drawing = DrawingState{};
    view = ViewState{};
  }
};

TEST_F(NotesTest, SweepColorRamp) {
  // k below 0 gives the blue end, and k at or beyond n gives the red end, as does a count of 0.
  // With n = 265 the ramp behaves as for n = 9, because 265 - 256 = 9.
  const RampCase cases[] = {
      {0, 9, Rgb(0, 0, 192)},    {2, 9, Rgb(0, 128, 192)},      {3, 9, Rgb(0, 192, 192)},
      {5, 9, Rgb(128, 192, 64)}, {6, 9, Rgb(192, 192, 0)},      {8, 9, Rgb(192, 64, 0)},
      {9, 9, Rgb(192, 0, 0)},    {40, 9, Rgb(192, 0, 0)},       {0, 0, Rgb(192, 0, 0)},
      {3, 0, Rgb(192, 0, 0)},    {1, 256 + 9, Rgb(0, 64, 192)},  // low byte of the count
      {-4, 9, Rgb(0, 0, 192)},
  };
  ExpectRamp(SweepColor, cases);
}

// Counts whose thirds are not whole: the channels are those of the exact
// fractions (1 of 2 lies at 96/192/96, not one step darker in blue).
TEST_F(NotesTest, RampsUseExactThirds) {
  // 1 of 2, 2 of 4, 5 of 10 and 7 of 14 are the same fraction and give the same colour. 3 of 8 and
  // 5 of 8 mirror each other, with red and blue swapped.
  const RampCase sweeps[] = {
      {1, 2, Rgb(96, 192, 96)},  {5, 10, Rgb(96, 192, 96)}, {2, 4, Rgb(96, 192, 96)},
      {3, 8, Rgb(24, 192, 168)}, {5, 8, Rgb(168, 192, 24)}, {7, 14, Rgb(96, 192, 96)},
  };
  ExpectRamp(SweepColor, sweeps);
  // RampColor peaks at 160 rather than 192. 23 and 41 lie equally far from 32 of 64 and swap red
  // and blue.
  const RampCase ramps[] = {
      {23, 64, Rgb(13, 160, 148)},  // 12.5 and 147.5 round up
      {41, 64, Rgb(148, 160, 13)},
      {25, 64, Rgb(28, 160, 133)},
  };
  ExpectRamp(RampColor, ramps);
}

TEST_F(NotesTest, RampColor) {
  // k = 0 of a non-zero count is silver, not the blue end. With n = 0, k = 1 is red and k = -1 is
  // blue.
  const RampCase cases[] = {
      {0, 10, 0xFFC0C0C0},      {1, 10, Rgb(0, 48, 160)}, {5, 10, Rgb(80, 160, 80)},
      {10, 10, Rgb(160, 0, 0)}, {12, 10, Rgb(160, 0, 0)}, {8, 10, Rgb(160, 96, 0)},
      {1, 0, Rgb(160, 0, 0)},   {-1, 0, Rgb(0, 0, 160)},
  };
  ExpectRamp(RampColor, cases);
}

TEST_F(NotesTest, ScaleIntensityStaysWithinTheChannels) {
  // A positive v lights red and a negative v lights blue. Zero, plus or minus the range, and a
  // range of 0 give black. A negative range gives brighter channels (255, 51, 51) for the same v.
  const struct {
    float v, range;
    Argb colour;
  } cases[] = {
      {0.5f, 2, Rgb(191, 38, 38)},
      {-0.5f, 2, Rgb(38, 38, 191)},
      {0, 2, 0xFF000000},
      {2, 2, 0xFF000000},
      {-2, 2, 0xFF000000},
      // Outside the range: no negative channel, black.
      {3, 2, 0xFF000000},
      {-5, 2, 0xFF000000},
      {0.5f, 0, 0xFF000000},
      {0.5f, -2, Rgb(255, 51, 51)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScaleIntensity(c.v, c.range), c.colour) << c.v << " / " << c.range;
}

TEST_F(NotesTest, CaptionRectangleAndFontSize) {
  // The canvas font size is 12 before and after the call, although the recorded caption uses 20.
  // The caption is trailing-aligned and its right edge sits at 590, 10 px inside the 600 px
  // canvas.
  RecordingCanvas c(600, 243);
  c.SetFontSize(12);
  DrawPanelCaption(c, kZoomPanel, "Sweep", 0xFF0000FF, false, false);
  ASSERT_EQ(c.calls.size(), 1u);
  EXPECT_EQ(c.calls[0].rect, (RectF{530, 197, 590, 217}));
  EXPECT_EQ(c.calls[0].state.fontSize, 20);
  EXPECT_EQ(c.calls[0].state.fillColor, 0xFF0000FFu);
  EXPECT_EQ(c.calls[0].horizontal, TextAlign::Trailing);
  EXPECT_EQ(c.FontSize(), 12);
  EXPECT_EQ(Panel(kZoomPanel).TextRect, (RectF{530, 197, 590, 217}));
  RecordingCanvas d(600, 243);
  // With both flags set, the two-letter caption moves to (46, 8). It is 24 px wide, against 60 px
  // for the five letters of "Sweep".
  DrawPanelCaption(d, kZoomPanel, "AB", 0xFF000000, true, true);
  EXPECT_EQ(d.calls[0].rect, (RectF{46, 8, 70, 28}));
}

TEST_F(NotesTest, NotesAreCentredAndGrey) {
  RecordingCanvas c(500, 500);
  // On a 500 x 500 canvas the note is centred at x 250 and drawn in mid grey.
  DrawPboxNote(c, 3, "No data");
  ASSERT_EQ(c.calls.size(), 1u);
  EXPECT_EQ(c.calls[0].rect, (RectF{250 - 28.5f, 247.5f, 250 + 28 - 0.5f, 260.5f}));
  EXPECT_EQ(c.calls[0].state.fillColor, 0xFF808080u);
  EXPECT_EQ(Panel(3).TextRect, c.calls[0].rect);
  // Panels 5 and 0 record no note, as the unchanged count of 1 shows.
  DrawPboxNote(c, 5, "No data");
  DrawPboxNote(c, 0, "No data");
  EXPECT_EQ(c.calls.size(), 1u);
  DrawSpikePanelNote(c, "x");
  EXPECT_EQ(c.calls.size(), 2u);
  EXPECT_EQ(Panel(kSpikePanel).TextRect, c.calls[1].rect);
}

TEST_F(NotesTest, IgnoredSectionsBecomeSegments) {
  // Sections are indexed from 1. Each section adds two segments: a silver one at its start and one
  // in the passed colour at its end, so two sections give 4.
  view.IgnoredCount = 2;
  view.IgnoredSections[1] = {1000, 2000};
  view.IgnoredSections[2] = {5000, 5200};
  SetIgnoredSectionColors(kIgnoredSectionTraceColor);
  for (int panel : {kFullPanel, kZoomPanel}) {
    const PanelCoords& p = Panel(panel);
    EXPECT_EQ(p.SegCount, 4);
    EXPECT_EQ(p.SegStart[1], 1000);
    EXPECT_EQ(p.SegColor[1], kSilver);
    EXPECT_EQ(p.SegStart[2], 2000);
    EXPECT_EQ(p.SegColor[2], kIgnoredSectionTraceColor);
    EXPECT_EQ(p.SegStart[3], 5000);
    EXPECT_EQ(p.SegStart[4], 5200);
  }
  // Only the full and zoom panels get the table, so panel 1 keeps none. Rerunning with no sections
  // resets the count to 0.
  EXPECT_EQ(Panel(1).SegCount, 0);
  view.IgnoredCount = 0;
  SetIgnoredSectionColors(kIgnoredSectionTraceColor);
  EXPECT_EQ(Panel(kFullPanel).SegCount, 0);
}

// 64 ignored sections would need 128 segments: the first 32 are shown, no
// segment slot beyond 64 is written, and traces over all of them draw safely.
TEST_F(NotesTest, MoreThan32IgnoredSectionsStayInsideTheSegmentTable) {
  view.IgnoredCount = 64;
  // Section s spans s*100 .. s*100+50. Slots 63 and 64 hold 3200 and 3250, the start and end of
  // section 32.
  for (int s = 1; s <= 64; ++s) view.IgnoredSections[s] = {s * 100, s * 100 + 50};
  const Argb sentinel = 0xFF123456;
  drawing.PanelCoordTable[kZoomPanel + 1].SegColor[0] = sentinel;  // the next record
  SetIgnoredSectionColors(kIgnoredSectionTraceColor);
  const PanelCoords& p = Panel(kZoomPanel);
  EXPECT_EQ(p.SegCount, 64);
  EXPECT_EQ(p.SegStart[63], 3200);
  EXPECT_EQ(p.SegStart[64], 3250);
  EXPECT_EQ(drawing.PanelCoordTable[kZoomPanel + 1].SegColor[0], sentinel);
  // 7000 equal samples. On a 546-px-wide control the plot is 500 px, and both the plain and
  // stepped draws must end in the colour set by the last segment.
  std::vector<float> v(7000, 1.0f);
  for (bool stepped : {false, true}) {
    SetPanelRange({546, 129}, kZoomPanel, 0, 6999, 0, 2);
    RecordingCanvas c;
    DrawTrace(c, kZoomPanel, v.data(), 0, 6999, 0xFF0000FF, stepped);
    EXPECT_EQ(c.calls.back().state.strokeColor, kIgnoredSectionTraceColor);
  }
  // A window starting beyond every segment takes the colour of the last.
  RecordingCanvas late;
  DrawTrace(late, kZoomPanel, v.data(), 6000, 6999, 0xFF0000FF, false);
  EXPECT_EQ(late.calls.front().state.strokeColor, kIgnoredSectionTraceColor);
}

}  // namespace
}  // namespace ovn

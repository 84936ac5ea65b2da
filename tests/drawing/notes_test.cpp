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

Argb Rgb(int r, int g, int b) {
  return 0xFF000000u + r * 65536u + g * 256u + b;
}

// Count k of n and the colour a ramp gives it.
struct RampCase {
  int k, n;
  Argb colour;
};

void ExpectRamp(Argb (*ramp)(int32_t, int32_t), std::span<const RampCase> cases) {
  for (const RampCase& c : cases) EXPECT_EQ(ramp(c.k, c.n), c.colour) << c.k << " of " << c.n;
}

class NotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drawing = DrawingState{};
    view = ViewState{};
  }
};

TEST_F(NotesTest, SweepColorRamp) {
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
  const RampCase sweeps[] = {
      {1, 2, Rgb(96, 192, 96)},  {5, 10, Rgb(96, 192, 96)}, {2, 4, Rgb(96, 192, 96)},
      {3, 8, Rgb(24, 192, 168)}, {5, 8, Rgb(168, 192, 24)}, {7, 14, Rgb(96, 192, 96)},
  };
  ExpectRamp(SweepColor, sweeps);
  const RampCase ramps[] = {
      {23, 64, Rgb(13, 160, 148)},  // 12.5 and 147.5 round up
      {41, 64, Rgb(148, 160, 13)},
      {25, 64, Rgb(28, 160, 133)},
  };
  ExpectRamp(RampColor, ramps);
}

TEST_F(NotesTest, RampColor) {
  const RampCase cases[] = {
      {0, 10, 0xFFC0C0C0},      {1, 10, Rgb(0, 48, 160)}, {5, 10, Rgb(80, 160, 80)},
      {10, 10, Rgb(160, 0, 0)}, {12, 10, Rgb(160, 0, 0)}, {8, 10, Rgb(160, 96, 0)},
      {1, 0, Rgb(160, 0, 0)},   {-1, 0, Rgb(0, 0, 160)},
  };
  ExpectRamp(RampColor, cases);
}

TEST_F(NotesTest, ScaleIntensityStaysWithinTheChannels) {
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
  DrawPanelCaption(d, kZoomPanel, "AB", 0xFF000000, true, true);
  EXPECT_EQ(d.calls[0].rect, (RectF{46, 8, 70, 28}));
}

// A caption goes to the first corner (top right, top left, bottom right,
// bottom left) that neither a trace nor a mark runs through. The zoom
// panel of 600 x 243 px shows samples 0..99 over -1..1; the caption
// "I=10 pA" is 84 x 20 px.
TEST_F(NotesTest, CaptionGoesToACornerTheTraceLeavesFree) {
  SetPanelRange({600, 243}, kZoomPanel, 0, 99, -1, 1);
  const PanelCoords& p = Panel(kZoomPanel);
  std::vector<float> flat(100, 0.0f), high(100, 0.95f), low(100, -0.95f), riseRight(100, -0.95f);
  for (int k = 80; k < 100; ++k) riseRight[k] = 0.95f;  // up at the right: both right corners
  const struct {
    const char* what;
    const std::vector<float>& trace;
    bool leftAligned, atTop;
  } cases[] = {
      {"flat in the middle", flat, false, true},
      {"high", high, false, false},
      {"low", low, false, true},
      {"up at the right", riseRight, true, true},
  };
  for (const auto& c : cases) {
    CaptionObstacles o(p);
    o.AddTrace(c.trace.data(), 0, 99);
    const CaptionPlace at = PlaceCaption(p, 600, 243, "I=10 pA", {false, true}, o);
    EXPECT_EQ(at.leftAligned, c.leftAligned) << c.what;
    EXPECT_EQ(at.rect, PanelCaptionRect(p, 600, 243, "I=10 pA", c.leftAligned, c.atTop)) << c.what;
    EXPECT_FALSE(at.backed) << c.what;
  }
  // A caption that belongs top left stays there while the trace leaves it
  // free; a mark in that corner sends it to the top right.
  CaptionObstacles flatOnly(p);
  flatOnly.AddTrace(flat.data(), 0, 99);
  EXPECT_TRUE(PlaceCaption(p, 600, 243, "Ih=1 pA", {true, true}, flatOnly).leftAligned);
  const RectF topLeft = PanelCaptionRect(p, 600, 243, "Ih=1 pA", true, true);
  flatOnly.AddMark(topLeft.left + 20, topLeft.top + 10, 3);
  const CaptionPlace moved = PlaceCaption(p, 600, 243, "Ih=1 pA", {true, true}, flatOnly);
  EXPECT_FALSE(moved.leftAligned);
  EXPECT_EQ(moved.rect, PanelCaptionRect(p, 600, 243, "Ih=1 pA", false, true));
  // The rectangle is the one DrawPanelCaption fills.
  EXPECT_EQ(PanelCaptionRect(p, 600, 243, "Sweep", false, false), (RectF{530, 197, 590, 217}));
}

// Captions that fell back to the top right over the trace and its marks
// when the trace covered all four corners: the caption now goes where it
// hides no mark and the least trace, on a background.
TEST_F(NotesTest, CaptionWithNoFreeCornerHidesNoMarkAndTheLeastTrace) {
  SetPanelRange({600, 243}, kZoomPanel, 0, 99, -1, 1);
  const PanelCoords& p = Panel(kZoomPanel);
  const char* text = "Vtest=10.0 mV";  // 156 x 20 px
  // High at both ends, low beside them: all four corners taken (5.6 px per
  // sample from x 36); a flat line through the middle.
  std::vector<float> edges(100, 0.0f);
  for (int k : {0, 1, 2, 3, 96, 97, 98, 99}) edges[k] = 0.95f;
  for (int k : {4, 5, 94, 95}) edges[k] = -0.95f;
  CaptionObstacles o(p);
  o.AddTrace(edges.data(), 0, 99);
  for (const auto& c : {CaptionCorner{false, true}, CaptionCorner{true, true},
                        CaptionCorner{false, false}, CaptionCorner{true, false}})
    EXPECT_FALSE(o.Cover(PanelCaptionRect(p, 600, 243, text, c.leftAligned, c.atTop)).Free());
  // Marks along the top, between the corners.
  for (int k = 10; k <= 90; k += 10) o.AddMark(XPx(p, k), YPx(p, 0.9), 3);
  const CaptionPlace at = PlaceCaption(p, 600, 243, text, {false, true}, o);
  EXPECT_TRUE(at.backed);
  const CaptionCover cover = o.Cover(at.rect);
  EXPECT_EQ(cover.marks, 0);
  EXPECT_EQ(cover.columns, 0);  // the band between the top marks and the middle line is free
  EXPECT_GE(at.rect.left, p.LeftMargin);
  EXPECT_LE(at.rect.right, p.LeftMargin + p.PlotWidth);
  EXPECT_GE(at.rect.top, p.TopMargin);
  EXPECT_LE(at.rect.bottom, p.TopMargin + p.PlotHeight);

  // Drawn: a translucent box of the background colour, then the text.
  RecordingCanvas c(600, 243);
  DrawPlacedCaption(c, kZoomPanel, text, 0xFF000080, at);
  ASSERT_EQ(c.calls.size(), 2u);
  EXPECT_EQ(c.calls[0].kind, CallKind::FillRoundRect);
  EXPECT_EQ(c.calls[0].state.fillColor, p.BackColor);
  EXPECT_LT(c.calls[0].opacity, 1.0f);
  EXPECT_EQ(c.calls[1].kind, CallKind::FillText);
  EXPECT_EQ(c.calls[1].rect, at.rect);
  EXPECT_EQ(c.calls[1].state.fillColor, 0xFF000080u);
  EXPECT_EQ(c.FontSize(), 12);
  EXPECT_EQ(Panel(kZoomPanel).TextRect, at.rect);
}

// A trace of many samples to a pixel column counts the columns it crosses
// once; samples that are not numbers or lie far off the panel are skipped
// without harm.
TEST_F(NotesTest, CaptionObstaclesCountColumnsOfDenseAndOddTraces) {
  SetPanelRange({600, 243}, kZoomPanel, 0, 99'999, -1, 1);
  const PanelCoords& p = Panel(kZoomPanel);
  std::vector<float> dense(100'000);
  for (size_t k = 0; k < dense.size(); ++k) dense[k] = (k % 2) ? 0.95f : -0.95f;
  CaptionObstacles o(p);
  o.AddTrace(dense.data(), 0, 99'999);
  const RectF r{100, 8, 200, 28};
  EXPECT_EQ(o.Cover(r).columns, 100);  // every column of the rectangle
  EXPECT_EQ(o.Cover(r).marks, 0);
  std::vector<float> odd(100'000, 0.0f);
  odd[10] = std::numeric_limits<float>::quiet_NaN();
  odd[20] = 1e30f;
  odd[30] = -std::numeric_limits<float>::infinity();
  CaptionObstacles q(p);
  q.AddTrace(odd.data(), 0, 99'999);
  q.AddMark(std::numeric_limits<float>::quiet_NaN(), 10, 3);
  EXPECT_TRUE(q.Cover({300, 8, 400, 28}).Free());  // the flat line is at y 115
  EXPECT_EQ(q.Cover({300, 100, 400, 130}).columns, 100);
}

TEST_F(NotesTest, NotesAreCentredAndGrey) {
  RecordingCanvas c(500, 500);
  DrawPboxNote(c, 3, "No data");
  ASSERT_EQ(c.calls.size(), 1u);
  EXPECT_EQ(c.calls[0].rect, (RectF{250 - 28.5f, 247.5f, 250 + 28 - 0.5f, 260.5f}));
  EXPECT_EQ(c.calls[0].state.fillColor, 0xFF808080u);
  EXPECT_EQ(Panel(3).TextRect, c.calls[0].rect);
  DrawPboxNote(c, 5, "No data");
  DrawPboxNote(c, 0, "No data");
  EXPECT_EQ(c.calls.size(), 1u);
  DrawSpikePanelNote(c, "x");
  EXPECT_EQ(c.calls.size(), 2u);
  EXPECT_EQ(Panel(kSpikePanel).TextRect, c.calls[1].rect);
}

TEST_F(NotesTest, IgnoredSectionsBecomeSegments) {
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
  EXPECT_EQ(Panel(1).SegCount, 0);
  view.IgnoredCount = 0;
  SetIgnoredSectionColors(kIgnoredSectionTraceColor);
  EXPECT_EQ(Panel(kFullPanel).SegCount, 0);
}

// 64 ignored sections would need 128 segments: the first 32 are shown, no
// segment slot beyond 64 is written, and traces over all of them draw safely.
TEST_F(NotesTest, MoreThan32IgnoredSectionsStayInsideTheSegmentTable) {
  view.IgnoredCount = 64;
  for (int s = 1; s <= 64; ++s) view.IgnoredSections[s] = {s * 100, s * 100 + 50};
  const Argb sentinel = 0xFF123456;
  drawing.PanelCoordTable[kZoomPanel + 1].SegColor[0] = sentinel;  // the next record
  SetIgnoredSectionColors(kIgnoredSectionTraceColor);
  const PanelCoords& p = Panel(kZoomPanel);
  EXPECT_EQ(p.SegCount, 64);
  EXPECT_EQ(p.SegStart[63], 3200);
  EXPECT_EQ(p.SegStart[64], 3250);
  EXPECT_EQ(drawing.PanelCoordTable[kZoomPanel + 1].SegColor[0], sentinel);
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

// The caption search covers whole rows of places at once: each place of a
// row counts the same marks and trace columns as a cover of its own
// rectangle (marks of several radii, a dense trace, places in any order).
TEST_F(NotesTest, ARowOfPlacesCoversWhatEachPlaceCovers) {
  SetPanelRange({900, 300}, kZoomPanel, 0, 8999, -1, 1);
  const PanelCoords& p = Panel(kZoomPanel);
  constexpr uint32_t kSeed = 1214;
  std::printf("seed %u\n", kSeed);
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> trace(9000);
  for (float& v : trace) v = 0.8f * (2 * unit(rng) - 1) * unit(rng);
  CaptionObstacles o(p);
  o.AddTrace(trace.data(), 0, 8999);
  for (int k = 0; k < 400; ++k) o.AddMark(900 * unit(rng), 300 * unit(rng), 1 + 6 * unit(rng));
  std::vector<float> lefts;
  for (int k = 0; k < 60; ++k) lefts.push_back(-20 + 900 * unit(rng));
  std::sort(lefts.begin(), lefts.begin() + 40);  // a sorted run, then places in any order
  for (const float top : {-5.0f, 0.0f, 37.5f, 140.0f, 280.0f}) {
    const std::vector<CaptionCover> row = o.CoverRow(top, top + 20, 130, lefts);
    ASSERT_EQ(row.size(), lefts.size());
    for (size_t i = 0; i < lefts.size(); ++i) {
      const CaptionCover one = o.Cover(RectF{lefts[i], top, lefts[i] + 130, top + 20});
      EXPECT_EQ(row[i].marks, one.marks) << top << " " << lefts[i];
      EXPECT_EQ(row[i].columns, one.columns) << top << " " << lefts[i];
    }
  }
}

}  // namespace
}  // namespace ovn

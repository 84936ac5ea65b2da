#include "shell/layout.h"

#include <gtest/gtest.h>

namespace ovn {
namespace {

::testing::AssertionResult Visible(const FormLayout& f, bool b2, bool b3, bool b4) {
  const bool got[] = {f.pbox[2].visible, f.pbox[3].visible, f.pbox[4].visible};
  const bool want[] = {b2, b3, b4};
  for (int k = 0; k < 3; ++k)
    if (got[k] != want[k])
      return ::testing::AssertionFailure() << "box " << k + 2 << " visible=" << got[k];
  return ::testing::AssertionSuccess();
}

TEST(FormResizeTest, DefaultWindowInIVLayout) {
  const FormLayout f = FormResize(1001, 859, 1);
  EXPECT_EQ(f.spike, (PanelRect{638, 3, 360, 330}));
  EXPECT_EQ(f.control, (PanelRect{638, 756, 360, 100}));
  EXPECT_EQ(f.settingsTab, (PanelRect{638, 336, 360, 214}));
  EXPECT_EQ(f.cellType, (PanelRect{638, 553, 360, 200}));
  EXPECT_EQ(f.evaluationHeight, 60);
  EXPECT_EQ(f.zoom, (PanelRect{3, 3, 632, 330}));
  EXPECT_EQ(f.full, (PanelRect{3, 336, 632, 198}));
  // 632 px hold two columns: boxes 1 and 2 side by side, 3 and 4 hidden.
  EXPECT_EQ(f.columns, 2);
  EXPECT_EQ(f.pbox[1], (PanelRect{3, 537, 315, 319}));
  EXPECT_EQ(f.pbox[2], (PanelRect{321, 537, 314, 319}));
  EXPECT_TRUE(Visible(f, true, false, false));
  EXPECT_FALSE(f.setPlotAreas);
}

struct ModeCase {
  int width, height, mode;
  int columns, rows;
  bool b2, b3, b4;
};
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << " mode " << c.mode;
}

class FormResizeModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(FormResizeModes, BoxesShownAndPlacedInsideTheLeftPart) {
  const ModeCase c = GetParam();
  const FormLayout f = FormResize(c.width, c.height, c.mode);
  EXPECT_EQ(f.columns, c.columns);
  EXPECT_EQ(f.rows, c.rows);
  EXPECT_TRUE(Visible(f, c.b2, c.b3, c.b4));
  EXPECT_TRUE(f.boxesPlaced);
  for (int k = 1; k <= 4; ++k) {
    if (!f.pbox[k].visible) continue;
    SCOPED_TRACE(k);
    EXPECT_GE(f.pbox[k].x, 3);
    EXPECT_EQ(f.pbox[k].y >= f.full.Bottom() + 3, true);
    EXPECT_LE(f.pbox[k].Right(), f.spike.x - 3);
    EXPECT_LE(f.pbox[k].Bottom(), c.height - 3);
  }
  // The last box of the top row reaches 3 px left of the right column.
  EXPECT_EQ(f.pbox[f.columns].Right(), f.spike.x - 3);
  // The right column always ends at the control panel, 3 px above the bottom.
  EXPECT_EQ(f.control.y, c.height - 103);
  EXPECT_EQ(f.cellType.Bottom(), f.control.y - 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormResizeModes,
                         ::testing::Values(
                             // Mode 1: columns from the zoom width (W - 369) / 300, at most 4.
                             ModeCase{1001, 859, 1, 2, 1, true, false, false},
                             ModeCase{668, 600, 1, 1, 1, false, false, false},  // zoom 299 px
                             ModeCase{1269, 859, 1, 3, 1, true, true, false},   // zoom 900 px
                             ModeCase{1569, 859, 1, 4, 1, true, true, true},    // zoom 1200 px
                             ModeCase{2600, 1400, 1, 4, 1, true, true, true},
                             // Mode 2: a 2 x 2 grid when the plot area is 440 px high or more.
                             ModeCase{1001, 859, 2, 1, 2, false, true, false},  // zoom 632 px < 640
                             ModeCase{1009, 859, 2, 2, 2, true, true, true},    // zoom 640 px
                             ModeCase{1200, 700, 2, 2, 1, true, false,
                                      false},  // plot area under 440 px
                             ModeCase{1200, 300, 2, 2, 1, true, false, false},
                             // Mode 3: one row, never boxes 3 and 4.
                             ModeCase{1200, 859, 3, 2, 1, true, false, false},
                             ModeCase{1200, 2000, 3, 2, 1, true, false, false},
                             ModeCase{800, 859, 3, 1, 1, false, false, false}));

TEST(FormResizeTest, PlotAreasFollowTheBoxesExceptInModeOneBelowFourColumns) {
  EXPECT_FALSE(FormResize(1269, 859, 1).setPlotAreas);
  EXPECT_TRUE(FormResize(1569, 859, 1).setPlotAreas);
  EXPECT_TRUE(FormResize(1001, 859, 2).setPlotAreas);
  EXPECT_TRUE(FormResize(1001, 859, 3).setPlotAreas);
  EXPECT_TRUE(FormResize(1001, 859, 7).setPlotAreas);
}

TEST(FormResizeTest, UnknownModeLeavesThePlotBoxesAlone) {
  const FormLayout f = FormResize(1001, 859, 0);
  EXPECT_FALSE(f.boxesPlaced);
  EXPECT_EQ(f.zoom.width, 632);  // the rest is placed as in modes 2 and 3
  EXPECT_EQ(f.spike.height, 252);
}

TEST(FormResizeTest, EvaluationTextNeverLowerThan60) {
  for (int h : {200, 500, 700, 859, 1200}) {
    for (int mode : {1, 2, 3}) {
      const FormLayout f = FormResize(1001, h, mode);
      EXPECT_GE(f.evaluationHeight, 60) << h << " " << mode;
      EXPECT_EQ(f.evaluationHeight, std::max(f.cellType.height - 148, 60));
    }
  }
}

// The right column's heights are the same fractions of the client height at
// every size, low windows included: nothing is taken from the spike panel
// (and the zoom panel beside it) to give the cell-type panel more room.
TEST(FormResizeTest, RightColumnHeightsAreFractionsOfTheHeightAtEverySize) {
  struct Case {
    int h, mode, spike, tab;
  };
  const Case cases[] = {{743, 1, 285, 185}, {743, 2, 218, 247}, {600, 1, 230, 150},
                        {600, 3, 176, 200}, {859, 1, 330, 214}, {1200, 2, 352, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << " mode " << c.mode);
    const FormLayout f = FormResize(1024, c.h, c.mode);
    EXPECT_EQ(f.spike.height, c.spike);
    EXPECT_EQ(f.zoom.height, c.spike);
    EXPECT_EQ(f.full.height, c.spike * 6 / 10);
    EXPECT_EQ(f.settingsTab.height, c.tab);
    EXPECT_EQ(f.settingsTab.y, f.spike.Bottom() + 3);
    EXPECT_EQ(f.cellType.y, f.settingsTab.Bottom() + 3);
    EXPECT_EQ(f.cellType.height, c.h - 103 - 3 - (3 + c.spike + 3 + c.tab + 3));
  }
}

TEST(FormResizeTest, ModeTwoGridRowsAndThirdBoxReachesTheBottom) {
  const FormLayout f = FormResize(1200, 1000, 2);
  ASSERT_EQ(f.rows, 2);
  EXPECT_EQ(f.pbox[3].y, f.pbox[1].Bottom() + 3);
  EXPECT_EQ(f.pbox[3].Bottom(), 1000 - 3);
  EXPECT_EQ(f.pbox[4].x, f.pbox[2].x);
  EXPECT_EQ(f.pbox[4].y, f.pbox[3].y);
  EXPECT_EQ(f.pbox[4].width, f.pbox[2].width);
  EXPECT_EQ(f.pbox[4].height, f.pbox[3].height);
}

TEST(FormResizeTest, TinyWindowGivesSmallOrNegativeSizesWithoutFailing) {
  const FormLayout f = FormResize(10, 10, 1);
  EXPECT_LT(f.zoom.width, 0);
  EXPECT_EQ(f.columns, 1);
}

}  // namespace
}  // namespace ovn

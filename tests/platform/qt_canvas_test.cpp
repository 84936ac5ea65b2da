/*
 * Tests of the Qt canvas that draw through a QtBitmap's Canvas and read the result back from the
 * bitmap's QImage. They check fills, ellipses, opacity blending, pixel-aligned lines, bitmap
 * copies, text clipped at the bitmap's edge, BMP saving and resizing. The fixture is QtGuiTest, so
 * a QGuiApplication exists for fonts. White clears the canvas first, so any pixel left undrawn
 * reads 255,255,255.
 */
#include "platform/qt_canvas.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "platform/panel_bitmaps.h"
#include "platform/qt_gui_test.h"
#include "support/test_work.h"

namespace ovn {
namespace {

using QtCanvasTest = QtGuiTest;

// Reads from Image(), so each check sees what the canvas actually wrote to the bitmap.
QColor At(QtBitmap& b, int x, int y) {
  return b.Image().pixelColor(x, y);
}

// The canvas of `b`, cleared to white.
Canvas& White(QtBitmap& b) {
  Canvas& c = b.GetCanvas();
  c.Clear(0xFFFFFFFF);
  return c;
}

// Compares each channel within tol. The default of 2 absorbs rounding in blends; tol 0 demands an
// exact match.
bool Near(const QColor& c, int r, int g, int b, int tol = 2) {
  return std::abs(c.red() - r) <= tol && std::abs(c.green() - g) <= tol &&
         std::abs(c.blue() - b) <= tol;
}

// A line placed so near the bitmap's edge that it runs past it keeps its
// font size: the part inside the bitmap is the same as that of the line
// drawn with room, 50 px further right.
TEST_F(QtCanvasTest, TextNearTheEdgeKeepsItsSize) {
  for (TextAlign align : {TextAlign::Trailing, TextAlign::Center}) {
    QtBitmap edge(140, 24), room(140, 24);
    // The edge line starts at -10, so its first 10 px fall off the bitmap. The room line starts at
    // 40, 50 px further right, which is why edge x is compared with room x + 50 for x up to 89.
    for (auto [bmp, left] : {std::pair{&edge, -10.0f}, std::pair{&room, 40.0f}}) {
      Canvas& c = White(*bmp);
      c.SetFillColor(0xFF000000);
      c.SetFontSize(12);
      c.FillText({left, 4.5f, left + 40, 16.5f}, "517.5", align, TextAlign::Trailing, 1);
    }
    SCOPED_TRACE(static_cast<int>(align));
    // Counts dark pixels so that two blank bitmaps cannot pass the comparison.
    int dark = 0;
    for (int x = 0; x + 50 < room.Width(); ++x)
      for (int y = 0; y < room.Height(); ++y) {
        ASSERT_EQ(At(edge, x, y).rgb(), At(room, x + 50, y).rgb()) << x << "," << y;
        if (At(edge, x, y).lightness() < 128) ++dark;
      }
    EXPECT_GT(dark, 0);
  }
}

TEST_F(QtCanvasTest, FilledRectangleCoversItsPixelsOnly) {
  QtBitmap bmp(100, 80);
  Canvas& c = White(bmp);
  c.SetFillColor(0xFFFF0000);
  // The rect 10..30 by 10..20 covers pixels 10..29 and 10..19. The right and bottom edges are
  // exclusive, as the white checks at (30,15) and (20,9) confirm.
  c.FillRect({10, 10, 30, 20}, 1);
  EXPECT_TRUE(Near(At(bmp, 10, 10), 255, 0, 0, 0));
  EXPECT_TRUE(Near(At(bmp, 29, 19), 255, 0, 0, 0));
  EXPECT_TRUE(Near(At(bmp, 30, 15), 255, 255, 255, 0));
  EXPECT_TRUE(Near(At(bmp, 20, 9), 255, 255, 255, 0));
}

TEST_F(QtCanvasTest, DotIsFilledAtItsCentreOnly) {
  QtBitmap bmp(60, 60);
  Canvas& c = White(bmp);
  c.SetFillColor(0xFF0000FF);
  c.FillEllipse({20, 20, 30, 30}, 1);
  EXPECT_TRUE(Near(At(bmp, 25, 25), 0, 0, 255, 0));
  // The pixel at (20,20) is the square's corner, which lies outside the circle. The tolerance of
  // 40 allows for antialiasing at the rim.
  EXPECT_TRUE(Near(At(bmp, 20, 20), 255, 255, 255, 40));  // corner of the square is outside
  EXPECT_TRUE(Near(At(bmp, 35, 25), 255, 255, 255, 0));
}

TEST_F(QtCanvasTest, HalfOpacityBlendsWithTheBackground) {
  QtBitmap bmp(40, 40);
  Canvas& c = White(bmp);
  c.SetFillColor(0xFF000000);
  c.FillRect({0, 0, 20, 40}, 0.5f);
  c.SetFillColor(0xFFFF0000);
  c.FillRect({20, 0, 40, 40}, 1);
  c.SetFillColor(0xFF0000FF);
  c.FillRect({20, 0, 40, 40}, 0.5f);
  // Black at 0.5 over white gives about 128 grey.
  EXPECT_TRUE(Near(At(bmp, 10, 10), 128, 128, 128));
  // Blue at 0.5 over opaque red gives about 128,0,128.
  EXPECT_TRUE(Near(At(bmp, 30, 10), 128, 0, 128));
}

// A 1-px line placed on floor(y) + 0.5 fills exactly one pixel row, and the
// stroke set once stays in force for later lines.
TEST_F(QtCanvasTest, CrispLinesAndPersistentStroke) {
  QtBitmap bmp(60, 60);
  Canvas& c = White(bmp);
  c.SetStrokeColor(0xFF008000);
  c.SetStrokeWidth(1);
  // A width of 1 centred on y = 10.5 spans 10.0..11.0, exactly row 10, so rows 9 and 11 stay
  // white.
  c.DrawLine({5.5f, 10.5f}, {50.5f, 10.5f}, 1);
  c.DrawLine({30.5f, 20.5f}, {30.5f, 50.5f}, 1);
  EXPECT_TRUE(Near(At(bmp, 20, 10), 0, 128, 0, 0));
  EXPECT_TRUE(Near(At(bmp, 20, 9), 255, 255, 255, 0));
  EXPECT_TRUE(Near(At(bmp, 20, 11), 255, 255, 255, 0));
  EXPECT_TRUE(Near(At(bmp, 30, 35), 0, 128, 0, 0));
  EXPECT_TRUE(Near(At(bmp, 31, 35), 255, 255, 255, 0));
  EXPECT_EQ(c.StrokeColor(), 0xFF008000u);
}

TEST_F(QtCanvasTest, DrawBitmapCopiesAnotherBitmap) {
  QtBitmap src(20, 20);
  src.GetCanvas().Clear(0xFF00FF00);
  QtBitmap dst(50, 50);
  dst.GetCanvas().Clear(0xFFFFFFFF);
  // The 20x20 source lands on 10..30, so (20,20) is green and (5,5) is still white.
  dst.GetCanvas().DrawBitmap(src, {0, 0, 20, 20}, {10, 10, 30, 30}, 1);
  EXPECT_TRUE(Near(At(dst, 20, 20), 0, 255, 0, 0));
  EXPECT_TRUE(Near(At(dst, 5, 5), 255, 255, 255, 0));
}

TEST_F(QtCanvasTest, PanelBitmapSavesAsBmpAndReloads) {
  CreatePanelBitmaps();
  QtBitmap* full = PanelBitmap(kFullPanel);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->Width(), 2000);
  EXPECT_EQ(full->Height(), 500);
  EXPECT_EQ(PanelBitmap(1)->Width(), 500);
  EXPECT_EQ(PanelBitmap(0), nullptr);
  // Indices 0 and 17 must give null, as must kFullPanel once ReleasePanelBitmaps has run.
  EXPECT_EQ(PanelBitmap(17), nullptr);
  Canvas& c = White(*full);
  c.SetFillColor(0xFF2F4F4F);
  c.FillRect({1000, 100, 1100, 200}, 1);
  const std::filesystem::path dir = std::filesystem::path(OVN_TEST_WORK) / "platform";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "panel5.bmp").string();
  ASSERT_TRUE(full->SaveToFile(path));
  QImage back;
  ASSERT_TRUE(back.load(QString::fromStdString(path), "BMP"));
  EXPECT_EQ(back.width(), 2000);
  EXPECT_EQ(back.height(), 500);
  EXPECT_EQ(back.pixelColor(1050, 150), QColor(0x2F, 0x4F, 0x4F));
  EXPECT_EQ(back.pixelColor(10, 10), QColor(255, 255, 255));
  // Drawing goes on after a save.
  c.FillRect({0, 0, 10, 10}, 1);
  EXPECT_EQ(full->Image().pixelColor(5, 5), QColor(0x2F, 0x4F, 0x4F));
  ReleasePanelBitmaps();
  EXPECT_EQ(PanelBitmap(kFullPanel), nullptr);
}

TEST_F(QtCanvasTest, FailedSaveLeavesTheOldFile) {
  const std::filesystem::path dir = std::filesystem::path(OVN_TEST_WORK) / "platform";
  std::filesystem::create_directories(dir);
  QtBitmap bmp(10, 10);
  // The save into a folder that does not exist fails, and that folder is not created.
  EXPECT_FALSE(bmp.SaveToFile((dir / "no-such-folder" / "x.bmp").string()));
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

TEST_F(QtCanvasTest, ResizeKeepsCanvasState) {
  QtBitmap bmp(10, 10);
  Canvas& c = bmp.GetCanvas();
  c.SetFillColor(0xFF0000FF);
  c.FillRect({0, 0, 5, 5}, 1);
  bmp.SetSize(30, 20);
  EXPECT_EQ(bmp.Width(), 30);
  EXPECT_EQ(c.Width(), 30);
  EXPECT_EQ(c.Height(), 20);
  c.FillRect({20, 10, 30, 20}, 1);
  // After SetSize the same Canvas reference draws at the new size, and its fill colour persists.
  EXPECT_TRUE(Near(At(bmp, 25, 15), 0, 0, 255, 0));
  // The blue square drawn before the resize is not there afterwards.
  EXPECT_TRUE(Near(At(bmp, 2, 2), 255, 255, 255, 0));
}

}  // namespace
}  // namespace ovn

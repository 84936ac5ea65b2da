/*
 * Tests four pieces of the shell that touch files and panels: creating the program's data, task
 * and helper folders; finding a cell picture near a recording; deciding which found names may go
 * to a picture viewer; and painting a panel that has no data. The fixture tests get a folder of
 * their own, emptied before and removed after each test, so the files one test creates never reach
 * another. The shell state is reset each time, so the folder paths the tests read back come only
 * from that test's calls.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "drawing/canvas.h"
#include "drawing/panel_coords.h"
#include "shell/cell_image.h"
#include "shell/empty_panel.h"
#include "shell/folders.h"
#include "shell/shell_state.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

// Each test works in "shell-<test name>" under the work folder, so tests that run side by side or
// in any order do not see each other's files.
class ShellFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(OVN_TEST_WORK) / (std::string("shell-") + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    shell = ShellState{};
  }
  void TearDown() override { fs::remove_all(root_); }
  // Creates any missing parent folders and then a file holding one byte; the checks only depend on
  // the file existing.
  void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  fs::path root_;
};

TEST_F(ShellFilesTest, FirstStartCreatesTheDataFolderAndTheTaskFolders) {
  // The data folder does not exist yet, so this is a first start. Each task folder is created
  // under it. The stored folder paths end in "/". The temp folder is only checked and never made.
  SetUpFolders(root_ / "data" / "Ovantrellium", root_ / "cache" / "Temp", root_ / "bin");
  for (const char* task : {"Data IV", "Data mEPSC", "Data SpT", "Data VCl", "Data MEA"})
    EXPECT_TRUE(fs::is_directory(root_ / "data" / "Ovantrellium" / task)) << task;
  EXPECT_EQ(shell.SettingsFolder, (root_ / "data" / "Ovantrellium").string() + "/");
  EXPECT_EQ(shell.VCSettingsFolder, (root_ / "data" / "Ovantrellium" / "Data VCl").string() + "/");
  EXPECT_EQ(SettingsFilePath(), root_ / "data" / "Ovantrellium" / "Ovantrellium.ini");
  EXPECT_FALSE(fs::exists(root_ / "cache"));  // the animation folder is never created
  EXPECT_EQ(shell.AnimHelperPath, "");
  EXPECT_EQ(shell.AnimHelperReady, 0);
}

// The helper path is set as soon as the program file is found. It is marked ready only once its
// temp folder also exists, so the second call, after the folder is made, turns the flag to 1.
TEST_F(ShellFilesTest, AnimationCommandsNeedTheProgramAndItsTempFolder) {
  Touch(root_ / "bin" / "ovngif");
  SetUpFolders(root_ / "data", root_ / "cache" / "Temp", root_ / "bin");
  EXPECT_EQ(shell.AnimHelperPath, (root_ / "bin" / "ovngif").string());
  EXPECT_EQ(shell.AnimHelperReady, 0);  // program present, temp folder missing
  fs::create_directories(root_ / "cache" / "Temp");
  SetUpFolders(root_ / "data", root_ / "cache" / "Temp", root_ / "bin");
  EXPECT_EQ(shell.AnimHelperReady, 1);
  EXPECT_EQ(shell.ProgramFolder, (root_ / "bin").string() + "/");
}

// Traces the search order. With nothing else present the result is empty. Next, a TIF in the
// "cells" subfolder is found. A JPG beside the recording then wins over it. The JPG in ".hidden"
// is never the answer.
TEST_F(ShellFilesTest, CellPictureBesideTheRecordingOrInASubfolder) {
  const fs::path rec = root_ / "2020_03_02_0000.abf";
  Touch(rec);
  EXPECT_EQ(FindCellImage(rec), "");
  Touch(root_ / "cells" / "2020_03_cell.tif");
  EXPECT_EQ(FindCellImage(rec), (root_ / "cells" / "2020_03_cell.tif").string());
  Touch(root_ / ".hidden" / "2020_03_b.jpg");
  Touch(root_ / "2020_03_a.JPG");
  EXPECT_EQ(FindCellImage(rec), (root_ / "2020_03_a.JPG").string());  // beside it first
  // No underscore in the name: no picture is looked for.
  Touch(root_ / "recording.abf");
  EXPECT_EQ(FindCellImage(root_ / "recording.abf"), "");
  // A JPG wins over a TIF in the same folder; "*.JPG*" also matches ".jpeg".
  fs::remove(root_ / "2020_03_a.JPG");
  Touch(root_ / "2020_03_z.tif");
  Touch(root_ / "2020_03_y.jpg.bak");
  // With only a TIF and "y.jpg.bak" beside the recording, the JPG pattern wins over the TIF. The
  // pattern's trailing "*" also lets the ".bak" name match.
  EXPECT_EQ(FindCellImage(rec), (root_ / "2020_03_y.jpg.bak").string());
  // Only regular files: a FIFO or a folder with a picture's name is passed over
  // (decoding a FIFO would wait for a writer).
  fs::remove(root_ / "2020_03_y.jpg.bak");
  fs::remove(root_ / "2020_03_z.tif");
  // mkfifo returns 0 on success. Neither the FIFO nor the folder named like a JPG is taken, so the
  // search goes on to the TIF in "cells".
  ASSERT_EQ(::mkfifo((root_ / "2020_03_fifo.jpg").c_str(), 0600), 0);
  fs::create_directories(root_ / "2020_03_dir.jpg");
  EXPECT_EQ(FindCellImage(rec), (root_ / "cells" / "2020_03_cell.tif").string());
}

// Only these names are handed to the system's viewer; the search's "*.JPG*"
// also finds "ab_123.jpg.desktop", which a viewer would run.
TEST(CellPictureNameTest, OnlyPictureExtensionsAreHandedOn) {
  // Only a final extension of jpg, jpeg, tif or tiff counts, in any letter case. A name that is
  // just ".jpg", a trailing "/", an extra suffix or an empty string is refused.
  const struct {
    const char* name;
    bool picture;
  } cases[] = {
      {"2020_03_cell.jpg", true},
      {"2020_03_cell.JPG", true},
      {"2020_03_cell.Jpeg", true},
      {"2020_03_cell.tif", true},
      {"2020_03_cell.TIFF", true},
      {"/some/folder/ab_123.jpeg", true},
      {"ab_123.jpg.desktop", false},
      {"ab_123.jpg.bak", false},
      {"ab_123.jpg.sh", false},
      {"ab_123.tif.exe", false},
      {".jpg", false},
      {"ab_123.jpgx", false},
      {"ab_123.jpg/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPictureFileName(c.name), c.picture) << c.name;
}

// An empty panel is a clear in the panel's back colour followed by four more calls. The second
// call starts at the top-left margin corner in the axis colour. PlotWidth is the width less both
// margins.
TEST(EmptyPanelTest, BackgroundAndThePlotAreaFrame) {
  InitPanelRecords();
  RecordingCanvas canvas;
  canvas.SetSize(300, 200);
  PaintEmptyPanel(canvas, kZoomPanel, 300, 200);
  const PanelCoords& p = Panel(kZoomPanel);
  EXPECT_EQ(p.PlotWidth, 300 - p.LeftMargin - p.RightMargin);
  ASSERT_EQ(canvas.calls.size(), 5u);
  EXPECT_EQ(canvas.calls[0].kind, CallKind::Clear);
  EXPECT_EQ(canvas.calls[0].clearColor, p.BackColor);
  EXPECT_EQ(canvas.calls[1].a, (PointF{p.LeftMargin, p.TopMargin}));
  EXPECT_EQ(canvas.calls[1].state.strokeColor, p.AxisColor);

  RecordingCanvas tiny;
  // At 20 by 10 the margins leave no plot area, so only the background is cleared.
  PaintEmptyPanel(tiny, 1, 20, 10);  // smaller than the margins: background only
  EXPECT_EQ(tiny.calls.size(), 1u);
  RecordingCanvas none;
  // Panel number 17 draws nothing at all, not even the background.
  PaintEmptyPanel(none, 17, 100, 100);
  EXPECT_TRUE(none.calls.empty());
}

}  // namespace
}  // namespace ovn

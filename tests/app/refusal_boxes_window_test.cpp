// The boxes a user meets when the window cannot do what was asked: each
// names the cause the program knows, for a recording it cannot open (a
// recent file that is gone, a recording without a current channel, more
// samples than a channel slot holds, an I-V file whose voltage and current
// are channels 2 and 3), a workbook that cannot start and a spike-time
// export whose every write fails. The window is driven offscreen through
// its buttons and menus; the scripted prompts record the boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/window_test_support.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "support/full_disk.h"
#include "support/mea_synth.h"
#include "support/refused_abf.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class RefusalBoxesWindowTest : public apptest::WindowTest {
 protected:
  // Opens `file` through the Open button in the settings tab `tab`.
  void OpenThroughTheDialog(Tmainform& w, int tab, const fs::path& file) {
    ClickTab(w, tab);
    prompts_.next = file.string();
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    WaitForWorkers();
    QApplication::processEvents();
  }
};

// fault: a recent file that no longer exists was refused with "The file
// might be open by another application or too many channels". The box
// names the cause.
TEST_F(RefusalBoxesWindowTest, ARecentFileThatIsGoneSaysSo) {
  const fs::path dir = RecordingsFolder("refusal-recent-", {"File_axon_1.abf"});
  auto w = StartWindow(prompts_);
  OpenThroughTheDialog(*w, 1, dir / "File_axon_1.abf");
  ASSERT_EQ(rec.DataLoaded, 1);
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
  ASSERT_TRUE(w->m_open[1]->isVisible());
  ASSERT_TRUE(w->m_open[1]->text().contains("File_axon_1.abf"));
  fs::remove(dir / "File_axon_1.abf");
  w->m_open[1]->trigger();
  WaitForWorkers();
  QApplication::processEvents();
  EXPECT_EQ(prompts_.warnings,
            std::vector<std::string>{"Error opening File_axon_1.abf\rno such file"});
  EXPECT_EQ(rec.DataLoaded, 0);
  EXPECT_FALSE(w->but_saveres->isEnabled());
}

// fault: an mEPSC open of a recording without a current channel (an ABF 2
// gap-free recording in dB and mV) loaded nothing and showed no box; a
// gap-free ABF of more samples than a channel slot holds read "The file
// might be open by another application or too many channels"; an I-V file
// whose voltage and current are channels 2 and 3 read "Error opening
// <name>" alone. Each box names the cause.
TEST_F(RefusalBoxesWindowTest, ARefusedOpenNamesItsCause) {
  const fs::path dir = dataHome_ / "refused";
  const struct {
    int tab;
    fs::path file;
    std::string box;
  } cases[] = {
      {1,
       testing::SaveBytes(dir / "nocurrent.abf", testing::WriteABF(testing::NoCurrentChannelABF())),
       "Error opening nocurrent.abf\rno current channel"},
      {1,
       testing::SaveBytes(dir / "huge.abf", testing::ABFClaimingSamples(LayoutCapacity(1) + 1LL)),
       "Error opening huge.abf\rmore samples per channel than a channel slot holds"},
      {0, testing::SaveBytes(dir / "four.abf", testing::WriteABF(testing::FourChannelStepCell())),
       "Error opening four.abf\rthe voltage or current channel is channel 2 or 3, which has no "
       "sweep slot"},
      // fault: a spike-time file whose second count is damaged opened with
      // its first electrode alone, without a word.
      {2,
       [&dir] {
         std::string f = testfiles::MakeOvnd("8x8", {{"11", {1.0f, 2.0f}}, {"21", {3.0f}}});
         f.replace(f.find("NumSpikes=2;1;"), 14, "NumSpikes=2;x1;");
         f.erase(f.find("\r\n**\r\n") + 6, 1);  // the records stay at byte 4096
         testfiles::WriteFile(dir / "damaged.ovnd", f);
         return dir / "damaged.ovnd";
       }(),
       "Error opening damaged.ovnd\rthe header's NumSpikes line, entry 2, holds \"x1\", not a "
       "spike count"},
  };
  auto w = StartWindow(prompts_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    prompts_.warnings.clear();
    OpenThroughTheDialog(*w, c.tab, c.file);
    EXPECT_EQ(prompts_.warnings, std::vector<std::string>{c.box});
    EXPECT_EQ(rec.DataLoaded, 0);
    EXPECT_FALSE(w->but_saveres->isEnabled());
  }
  SaveGrab(w.get(), "refusal_boxes_open.png");
}

// fault: a Send or List to the workbook that could not start said only
// "Problem starting Excel", where a table that cannot be written names its
// reason. Here the recording's folder was moved away after the open: the
// box names the folder and why.
TEST_F(RefusalBoxesWindowTest, AWorkbookThatCannotStartSaysWhy) {
  const fs::path dir = RecordingsFolder("refusal-workbook-", {"2020_03_02_0000.abf"});
  auto w = StartWindow(prompts_);
  OpenThroughTheDialog(*w, 0, dir / "2020_03_02_0000.abf");
  ASSERT_EQ(rec.DataLoaded, 1);
  w->combo_saveres->setCurrentIndex(0);  // "Excel worksheet"
  const fs::path moved = dir.string() + "-moved";
  fs::remove_all(moved);
  fs::rename(dir, moved);
  const std::string box =
      "Problem starting Excel: cannot write into " + dir.string() + ": No such file or directory";
  QTest::mouseClick(w->but_saveres, Qt::LeftButton);
  EXPECT_EQ(prompts_.warnings, std::vector<std::string>{box});
  prompts_.warnings.clear();
  QTest::mouseClick(w->but_eventlist, Qt::LeftButton);  // "List"
  EXPECT_EQ(prompts_.warnings, std::vector<std::string>{box});
  EXPECT_FALSE(fs::exists(dir));
  for (const auto& e : fs::directory_iterator(moved))
    EXPECT_NE(e.path().extension(), ".xlsx") << e.path();
  fs::remove_all(moved);
}

// fault: "Detect and save MEA spike times" whose every write failed showed
// the box of a run that wrote ("16 electrodes are left out of
// array16.ovnd") under "Error opening array16.ovnb", naming each electrode
// by its index ("electrode 0") where the combo says "11", and over the
// earlier run's file, which it left as it was. The box heads the failed
// writes as an export error, names each electrode as the combo does, and
// says that no electrode was written and the file is an earlier run's.
TEST_F(RefusalBoxesWindowTest, ASpikeTimeExportWhoseEveryWriteFailsSaysTheFileIsAnEarlierRuns) {
  const fs::path dir = dataHome_ / "plates";
  const fs::path plate = testing::WriteSixteenElectrodeArray(dir);
  auto w = StartWindow(prompts_);
  OpenThroughTheDialog(*w, 4, plate);
  ASSERT_EQ(rec.DataLoaded, 1);
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
  ASSERT_EQ(w->combo_meael->itemText(0).toStdString(), "11");
  w->m_savesptdata->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
  const fs::path written = dataHome_ / "Ovantrellium" / "array16.ovnd";
  ASSERT_TRUE(fs::exists(written));
  const std::string earlier = ReadAll(written);

  // A disk with no room left (a file-size limit below any header).
  testing::OnAFullDisk(100, [&] {
    w->m_savesptdata->trigger();
    QApplication::processEvents();
  });

  ASSERT_EQ(prompts_.warnings.size(), 1u);
  std::string expected = "Error attempting trace export.";
  for (int e = 0; e < 8; ++e)
    expected += "\rThe spikes of electrode " + std::to_string(e % 4 + 1) +
                std::to_string(e / 4 + 1) + " could not be written (File too large)";
  expected +=
      "\r... and 8 more\rNo electrode is written: array16.ovnd is left as an earlier run wrote it";
  EXPECT_EQ(prompts_.warnings[0], expected);
  EXPECT_EQ(ReadAll(written), earlier);
  SaveGrab(w.get(), "refusal_boxes_mea_export.png");
}

}  // namespace
}  // namespace ovn

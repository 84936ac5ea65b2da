// The seams between the window and what it drives, as the user meets them:
// a range of interest marked through the zoom panel's menu keeps its name
// in the table sent, a voltage-clamp run shows the mean leak resistance, and
// a ticked analysis box is saved with its recording and left behind by the
// next one. The window is driven only by clicks, menus and the (scripted)
// file dialog; the test reads what the window shows and the files it writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/window_test_support.h"
#include "foundation/threads.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class SeamWindowTest : public apptest::StrictWindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    folder_ = RecordingsFolder("seam-window-", {"2020_07_29_0062.abf", "File_axon_1.abf"});
  }

  void Open(Tmainform& w, const fs::path& file) {
    prompts_.next = file.string();
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
    WaitForWorkers();
    QApplication::processEvents();
  }
  // Right click in the middle of the zoom panel.
  static void RightClickZoom(Tmainform& w) {
    QWidget* zoom = w.pan_zoom->box();
    const QPoint at(zoom->width() / 2, zoom->height() / 2);
    QTest::mousePress(zoom, Qt::RightButton, {}, at);
    QTest::mouseRelease(zoom, Qt::RightButton, {}, at);
    QApplication::processEvents();
  }
  // "Show cursors" and then "Define range of interest" > "Control" from the
  // zoom panel's menu: the range between the cursors becomes a range of
  // interest named "Control".
  static void MarkControlRange(Tmainform& w) {
    auto* zoomMenu = w.findChild<QMenu*>("popup_zoommepsc");
    ASSERT_NE(zoomMenu, nullptr);
    RightClickZoom(w);
    ClickItem(zoomMenu, "Show cursors");
    RightClickZoom(w);
    // Pointing at the submenu's item opens it after the menu's short delay.
    QTest::mouseMove(zoomMenu, zoomMenu->actionGeometry(w.m_mepscroi->menuAction()).center());
    ClickItem(zoomMenu, "Define range of interest");
    for (int k = 0; k < 100 && !w.m_mepscroi->isVisible(); ++k) QTest::qWait(10);
    ClickItem(w.m_mepscroi, "Control");
  }
  // Ink of a label's text, grabbed alone: its blue and its black pixels.
  static void Ink(QLabel* label, int& blue, int& black) {
    QApplication::processEvents();
    const QImage img = label->grab().toImage();
    blue = black = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        if (c.blue() > 160 && c.red() < 90 && c.green() < 90) ++blue;
        if (c.red() < 60 && c.green() < 60 && c.blue() < 60) ++black;
      }
  }
  static std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static std::vector<fs::path> FilesEndingIn(const fs::path& dir, const std::string& ending) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.size() >= ending.size() &&
          name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
        found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  fs::path folder_;
};

// "Control" from the zoom panel's "Define range of interest" menu, then
// Send to CSV: besides the row of the whole recording the table has a row
// named "Control", and none named after the placeholder "* Empty *".
TEST_F(SeamWindowTest, RangeOfInterestRowCarriesTheNameChosenInTheMenu) {
  auto w = StartWindow(prompts_);
  ClickTab(*w, 1);
  Open(*w, folder_ / "2020_07_29_0062.abf");
  MarkControlRange(*w);
  QApplication::processEvents();
  ASSERT_TRUE(w->grab().save(QString(OVN_TEST_OUT) + "/seam_roi_control.png"));

  w->combo_saveres->setCurrentIndex(1);  // CSV
  QTest::mouseClick(w->but_saveres, Qt::LeftButton);
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
  const std::vector<fs::path> tables = FilesEndingIn(folder_, ".csv");
  ASSERT_EQ(tables.size(), 1u);
  // The "Select" column of the rows under the header and units lines.
  std::vector<std::vector<std::string>> rows;
  {
    std::ifstream in(tables[0]);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find(',') == std::string::npos) continue;
      std::vector<std::string> cells;
      std::stringstream cellsOf(line);
      for (std::string cell; std::getline(cellsOf, cell, ',');) cells.push_back(cell);
      rows.push_back(cells);
    }
  }
  ASSERT_EQ(rows.size(), 4u) << ReadAll(tables[0]);
  const auto select = std::find(rows[0].begin(), rows[0].end(), "Select");
  ASSERT_NE(select, rows[0].end());
  const size_t column = static_cast<size_t>(select - rows[0].begin());
  ASSERT_GT(rows[3].size(), column);
  EXPECT_EQ(rows[2][column], "Full");
  EXPECT_EQ(rows[3][column], "Control");
}

// A voltage-clamp recording of a passive cell (500 MOhm behind 10 MOhm of
// series resistance): after the open the leak resistance edit shows the
// mean resistance of the leak pulses, about 510 MOhm.
TEST_F(SeamWindowTest, VoltageClampRunShowsTheMeanLeakResistance) {
  vcsynth::Protocol p;
  p.leakdV = -40;
  p.seed = 5;
  vcsynth::Cell cell;
  std::ofstream(folder_ / "vc_passive.ddf", std::ios::binary)
      << vcsynth::MakeDDF(p, vcsynth::Make(p, cell));
  auto w = StartWindow(prompts_);
  ClickTab(*w, 3);
  auto* edit = w->findChild<QLineEdit*>("ed_leakresist");
  ASSERT_NE(edit, nullptr);
  Open(*w, folder_ / "vc_passive.ddf");
  bool ok = false;
  const double shown = edit->text().trimmed().toDouble(&ok);
  ASSERT_TRUE(ok) << "\"" << edit->text().toStdString() << "\"";
  EXPECT_NEAR(shown, cell.R + cell.Rs, 0.05 * (cell.R + cell.Rs));
  ASSERT_TRUE(w->grab().save(QString(OVN_TEST_OUT) + "/seam_vc_leak_resistance.png"));
}

// "Outward minis" is an option of the task, not a mark of the recording:
// ticking it while a recording is loaded leaves nothing to save when the
// recording is left, and the next recording opens with it ticked. The
// amplitude limits box does mark the recording: leaving it writes its
// file, with the outward option as it stands.
TEST_F(SeamWindowTest, OnlyTheAmplitudeLimitsBoxMarksTheRecordingToSave) {
  auto w = StartWindow(prompts_);
  ClickTab(*w, 1);
  auto* box = w->findChild<QCheckBox*>("cb_mipsc");
  ASSERT_NE(box, nullptr);
  ASSERT_FALSE(box->isChecked());
  const auto outwardIn = [&](const char* recording) -> std::string {
    const std::vector<fs::path> saved = FilesEndingIn(dataHome_, std::string(recording) + ".DAT");
    if (saved.size() != 1) return "no file";
    const std::string text = ReadAll(saved[0]);
    const size_t at = text.find("MOutwardCurr=");
    if (at == std::string::npos) return "no line";
    return text.substr(at, text.find_first_of("\r\n", at) - at);
  };

  Open(*w, folder_ / "File_axon_1.abf");
  Tick(*w, "cb_mipsc");
  ASSERT_TRUE(box->isChecked());
  Open(*w, folder_ / "2020_07_29_0062.abf");
  EXPECT_EQ(outwardIn("File_axon_1.abf"), "no file");
  EXPECT_TRUE(box->isChecked());
  Tick(*w, "cb_ampth");

  Open(*w, folder_ / "File_axon_1.abf");
  EXPECT_EQ(outwardIn("2020_07_29_0062.abf"), "MOutwardCurr=True");
  EXPECT_TRUE(box->isChecked());
  QApplication::processEvents();
  ASSERT_TRUE(w->grab().save(QString(OVN_TEST_OUT) + "/seam_settings_next_recording.png"));
}

// "Customize colors": the zoom panel's background chosen as "khaki" is
// applied at once; the settings file has no lines for colours, so the next
// start paints the zoom panel in its start colour again.
TEST_F(SeamWindowTest, PanelColourFromTheDialogLastsUntilTheClose) {
  const uint32_t khaki = 0xFFF0E68Cu;
  {
    auto w = StartWindow(prompts_);
    Tdlg_custom* dialog = nullptr;
    QTimer::singleShot(100, w.get(), [&] {
      dialog = w->dialogs().dlg_custom;
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(dialog->isVisible());
      // Item and colour chosen with the keys, as from the keyboard.
      QComboBox* items = dialog->combo_graphitems;
      items->setFocus();
      QTest::keyClick(items, Qt::Key_Home);
      while (items->currentText() != "Zoom panel background" &&
             items->currentIndex() + 1 < items->count())
        QTest::keyClick(items, Qt::Key_Down);
      QComboBox* colours = dialog->combo_color;
      colours->setFocus();
      while (colours->currentText() != "khaki" && colours->currentIndex() + 1 < colours->count())
        QTest::keyClick(colours, Qt::Key_Down);
      QTest::mouseClick(dialog->but_apply, Qt::LeftButton);
      QApplication::processEvents();
      const QImage applied = w->pan_zoom->box()->grab().toImage();
      EXPECT_TRUE(apptest::WindowTest::Near(
          At(applied, applied.width() / 2.0f, applied.height() / 2.0f), khaki, 2));
      ASSERT_TRUE(w->grab().save(QString(OVN_TEST_OUT) + "/seam_colour_applied.png"));
      QTest::mouseClick(dialog->but_close, Qt::LeftButton);
    });
    w->m_customcolor->trigger();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->combo_graphitems->currentText(), "Zoom panel background");
    EXPECT_EQ(dialog->combo_color->currentText(), "khaki");
    w->close();
  }
  // The settings file the window wrote holds no colour.
  const fs::path ini = dataHome_ / "Ovantrellium" / "Ovantrellium.ini";
  ASSERT_TRUE(fs::is_regular_file(ini));
  EXPECT_EQ(ReadAll(ini).find("BackColor="), std::string::npos) << ReadAll(ini);

  // A new start: the shared state as at the program's start, then the window.
  InitShared();
  shell = ShellState{};
  panels = PanelsState{};
  auto w = StartWindow(prompts_);
  QApplication::processEvents();
  const QImage zoom = w->pan_zoom->box()->grab().toImage();
  const QImage full = w->pan_full->box()->grab().toImage();
  ASSERT_TRUE(w->grab().save(QString(OVN_TEST_OUT) + "/seam_colour_next_start.png"));
  EXPECT_FALSE(
      apptest::WindowTest::Near(At(zoom, zoom.width() / 2.0f, zoom.height() / 2.0f), khaki, 2));
  EXPECT_FALSE(
      apptest::WindowTest::Near(At(full, full.width() / 2.0f, full.height() / 2.0f), khaki, 2));
}

// The numeric edits of the settings tab at the next start show the values
// read from the settings file as they show their own: a start after a start
// that changed nothing shows every edit as the first did ("2.00", "15.0",
// "100"; before, "2.0", "15.0", "100.0"), and a rise time typed as 3 comes
// back as "3.00".
TEST_F(SeamWindowTest, SettingsEditsKeepTheirValuesAfterARestart) {
  const auto texts = [](Tmainform& w) {
    std::map<std::string, std::string> shown;
    for (QLineEdit* e : w.tab_settings->findChildren<QLineEdit*>())
      if (e->objectName().startsWith("ed_"))
        shown[e->objectName().toStdString()] = e->text().toStdString();
    return shown;
  };
  // The same numbers, whatever the decimals they are shown with.
  const auto expectSameValues = [](const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
    ASSERT_EQ(a.size(), b.size());
    const auto number = [](const std::string& t, double& v) {
      char* end = nullptr;
      v = std::strtod(t.c_str(), &end);
      return !t.empty() && *end == '\0';
    };
    for (const auto& [name, text] : a) {
      double x = 0, y = 0;
      if (number(text, x) && number(b.at(name), y))
        EXPECT_DOUBLE_EQ(y, x) << name;
      else
        EXPECT_EQ(b.at(name), text) << name;
    }
  };
  const auto restart = [&](std::unique_ptr<Tmainform>& w) {
    w->close();  // writes the settings file
    w.reset();
    InitShared();
    shell = ShellState{};
    panels = PanelsState{};
    w = StartWindow(prompts_);
    QApplication::processEvents();
  };
  auto w = StartWindow(prompts_);
  ClickTab(*w, 1);
  const std::map<std::string, std::string> first = texts(*w);
  ASSERT_EQ(first.at("ed_maxmepscrisetime"), "2.00");
  ASSERT_EQ(first.at("ed_amphistmax"), "100");

  // Values read from the settings file are the values of the first start,
  // each shown with the decimals the settings file gives its edit.
  restart(w);
  ASSERT_EQ(w->tab_settings->currentIndex(), 1);
  std::map<std::string, std::string> next = texts(*w);
  EXPECT_EQ(next.at("ed_maxmepscrisetime"), "2.0");
  EXPECT_EQ(next.at("ed_maxmepscdecaytime"), "15.0");
  EXPECT_EQ(next.at("ed_amphistmax"), "100.0");
  EXPECT_EQ(next.at("ed_ieihistbin"), "10.00");
  expectSameValues(first, next);

  auto* rise = w->findChild<QLineEdit*>("ed_maxmepscrisetime");
  ASSERT_NE(rise, nullptr);
  QTest::mouseClick(rise, Qt::LeftButton);  // selects the whole text
  QTest::keyClicks(rise, "3");
  QTest::keyClick(rise, Qt::Key_Return);
  ASSERT_EQ(rise->text(), "3.00");
  restart(w);
  std::map<std::string, std::string> again = texts(*w);
  EXPECT_EQ(again.at("ed_maxmepscrisetime"), "3.0");
  again["ed_maxmepscrisetime"] = first.at("ed_maxmepscrisetime");
  expectSameValues(first, again);
  ASSERT_TRUE(w->grab().save(QString(OVN_TEST_OUT) + "/seam_edits_next_start.png"));
}

// The mEPSC heading "mEPSCs analysis settings" as the user sees it: blue
// text while the recording's range of interest came back from its analysis
// settings file, at every later open of that recording too (after another
// recording, and after a task switch), black for a recording whose file
// held only settings lines, and black for one without a file.
TEST_F(SeamWindowTest, HeadingIsBlueAtEveryOpenThatRestoresARange) {
  auto w = StartWindow(prompts_);
  ClickTab(*w, 1);
  QLabel* heading = w->findChild<QLabel*>("lab_mepscsettings");
  ASSERT_NE(heading, nullptr);
  ASSERT_EQ(heading->text(), "mEPSCs analysis settings");
  const auto expectColour = [&](bool wantBlue, const char* when) {
    int blue = 0, black = 0;
    Ink(heading, blue, black);
    if (wantBlue) {
      EXPECT_GT(blue, 50) << when;
      EXPECT_EQ(black, 0) << when;
    } else {
      EXPECT_EQ(blue, 0) << when;
      EXPECT_GT(black, 50) << when;
    }
  };
  const fs::path withRange = folder_ / "2020_07_29_0062.abf";
  const fs::path settingsOnly = folder_ / "File_axon_1.abf";

  Open(*w, withRange);
  expectColour(false, "no file yet");
  MarkControlRange(*w);

  Open(*w, settingsOnly);  // the range is written with its recording
  expectColour(false, "a recording without a file");
  Tick(*w, "cb_mipsc");
  Tick(*w, "cb_mipsc");  // changed: its file gets settings lines only
  Open(*w, withRange);
  expectColour(true, "first restore");
  ASSERT_TRUE(w->grab().save(QString(OVN_TEST_OUT) + "/seam_heading_restored.png"));
  Open(*w, settingsOnly);
  expectColour(false, "settings lines only");
  Open(*w, withRange);
  expectColour(true, "second restore");
  ClickTab(*w, 0);
  ClickTab(*w, 1);
  Open(*w, withRange);
  expectColour(true, "restore after a task switch");
  Open(*w, withRange);
  expectColour(true, "the same recording opened again");
}

// With "Load last settings" off the recording's settings file is not read:
// nothing is restored, and the heading turns black at the open, whatever it
// showed before (it kept the blue of the restore before).
TEST_F(SeamWindowTest, HeadingIsBlackAfterAnOpenThatRestoredNothing) {
  auto w = StartWindow(prompts_);
  ClickTab(*w, 1);
  QLabel* heading = w->findChild<QLabel*>("lab_mepscsettings");
  ASSERT_NE(heading, nullptr);
  ASSERT_TRUE(w->m_loadsettings->isChecked());
  const fs::path withRange = folder_ / "2020_07_29_0062.abf";
  Open(*w, withRange);
  MarkControlRange(*w);
  Open(*w, folder_ / "File_axon_1.abf");  // the range is written with its recording
  Open(*w, withRange);
  int blue = 0, black = 0;
  Ink(heading, blue, black);
  ASSERT_GT(blue, 50) << "the range was restored";
  w->m_loadsettings->trigger();
  ASSERT_FALSE(w->m_loadsettings->isChecked());
  for (const char* when : {"the same recording", "the same recording again"}) {
    Open(*w, withRange);
    Ink(heading, blue, black);
    EXPECT_EQ(blue, 0) << when;
    EXPECT_GT(black, 50) << when;
  }
  ASSERT_TRUE(w->grab().save(QString(OVN_TEST_OUT) + "/seam_heading_not_loaded.png"));
}

}  // namespace
}  // namespace ovn

// The real main window, offscreen, driven as a person would: task tabs,
// buttons, the open sequence with the file dialog replaced by a fake chooser,
// resizing and closing.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "app/plot_boxes.h"
#include "app/prompts.h"
#include "app/window_test_support.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "shell/layout.h"
#include "shell/shell_state.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class MainWindowTest : public apptest::StrictWindowTest {
 protected:
  // The panel rectangles of the window against the pure layout.
  void ExpectLayout(Tmainform& w, int mode) {
    const FormLayout f = FormResize(w.client()->width(), w.client()->height(), mode);
    auto rect = [](const PanelRect& r) { return QRect(r.x, r.y, r.width, r.height); };
    EXPECT_EQ(w.pan_zoom->geometry(), rect(f.zoom));
    EXPECT_EQ(w.pan_full->geometry(), rect(f.full));
    EXPECT_EQ(w.pan_spike->geometry(), rect(f.spike));
    EXPECT_EQ(w.pan_control->geometry(), rect(f.control));
    EXPECT_EQ(w.tab_settings->geometry(), rect(f.settingsTab));
    EXPECT_EQ(w.pan_celltype->geometry(), rect(f.cellType));
    EXPECT_EQ(w.memo_evaluation->height(), f.evaluationHeight);
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(!w.pan_pbox[k]->isHidden(), f.pbox[k].visible);
      if (f.pbox[k].visible) {
        EXPECT_EQ(w.pan_pbox[k]->geometry(), rect(f.pbox[k]));
      }
    }
  }
};

TEST_F(MainWindowTest, StartsInTheDefaultTaskAndWritesTheSettingsFileOnClose) {
  auto w = StartWindow(prompts_);
  EXPECT_EQ(w->windowTitle(), "Ovantrellium 23.9.01");
  EXPECT_EQ(w->client()->size(), QSize(1001, 859));
  EXPECT_EQ(cfg.CurrentTask, 2);
  EXPECT_EQ(w->tab_settings->currentIndex(), 1);
  EXPECT_TRUE(w->m_task[2]->isChecked());
  ExpectLayout(*w, 2);
  EXPECT_FALSE(w->but_saveres->isEnabled());
  EXPECT_EQ(w->combo_filters->count(), 2);
  EXPECT_EQ(w->pan_zoom->title()->text(), "Selection from full trace");
  for (const char* task : {"Data IV", "Data mEPSC", "Data SpT", "Data VCl", "Data MEA"})
    EXPECT_TRUE(fs::is_directory(dataHome_ / "Ovantrellium" / task)) << task;
  const Dialogs& d = w->dialogs();
  EXPECT_EQ(d.chsettingsform->windowTitle(), "Acquisition settings");
  EXPECT_EQ(d.dlg_filters->windowTitle(), "Custom filename filters");
  EXPECT_EQ(d.celltypesform->windowTitle(), "Edit celltype data");
  EXPECT_EQ(d.dlg_about->windowTitle(), "About Ovantrellium");
  EXPECT_EQ(d.dlg_custom->windowTitle(), "Customize colors");
  const fs::path ini = dataHome_ / "Ovantrellium" / "Ovantrellium.ini";
  EXPECT_FALSE(fs::exists(ini));
  w->close();
  EXPECT_TRUE(fs::exists(ini));
}

// The window's place and size are kept in the settings file at close and
// given to the window at the next start.
TEST_F(MainWindowTest, WindowPlaceAndSizeComeBackAtTheNextStart) {
  const fs::path ini = dataHome_ / "Ovantrellium" / "Ovantrellium.ini";
  QRect placed;
  {
    auto w = StartWindow(prompts_);
    w->move(140, 90);
    w->resize(1100, 900);
    QApplication::processEvents();
    placed = QRect(w->pos(), w->size());
    w->close();
  }
  std::ifstream in(ini);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("DeskLeft=" + std::to_string(placed.x()) + "\r\n"), std::string::npos)
      << text.substr(0, 400);
  EXPECT_NE(text.find("DeskWidth=" + std::to_string(placed.width()) + "\r\n"), std::string::npos);
  auto again = std::make_unique<Tmainform>(&prompts_);
  EXPECT_EQ(again->pos(), placed.topLeft());
  EXPECT_EQ(again->size(), placed.size());
}

// fault: a place of another screen setup (DeskLeft=3000, DeskTop=2500 on a
// screen of 1600 x 1000) started the window off the screen, a corner of it
// showing at most. The start keeps the window on the screens there are,
// wholly where it fits (else its top-left corner at the screen's), and the
// close writes the place it then has; a place on the screen stays.
TEST_F(MainWindowTest, AWindowPlacedOffTheScreensStartsOnThem) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const fs::path ini = dataHome_ / "Ovantrellium" / "Ovantrellium.ini";
  const int w = screen.width() * 3 / 4, h = screen.height() * 2 / 3;
  const struct {
    const char* name;
    QRect desk;    // DeskLeft, DeskTop, DeskWidth, DeskHeight
    QPoint start;  // where the frame starts (-1: anywhere it lies wholly on the screen)
  } cases[] = {
      {"far beyond the bottom right", {screen.right() * 2, screen.bottom() * 3, w, h}, {-1, -1}},
      {"beyond the right edge", {screen.right() - w / 2, screen.top() + 10, w, h}, {-1, -1}},
      {"on the screen",
       {screen.left() + 20, screen.top() + 10, w, h},
       {screen.left() + 20, screen.top() + 10}},
      {"larger than the screen",
       {screen.right() * 2, screen.bottom() * 2, screen.width() + 200, screen.height() + 100},
       screen.topLeft()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(ini.parent_path());
    std::ofstream(ini, std::ios::binary)
        << "** Ovantrellium 23.9.01\r\nDeskWidth=" << c.desk.width()
        << "\r\nDeskHeight=" << c.desk.height() << "\r\nDeskLeft=" << c.desk.left()
        << "\r\nDeskTop=" << c.desk.top() << "\r\n";
    InitShared();
    QRect frame;
    {
      auto window = std::make_unique<Tmainform>(&prompts_);
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
      frame = window->frameGeometry();
      // The size as saved, made as large as the screen where it is larger.
      if (c.desk.width() <= screen.width() && c.desk.height() <= screen.height()) {
        EXPECT_EQ(window->size(), c.desk.size());
      } else {
        EXPECT_TRUE(screen.contains(frame))
            << frame.x() << " " << frame.y() << " " << frame.width() << " " << frame.height();
      }
      if (c.start.x() < 0) {
        EXPECT_TRUE(screen.contains(frame))
            << frame.x() << " " << frame.y() << " " << frame.width() << " " << frame.height();
      } else {
        EXPECT_EQ(frame.topLeft(), c.start);
      }
      SaveGrab(window.get(), "main_window_on_screen.png");
      window->close();
    }
    std::ifstream in(ini);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("DeskLeft=" + std::to_string(frame.x()) + "\r\n"), std::string::npos)
        << text.substr(0, 400);
    EXPECT_NE(text.find("DeskTop=" + std::to_string(frame.y()) + "\r\n"), std::string::npos)
        << text.substr(0, 400);
  }
}

TEST_F(MainWindowTest, OpensTheIVRecordingThroughTheOpenButton) {
  auto w = StartWindow(prompts_);
  ClickTab(*w, 0);
  ASSERT_EQ(cfg.CurrentTask, 1);
  ExpectLayout(*w, 1);
  EXPECT_EQ(w->pan_zoom->title()->text(), "Voltage traces");

  const fs::path started = fs::current_path();
  prompts_.next = kIVFile;
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
  EXPECT_EQ(prompts_.filters.back(), (std::vector<FilterEntry>{{"Axon binary format", "*.abf"},
                                                               {"Axon text format", "*.atf"}}));
  EXPECT_EQ(rec.DataLoaded, 1);
  EXPECT_EQ(w->windowTitle(), "Ovantrellium 23.9.01 * 2020_03_02_0000.abf");
  EXPECT_TRUE(fs::equivalent(fs::current_path(), started));  // the dialog leaves it
  EXPECT_TRUE(w->lab_calctime->text().startsWith("Calc. [ms]:  "));
  EXPECT_TRUE(w->lab_calctime->text().endsWith("  (1)"));
  EXPECT_TRUE(w->lab_displaytime->text().startsWith("Disp. [ms]:  "));
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 0");
  EXPECT_TRUE(w->but_saveres->isEnabled());
  EXPECT_TRUE(w->but_eventlist->isEnabled());
  EXPECT_TRUE(w->m_open[1]->isVisible());
  EXPECT_EQ(w->m_open[1]->text(), "&1 2020_03_02_0000.abf");
  EXPECT_EQ(w->pan_pbox[1]->title()->text().toStdString(), PlotTitle(PlotCode(1, 1)));
  ExpectLayout(*w, 1);
  const QString evaluation = w->memo_evaluation->toPlainText();
  EXPECT_FALSE(evaluation.isEmpty());
  QApplication::processEvents();
  const QImage grab = w->grab().toImage();
  ASSERT_TRUE(grab.save(QString(OVN_TEST_OUT) + "/main_window_iv.png"));

  // The window gives what the probe's analysis of the same file gives, run
  // as a program of its own: the evaluation text, line by line, and the
  // resistances and time constants at rest in the status lines of the
  // boxes that show them.
  const std::string probed = apptest::ProbeThroughPython(
      "analyse --task 1 '" + kIVFile + "'",
      "import json, sys\n"
      "j = json.load(sys.stdin)\n"
      "print('\\n'.join(j['diagnosis']))\n"
      "s = j['summary']\n"
      "print('@Rmaxv0 | Rendv0 [MOhm]: %.1f | %.1f' % (s['Rmaxv0'], s['Rendv0']))\n"
      "print('@Rmax0 | Rend0 [MOhm]: %.1f | %.1f' % (s['Rmax0'], s['Rend0']))\n"
      "print('@TauOn0 | TauDec0 [ms]: %.1f | %.1f' % (s['MTau0'], s['IVTauOff0']))\n"
      "print('@Cap0 [pF]: %.1f' % s['MCap0'])\n");
  std::vector<std::string> expected, statuses;
  std::istringstream lines(probed);
  for (std::string line; std::getline(lines, line);)
    (line.rfind('@', 0) == 0 ? statuses : expected).push_back(line.substr(line.rfind('@', 0) == 0));
  ASSERT_EQ(statuses.size(), 4u) << probed;
  std::string joined;
  for (const std::string& line : expected) joined += (joined.empty() ? "" : "\n") + line;
  EXPECT_EQ(evaluation.toStdString(), joined);
  int shown = 0;
  for (int box = 1; box <= 4; ++box) {
    if (w->pan_pbox[box]->isHidden()) continue;
    ++shown;
    EXPECT_EQ(w->plotBoxes->status(box)->text().toStdString(), statuses[box - 1]) << box;
  }
  EXPECT_GE(shown, 2);
}

// A task switch unloads the recording but leaves the caption as it was; the
// plot boxes shown at the switch get the new task's titles, and a box hidden
// all through the switch keeps its title when a larger window shows it.
TEST_F(MainWindowTest, TaskSwitchKeepsTheCaptionAndRetitlesTheShownBoxes) {
  auto w = OpenWindow(0, kIVFile);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(w->pan_pbox[2]->isHidden());
  ASSERT_TRUE(w->pan_pbox[4]->isHidden());
  const QString caption = w->windowTitle();
  ASSERT_TRUE(caption.startsWith("Ovantrellium 23.9.01 * "));
  const QString hiddenTitle = w->pan_pbox[4]->title()->text();
  ClickTab(*w, 1);  // mEPSC: one column at the start size
  EXPECT_EQ(w->windowTitle(), caption);
  ASSERT_TRUE(w->pan_pbox[2]->isHidden());
  ASSERT_TRUE(w->pan_pbox[4]->isHidden());
  for (int box = 1; box <= 4; ++box) {
    if (w->pan_pbox[box]->isHidden()) continue;
    EXPECT_EQ(w->pan_pbox[box]->title()->text().toStdString(), PlotTitle(PlotCode(2, box))) << box;
  }
  // Box 2 was shown when the switch began: a larger window shows it with
  // the new task's title.
  w->SetClientSize(1600, 1000);
  EXPECT_FALSE(w->pan_pbox[2]->isHidden());
  EXPECT_EQ(w->pan_pbox[2]->title()->text().toStdString(), PlotTitle(PlotCode(2, 2)));
  // Box 4 was hidden before and after the switch: it keeps its title until
  // a switch or an open finds it shown.
  ASSERT_FALSE(w->pan_pbox[4]->isHidden());
  EXPECT_EQ(w->pan_pbox[4]->title()->text(), hiddenTitle);
  EXPECT_NE(w->pan_pbox[4]->title()->text().toStdString(), PlotTitle(PlotCode(2, 4)));
}

// Every plot box that the window shows after a switch carries the task's
// title: after mEPSC then I-V, and after the start-up switch to I-V.
TEST_F(MainWindowTest, EveryBoxShownAfterASwitchHasTheTaskTitle) {
  auto w = StartWindow(prompts_);
  ASSERT_EQ(cfg.CurrentTask, 2);
  const auto expectTitles = [&](const char* when) {
    int shown = 0;
    for (int box = 1; box <= 4; ++box) {
      if (w->pan_pbox[box]->isHidden()) continue;
      ++shown;
      EXPECT_EQ(w->pan_pbox[box]->title()->text().toStdString(), PlotTitle(PlotCode(1, box)))
          << when << ", box " << box;
    }
    EXPECT_GE(shown, 2) << when;
  };
  ClickTab(*w, 0);
  expectTitles("mEPSC then I-V");
  w->close();  // the settings file keeps the task
  w.reset();
  w = StartWindow(prompts_);
  ASSERT_EQ(cfg.CurrentTask, 1);
  expectTitles("start");
  QApplication::processEvents();
  ASSERT_TRUE(w->grab().toImage().save(QString(OVN_TEST_OUT) + "/main_window_switch_titles.png"));
}

TEST_F(MainWindowTest, RefusedFileLeavesNoRecordingLoaded) {
  auto w = OpenWindow(0, kIVFile);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path odd = fs::path(OVN_TEST_WORK) / "recording.xyz";
  { std::ofstream(odd) << "not a recording"; }
  prompts_.next = odd.string();
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  ASSERT_EQ(prompts_.warnings.size(), 1u);
  // Refused as a failed reader is, with why.
  EXPECT_EQ(prompts_.warnings[0],
            "Error opening recording.xyz\rno reader for .XYZ files in task 1");
  EXPECT_EQ(rec.DataLoaded, 0);
  EXPECT_EQ(w->windowTitle(), "Ovantrellium 23.9.01 * ");  // no name after the marker
  EXPECT_FALSE(w->but_saveres->isEnabled());
  EXPECT_FALSE(w->but_eventlist->isEnabled());
  // No line of the recording before stays under the refusal.
  EXPECT_EQ(w->memo_evaluation->toPlainText(), "");
}

// A text table with "nan" in row 1235 opened in the mEPSC task is not read
// with a 0 there: the TXT reader refuses it, and the open stops with a box
// that says why (fault: without a message), leaving nothing loaded.
TEST_F(MainWindowTest, ATextTableWithANaNStopsTheOpenAndSaysWhy) {
  auto w = OpenWindow(0, kIVFile);
  ASSERT_FALSE(HasFatalFailure());
  ClickTab(*w, 1);
  const fs::path table = fs::path(OVN_TEST_WORK) / "nan_row.txt";
  {
    std::ofstream out(table, std::ios::binary);
    out << "t [s]\tI [pA]\r\n";
    for (int r = 1; r <= 1300; ++r)
      out << (r - 1) * 0.0001 << "\t" << (r == 1235 ? std::string("nan") : std::to_string(r % 9))
          << "\r\n";
  }
  prompts_.warnings.clear();
  prompts_.next = table.string();
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  EXPECT_EQ(prompts_.warnings,
            std::vector<std::string>{"Error opening nan_row.txt\rdata row 1235, column 2 (the "
                                     "current) holds \"nan\", not a number"});
  EXPECT_EQ(rec.DataLoaded, 0);
  EXPECT_EQ(w->windowTitle(), "Ovantrellium 23.9.01 * ");
  EXPECT_FALSE(w->but_saveres->isEnabled());
  EXPECT_EQ(w->memo_evaluation->toPlainText(), "");
}

// A recording whose file was cut short (here after 11 of its 16 episodes)
// opens with what is there, and the first line of its evaluation says how
// much is missing.
TEST_F(MainWindowTest, ACutRecordingSaysHowMuchIsMissingInItsEvaluation) {
  const fs::path cut = fs::path(OVN_TEST_WORK) / "cut_2020_03_02_0000.abf";
  fs::copy_file(kIVFile, cut, fs::copy_options::overwrite_existing);
  fs::resize_file(cut, fs::file_size(cut) - (2 * 2 * 20000 * 5 - 10));
  auto w = OpenWindow(0, cut.string());
  ASSERT_FALSE(HasFatalFailure());
  const QStringList lines = w->memo_evaluation->toPlainText().split('\n');
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[0].toStdString(),
            "\u25A0 The file ends inside episode 12 of a declared 16: episodes 1 to 11 (220000 "
            "samples per channel) are kept and the 130 of 20000 samples per channel of episode 12 "
            "are left out; 99870 of a declared 320000 samples per channel are missing.");
  EXPECT_EQ(lines[1].toStdString(), "\u25CB Sampling frequency: 10000 Hz");
  EXPECT_EQ(w->windowTitle(), "Ovantrellium 23.9.01 * cut_2020_03_02_0000.abf");
  SaveGrab(w.get(), "main_window_cut_recording.png");
}

// fault: a recording named like markup showed its name as large red text
// in the refusal box and hid the reason. The box shows the name and the
// reason as they are, in the box's own colour; every label of the window
// and its dialogs shows plain text.
TEST_F(MainWindowTest, NameThatLooksLikeMarkupIsShownAsText) {
  const std::string name =
      "<font color=red size=6>ALL DATA WILL BE DELETED<br>...<font color=white>.abf";
  const fs::path odd = fs::path(OVN_TEST_WORK) / name;
  { std::ofstream(odd) << "not a recording"; }
  auto w = StartWindow(prompts_);
  ClickTab(*w, 0);
  prompts_.next = odd.string();
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  ASSERT_EQ(prompts_.warnings.size(), 1u);
  const std::string text = prompts_.warnings[0];
  EXPECT_EQ(text.rfind("Error opening " + name + "\r", 0), 0u) << text;

  // The box the window shows for that text.
  auto box = MakeMessageBox(w.get(), QMessageBox::Warning, text, QMessageBox::Ok);
  box->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
  auto* label = box->findChild<QLabel*>("qt_msgbox_label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text(), BoxText(text));  // the name's characters, line ends as LF
  const QImage img = box->grab().toImage();
  ASSERT_TRUE(img.save(QString(OVN_TEST_OUT) + "/markup_name_box.png"));
  int red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++red;
    }
  EXPECT_EQ(red, 0);
  box.reset();

  for (QLabel* l : w->findChildren<QLabel*>())
    EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
}

TEST_F(MainWindowTest, AnErrorInACommandIsShownAndTheWindowGoesOn) {
  auto w = StartWindow(prompts_);
  prompts_.throwOnChoose = true;
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  ASSERT_EQ(prompts_.warnings.size(), 1u);
  EXPECT_EQ(prompts_.warnings[0], "the chooser broke");
  prompts_.throwOnChoose = false;
  ClickTab(*w, 0);
  prompts_.next = kIVFile;
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  EXPECT_EQ(rec.DataLoaded, 1);
}

TEST_F(MainWindowTest, ResizeAndTaskSwitchLayTheWindowOut) {
  auto w = StartWindow(prompts_);
  ClickTab(*w, 0);
  w->zoomrect->show();
  w->SetClientSize(1600, 1000);          // zoom panel 1231 px: four plot boxes
  EXPECT_TRUE(w->zoomrect->isHidden());  // any resize hides the zoom rectangle
  QApplication::processEvents();
  ExpectLayout(*w, 1);
  EXPECT_FALSE(w->pan_pbox[4]->isHidden());
  EXPECT_EQ(w->pan_pbox[4]->geometry().right() + 1, w->pan_spike->x() - 3);

  w->m_task[5]->trigger();
  EXPECT_EQ(w->tab_settings->currentIndex(), 4);
  EXPECT_EQ(cfg.CurrentTask, 5);
  for (int t = 1; t <= 5; ++t) EXPECT_EQ(w->m_task[t]->isChecked(), t == 5) << t;
  ExpectLayout(*w, 2);
  EXPECT_EQ(w->combo_filters->count(), 1);
  EXPECT_EQ(w->combo_filters->itemText(0), "MEA OVn binary");
  w->SetClientSize(1001, 700);  // plot area under 440 px: one row
  ExpectLayout(*w, 2);
  EXPECT_TRUE(w->pan_pbox[3]->isHidden());
}

TEST_F(MainWindowTest, RecentFileReopensInItsTask) {
  auto w = StartWindow(prompts_);
  cfg.RecentFiles[1] = "1|" + kIVFile;
  w->UpdateRecentMenu();
  ASSERT_TRUE(w->m_open[1]->isVisible());
  w->m_open[1]->trigger();
  EXPECT_EQ(cfg.CurrentTask, 1);
  EXPECT_EQ(w->tab_settings->currentIndex(), 0);
  EXPECT_EQ(rec.DataLoaded, 1);
  EXPECT_EQ(cfg.RecentFiles[1], "1|" + kIVFile);  // unchanged
  EXPECT_EQ(cfg.RecentFiles[2], "");
}

TEST_F(MainWindowTest, CellPictureShownWhenTheOptionIsOn) {
  const fs::path folder = dataHome_ / "cells";
  fs::create_directories(folder);
  const fs::path recording = folder / "2020_03_02_0000.abf";
  fs::create_symlink(kIVFile, recording);
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  if (!picture.save(QString::fromStdString((folder / "2020_03_cell.jpg").string()), "JPG"))
    GTEST_SKIP() << "no JPEG writer";
  auto w = StartWindow(prompts_);
  ClickTab(*w, 0);
  w->m_showcellimage->trigger();
  ASSERT_TRUE(w->img_cell->isVisible());
  prompts_.next = recording.string();
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  EXPECT_EQ(shell.CellImagePath, (folder / "2020_03_cell.jpg").string());
  const QColor shown = w->img_cell->pixmap().toImage().pixelColor(5, 5);
  EXPECT_GT(shown.red(), 200);  // the red picture (JPEG is lossy)
  EXPECT_LT(shown.green(), 60);

  // A click on the picture hands it to the system's viewer.
  QTextBrowser viewer;  // stands in for the viewer: its source is what was handed over
  QDesktopServices::setUrlHandler("file", &viewer, "setSource");
  QTest::mouseClick(w->img_cell, Qt::LeftButton);
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_EQ(viewer.source().toLocalFile().toStdString(), (folder / "2020_03_cell.jpg").string());

  // Found by the search but no picture to hand on: the logo is shown, no path
  // is kept, and a click hands nothing to another program. A real JPEG named
  // *.jpg.desktop is one a viewer would run rather than show.
  fs::remove(folder / "2020_03_cell.jpg");
  const struct {
    const char* name;
    bool jpeg;
  } found[] = {{"2020_03_bad.jpg", false}, {"2020_03_cell.jpg.desktop", true}};
  for (const auto& f : found) {
    SCOPED_TRACE(f.name);
    if (f.jpeg)
      ASSERT_TRUE(picture.save(QString::fromStdString((folder / f.name).string()), "JPG"));
    else
      std::ofstream(folder / f.name) << "not a picture";
    QTextBrowser fresh;  // a viewer that was handed nothing yet
    QDesktopServices::setUrlHandler("file", &fresh, "setSource");
    QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
    EXPECT_EQ(shell.CellImagePath, "");
    EXPECT_EQ(w->img_cell->pixmap().toImage().pixelColor(1, 1), QColor(Qt::white));  // the logo
    QTest::mouseClick(w->img_cell, Qt::LeftButton);
    EXPECT_TRUE(fresh.source().isEmpty()) << fresh.source().toString().toStdString();
    QDesktopServices::unsetUrlHandler("file");
    fs::remove(folder / f.name);
  }
  ASSERT_TRUE(w->img_cell->grab().save(QString(OVN_TEST_OUT) + "/cell_picture_refused.png"));
}

// While the cell picture is shown it takes the place of the cell-type title,
// the three combos with their swatches and the evaluation box; the option
// off gives them back, the evaluation with its text. Whatever lies under a
// point of the panel is the one thing shown there.
TEST_F(MainWindowTest, CellPictureTakesThePlaceOfTheCellTypeCombosAndTheEvaluation) {
  auto w = StartWindow(prompts_);
  ClickTab(*w, 0);
  prompts_.next = kIVFile;
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  ASSERT_EQ(rec.DataLoaded, 1);
  const QString evaluation = w->memo_evaluation->toPlainText();
  ASSERT_FALSE(evaluation.isEmpty());
  QWidget* const covered[] = {w->lab_celltypesettings, w->combo_brainarea, w->combo_celltype,
                              w->combo_treatment,      w->lab_evaluation,  w->memo_evaluation};
  const auto under = [&](QWidget* c) {
    const QPoint centre = c->mapTo(w->pan_celltype, c->rect().center());
    QWidget* at = w->pan_celltype->childAt(centre);
    // A combo's or memo's own parts belong to it.
    while (at && at->parentWidget() != w->pan_celltype) at = at->parentWidget();
    return at;
  };
  for (bool picture : {true, false}) {
    SCOPED_TRACE(picture ? "picture on" : "picture off");
    w->m_showcellimage->trigger();
    QApplication::processEvents();
    EXPECT_EQ(w->m_showcellimage->isChecked(), picture);
    EXPECT_EQ(w->img_cell->isVisible(), picture);
    for (QWidget* c : covered) {
      EXPECT_EQ(c->isVisible(), !picture) << c->objectName().toStdString();
      EXPECT_EQ(under(c), picture ? static_cast<QWidget*>(w->img_cell) : c)
          << c->objectName().toStdString();
    }
    ASSERT_TRUE(w->pan_celltype->grab().save(
        QString(OVN_TEST_OUT) + (picture ? "/cell_picture_on.png" : "/cell_picture_off.png")));
  }
  EXPECT_EQ(w->memo_evaluation->toPlainText(), evaluation);
}

}  // namespace
}  // namespace ovn

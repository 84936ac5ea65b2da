// The filters of the Open dialog: each filter the settings file holds is
// listed with its own pattern, in order, and the dialog opens on the saved
// selection; the filters the custom-filter dialog takes come back after a
// restart as the dialog listed them. Driven by clicks and keys only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/filter_dialog.h"
#include "app/main_window.h"
#include "app/window_snapshot.h"
#include "app/window_test_support.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "shell/navigation.h"

namespace ovn {

// A filter as a failure shows it: "description" / "pattern".
void PrintTo(const FilterEntry& f, std::ostream* os) {
  *os << '"' << f.desc << "\" / \"" << f.pattern << '"';
}

namespace {

namespace fs = std::filesystem;

class OpenFiltersWindowTest : public apptest::FreshStartTest {
 protected:
  fs::path Ini() const { return dataHome_ / "Ovantrellium" / "Ovantrellium.ini"; }
  void WriteIni(const std::string& lines) {
    fs::create_directories(Ini().parent_path());
    std::ofstream(Ini(), std::ios::binary) << "** Ovantrellium 23.9.01\r\n" << lines;
  }
  // The lines of the custom-filter dialog, shown with `act` run on it
  // (the dialog is closed by `act`).
  static std::vector<std::string> InFilterDialog(Tmainform& w,
                                                 const std::function<void(Tdlg_filters&)>& act) {
    Tdlg_filters* d = w.dialogs().dlg_filters;
    std::vector<std::string> lines;
    QTimer::singleShot(0, d, [&] {
      act(*d);
      for (int k = 0; k < d->list_filters->count(); ++k)
        lines.push_back(d->list_filters->item(k)->text().toStdString());
      if (d->isVisible()) QTest::mouseClick(d->but_cancel, Qt::LeftButton);
    });
    w.m_customfilenames->trigger();
    return lines;
  }
  // cell_1.abf, cell_2.abf and other.abf, each an I-V recording.
  static fs::path CellFolder() {
    const fs::path folder = RecordingsFolder("cells-", {"18425108_abf1.abf"});
    for (const char* name : {"cell_1.abf", "cell_2.abf", "other.abf"})
      fs::copy_file(folder / "18425108_abf1.abf", folder / name);
    fs::remove(folder / "18425108_abf1.abf");
    return folder;
  }
  // Opens `file` through the Open button in the I-V task; what the folder
  // steps then hold, and where "->" goes.
  void OpenAndStep(Tmainform& w, const fs::path& file, const char* combo,
                   const std::vector<std::string>& listed, const char* next) {
    prompts_.next = file.string();
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    ASSERT_EQ(rec.DataLoaded, 1);
    EXPECT_EQ(w.combo_filters->currentText(), combo);
    EXPECT_EQ(nav.FolderFileList, listed);
    EXPECT_TRUE(w.but_filenext->isEnabled());
    EXPECT_TRUE(w.but_fileprev->isEnabled());
    QTest::mouseClick(w.but_filenext, Qt::LeftButton);
    EXPECT_EQ(open_state.DataFileName, next);
  }
  static void AddFilter(Tdlg_filters& d, const char* desc, const char* pattern) {
    d.ed_filterdesc->clear();
    d.ed_filter->clear();
    QTest::keyClicks(d.ed_filterdesc, desc);
    QTest::keyClicks(d.ed_filter, pattern);
    QTest::mouseClick(d.but_addfilter, Qt::LeftButton);
  }
};

// fault: the filters were joined into one text with "|" and split at every
// "|": a pattern holding one (the settings file's description ends at its
// first "|") listed "Both (*.abf)" and then "x (Axon )", every later filter
// took another's pattern, and the dialog opened on another filter.
TEST_F(OpenFiltersWindowTest, TheOpenDialogPairsEveryFilterOfTheSettingsFileAsWritten) {
  WriteIni(
      "Task=1\r\n"
      "Filter_01_01=Both|*.abf|x\r\n"
      "Filter_01_02=Axon | binary|*.abf\r\n"
      "Filter_01_03=All|*\r\n"
      "Filter_01_04=Text;;tables|*.txt;*.asc\r\n"
      "SelFilter_01=06\r\n");
  const std::vector<FilterEntry> expected = {
      {"Axon binary format", "*.abf"},
      {"Axon text format", "*.atf"},
      {"Both", "*.abf|x"},
      {"Axon ", " binary|*.abf"},
      {"All", "*"},
      {"Text;;tables", "*.txt;*.asc"},
  };
  {
    auto w = StartWindow(prompts_);
    ASSERT_EQ(cfg.CurrentTask, 1);
    QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
    ASSERT_EQ(prompts_.filters.size(), 1u);
    const std::vector<FilterEntry>& got = prompts_.filters[0];
    EXPECT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < std::min(got.size(), expected.size()); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(got[k].desc, expected[k].desc);
      EXPECT_EQ(got[k].pattern, expected[k].pattern);
    }
    EXPECT_EQ(prompts_.selectedFilters[0], 6);
    EXPECT_EQ(w->combo_filters->currentText(), "Text;;tables");
  }

  // The file dialog itself lists one filter per pair, and opens on the sixth.
  StartAfresh();
  QtPrompts dialogs;
  auto w = StartWindow(dialogs);
  QStringList listed;
  QString shown;
  QTimer::singleShot(0, w.get(), [&] {
    QFileDialog* d = nullptr;  // the dialog shown
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<QFileDialog*>(top); f && f->isVisible()) d = f;
    ASSERT_NE(d, nullptr);
    listed = d->nameFilters();
    shown = d->selectedNameFilter();
    d->reject();
  });
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  EXPECT_EQ(listed,
            (QStringList{"Axon binary format (*.abf)", "Axon text format (*.atf)", "Both (*.abf|x)",
                         "Axon ( binary|*.abf)", "All (*)", "Text;;tables (*.txt *.asc)"}));
  EXPECT_EQ(shown, "Text;;tables (*.txt *.asc)");
}

// fault: the dialog took "Axon | binary" with "*.abf"; the close wrote
// Filter_01_01=Axon | binary|*.abf, which the next start reads as "Axon "
// with the pattern " binary|*.abf": a filter that matches no file. A "|"
// is refused, and every filter the dialog takes ("*" too) comes back after
// a restart, with the selection.
TEST_F(OpenFiltersWindowTest, FiltersTheDialogTakesComeBackAfterARestart) {
  std::vector<std::string> before;
  {
    auto w = StartWindow(prompts_);
    ClickTab(*w, 0);
    before = InFilterDialog(*w, [](Tdlg_filters& d) {
      AddFilter(d, "Axon | binary", "*.abf");
      EXPECT_EQ(d.list_filters->count(), 2);  // refused
      AddFilter(d, "Axon binary", "*.abf|*.atf");
      EXPECT_EQ(d.list_filters->count(), 2);  // refused
      AddFilter(d, "All", "*");
      AddFilter(d, "Text tables", "*.txt");
      QTest::mouseClick(d.but_ok, Qt::LeftButton);
    });
    EXPECT_EQ(w->combo_filters->count(), 4);
    w->combo_filters->setFocus();
    QTest::keyClick(w->combo_filters, Qt::Key_End);
    EXPECT_EQ(w->combo_filters->currentText(), "Text tables");
    w->close();
  }
  EXPECT_EQ(before,
            (std::vector<std::string>{"Axon binary format | *.abf", "Axon text format | *.atf",
                                      "All | *", "Text tables | *.txt"}));

  StartAfresh();
  auto w = StartWindow(prompts_);
  ASSERT_EQ(cfg.CurrentTask, 1);
  EXPECT_EQ(InFilterDialog(*w, [](Tdlg_filters&) {}), before);
  EXPECT_EQ(w->combo_filters->currentText(), "Text tables");
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  ASSERT_EQ(prompts_.filters.size(), 1u);
  EXPECT_EQ(prompts_.filters[0], (std::vector<FilterEntry>{{"Axon binary format", "*.abf"},
                                                           {"Axon text format", "*.atf"},
                                                           {"All", "*"},
                                                           {"Text tables", "*.txt"}}));
  EXPECT_EQ(prompts_.selectedFilters[0], 4);
}

// fault: a filter without a pattern (Filter_01_01=Name| written by hand)
// was the filter of every file chosen in the Open dialog (its empty pattern
// occurs in every path): the open selected it, listed the folder with an
// empty pattern and left "<-" and "->" greyed, also when the open was
// refused (the folder of the recording before then listed no file). The
// chosen file's filter is one that lists it.
TEST_F(OpenFiltersWindowTest, AFilterWithoutAPatternLeavesTheFolderStepsWorking) {
  WriteIni(
      "Task=1\r\n"
      "Filter_01_01=Name|\r\n"
      "SelFilter_01=03\r\n");
  const fs::path folder = CellFolder();
  auto w = StartWindow(prompts_);
  ASSERT_EQ(cfg.CurrentTask, 1);
  ASSERT_EQ(w->combo_filters->count(), 3);
  OpenAndStep(*w, folder / "cell_1.abf", "Axon binary format",
              {"cell_1.abf", "cell_2.abf", "other.abf"}, "cell_2.abf");

  // A refused open: the folder before is listed, and "->" opens its first
  // file (no recording is named after the refusal).
  const fs::path elsewhere = folder / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "broken.abf", std::ios::binary) << "this is not a recording";
  prompts_.next = (elsewhere / "broken.abf").string();
  QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
  ASSERT_EQ(rec.DataLoaded, 0);
  ASSERT_EQ(prompts_.warnings.size(), 1u);
  EXPECT_EQ(w->combo_filters->currentText().toStdString(), "Axon binary format");
  EXPECT_EQ(nav.FolderFileList,
            (std::vector<std::string>{"cell_1.abf", "cell_2.abf", "other.abf"}));
  EXPECT_TRUE(w->but_filenext->isEnabled());
  QTest::mouseClick(w->but_filenext, Qt::LeftButton);
  EXPECT_EQ(open_state.DataFileName, "cell_1.abf");
}

// fault: "Change" with the pattern emptied took it: the user's filter
// "Cells" then listed no file, and the next open through the Open dialog
// selected another filter or none. "Change" with an empty text does
// nothing, as "Add new": the filter keeps its pattern and its files.
TEST_F(OpenFiltersWindowTest, ChangeWithAnEmptyPatternKeepsTheFilterAndItsFiles) {
  const fs::path folder = CellFolder();
  auto w = StartWindow(prompts_);
  ClickTab(*w, 0);
  const std::vector<std::string> lines = InFilterDialog(*w, [](Tdlg_filters& d) {
    AddFilter(d, "Cells", "*cell*");
    QListWidgetItem* cells = d.list_filters->item(2);
    ASSERT_NE(cells, nullptr);
    QTest::mouseClick(d.list_filters->viewport(), Qt::LeftButton, {},
                      d.list_filters->visualItemRect(cells).center());
    EXPECT_EQ(d.ed_filter->text(), "*cell*");
    d.ed_filter->selectAll();
    QTest::keyClick(d.ed_filter, Qt::Key_Delete);
    QTest::mouseClick(d.but_changefilter, Qt::LeftButton);
    EXPECT_EQ(d.list_filters->item(2)->text(), "Cells | *cell*");
    QTest::mouseClick(d.but_ok, Qt::LeftButton);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"Axon binary format | *.abf",
                                             "Axon text format | *.atf", "Cells | *cell*"}));
  OpenAndStep(*w, folder / "cell_1.abf", "Cells", {"cell_1.abf", "cell_2.abf"}, "cell_2.abf");
}

// fault: after an open through the Open dialog the folder was listed with
// a filter that does not take the opened file, and "<-" / "->" were greyed
// or began elsewhere: a custom filter "Cells" (*cell*) matched the folder
// cells7 of 2020_03_02_0000.abf and listed its 0 files named *cell*; a
// filter without a pattern (written by hand), which the dialog shows as
// all files, listed none when it was the selected filter of a spike-time
// file no filter names; a name typed outside the dialog's filter listed
// the one .abf file of the folder. The steps walk a list that holds the
// opened file: of the filter that takes its name, else of every file.
TEST_F(OpenFiltersWindowTest, TheFolderStepsWalkAListThatHoldsTheOpenedFile) {
  namespace fs = std::filesystem;
  const fs::path root = RecordingsFolder("steps-", {});
  const fs::path cells = root / "cells7", trains = root / "trains";
  fs::create_directories(cells);
  fs::create_directories(trains);
  for (const char* name : {"2020_03_02_0000.abf", "2020_03_02_0001.abf"})
    fs::copy_file(fs::path(OVN_DATA_DIR) / "2020_03_02_0000.abf", cells / name);
  for (const char* name : {"a.asc", "b.asc"}) {
    std::ofstream train(trains / name, std::ios::binary);
    for (int k = 1; k <= 40; ++k) train << 0.25 * k << "\r\n";
  }
  fs::copy_file(fs::path(OVN_DATA_DIR) / "2020_03_02_0000.abf", trains / "x.abf");
  const struct {
    const char* ini;
    fs::path file;
    const char* combo;
    std::vector<std::string> listed;
    const char* next;
  } cases[] = {
      {"Task=1\r\nFilter_01_01=Cells|*cell*\r\nSelFilter_01=03\r\n",
       cells / "2020_03_02_0000.abf",
       "Axon binary format",
       {"2020_03_02_0000.abf", "2020_03_02_0001.abf"},
       "2020_03_02_0001.abf"},
      {"Task=3\r\nFilter_03_01=Name|\r\nSelFilter_03=03\r\n",
       trains / "a.asc",
       "Name",
       {"a.asc", "b.asc", "x.abf"},
       "b.asc"},
      {"Task=3\r\n", trains / "a.asc", "Axon binary format", {"a.asc", "b.asc", "x.abf"}, "b.asc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    StartAfresh();
    WriteIni(c.ini);
    prompts_.warnings.clear();
    auto w = StartWindow(prompts_);
    OpenAndStep(*w, c.file, c.combo, c.listed, c.next);
    EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
    SaveGrab(w.get(), "open_filters_steps.png");
  }
}

}  // namespace
}  // namespace ovn

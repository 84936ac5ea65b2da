// The files the window writes: every write command writes its files beside
// the recording, however it was opened, and reports nothing; a write that
// fails shows its message once and leaves what held the name as it was.
// The window is driven offscreen as a person would (the file dialog
// replaced by a fake chooser).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/window_test_support.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "results/results_host.h"
#include "shell/navigation.h"
#include "shell/shell_state.h"
#include "support/abf_writer.h"
#include "support/mea_synth.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

std::string WriteVCFile(const fs::path& dir) {
  vcsynth::Protocol p;
  p.seed = 21;
  vcsynth::Cell cell;
  cell.ionic = true;
  const std::string path = (dir / "steps.ddf").string();
  std::ofstream(path, std::ios::binary) << vcsynth::MakeDDF(p, vcsynth::Make(p, cell));
  return path;
}

class WrittenFilesWindowTest : public apptest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The program is started from a folder of its own: nothing may go there.
    startFolder_ = dataHome_ / "started-here";
    fs::create_directories(startFolder_);
    fs::current_path(startFolder_);
  }
  // The last line of the evaluation box, which must lie inside the box's
  // visible part: its start, and its end too when the line (wrapped) fits.
  static std::string LastVisibleLine(Tmainform& w) {
    QApplication::processEvents();
    QPlainTextEdit* memo = w.memo_evaluation;
    const QTextBlock last = memo->document()->lastBlock();
    QTextCursor end(last);
    end.movePosition(QTextCursor::EndOfBlock);
    const QRect start = memo->cursorRect(QTextCursor(last)), stop = memo->cursorRect(end);
    const QRect view = memo->viewport()->rect();
    EXPECT_TRUE(view.contains(start))
        << "the last line starts at y " << start.y() << ", the box shows 0.." << view.height();
    if (stop.bottom() - start.top() < view.height()) {
      EXPECT_TRUE(view.contains(stop))
          << "the last line ends at y " << stop.bottom() << ", the box shows 0.." << view.height();
    }
    return last.text().toStdString();
  }
  // The file is there, and the evaluation box is as it was before the
  // write (`before`): a write reports nothing.
  static void ExpectWrittenSilently(Tmainform& w, const std::string& before, const fs::path& file) {
    EXPECT_EQ(w.memo_evaluation->toPlainText().toStdString(), before);
    EXPECT_TRUE(fs::exists(file)) << file;
  }
  static std::string Evaluation(Tmainform& w) {
    return w.memo_evaluation->toPlainText().toStdString();
  }
  // A Send into the workbook ("Excel worksheet"), which says nothing;
  // gives the workbook it made, the one .xlsx file of `dir`.
  fs::path SendToANewWorkbook(Tmainform& w, const fs::path& dir) {
    w.combo_saveres->setCurrentIndex(0);
    QTest::mouseClick(w.but_saveres, Qt::LeftButton);
    EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
    std::vector<fs::path> books;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".xlsx") books.push_back(e.path());
    EXPECT_EQ(books.size(), 1u);
    return books.empty() ? fs::path{} : books[0];
  }
  // Right-click in the middle of the zoom panel, then the item `caption`.
  static void ZoomMenuItem(Tmainform& w, const char* menu, const QString& caption) {
    QWidget* zoom = w.pan_zoom->box();
    const QPoint at(zoom->width() / 2, zoom->height() / 2);
    QTest::mousePress(zoom, Qt::RightButton, {}, at);
    QTest::mouseRelease(zoom, Qt::RightButton, {}, at);
    QApplication::processEvents();
    ClickItem(w.findChild<QMenu*>(menu), caption);
  }
  // Closes the window and starts the program again (in the same folder,
  // with the settings file it left, after `whileClosed`).
  std::unique_ptr<Tmainform> Restart(std::unique_ptr<Tmainform> w,
                                     const std::function<void()>& whileClosed = {}) {
    w->close();
    w.reset();
    if (whileClosed) whileClosed();
    InitShared();
    shell = ShellState{};
    panels = PanelsState{};
    nav = NavState{};
    SetResultsFolder({});
    return StartWindow(prompts_);
  }
  fs::path startFolder_;
};

// Each write command of each task writes its files beside the recording
// and reports nothing: the evaluation box stays as it was.
TEST_F(WrittenFilesWindowTest, EveryWriteGoesBesideTheRecordingAndReportsNothing) {
  struct Case {
    const char* name;
    int tab;
    std::function<std::string(const fs::path&)> recording;  // into the folder
    std::function<void(Tmainform&)> command;
    std::vector<std::string> files;  // after the recording's name
  };
  auto copy = [](const char* file) {
    return [file](const fs::path& dir) {
      fs::copy_file(fs::path(OVN_DATA_DIR) / file, dir / file);
      return (dir / file).string();
    };
  };
  const Case cases[] = {
      {"iv_traces",
       0,
       copy("2020_03_02_0000.abf"),
       [](Tmainform& w) { ZoomMenuItem(w, "popup_zoomiv", "Export traces"); },
       {".TRC"}},
      {"iv_spike_times",
       0,
       copy("2020_03_02_0000.abf"),
       [](Tmainform& w) { ZoomMenuItem(w, "popup_zoomiv", "Export spike times"); },
       {".ASC"}},
      {"mepsc_trace_events",
       1,
       copy("File_axon_1.abf"),
       [](Tmainform& w) { ZoomMenuItem(w, "popup_zoommepsc", "Export trace and events"); },
       {".TRC", ".EVS"}},
      {"spt_plot_data",
       2,
       [](const fs::path& dir) {
         std::ofstream out(dir / "times.asc", std::ios::binary);
         for (int k = 0; k < 60; ++k) out << 0.3 + 0.24 * k + 0.05 * (k % 3) << "\r\n";
         return (dir / "times.asc").string();
       },
       [](Tmainform& w) {
         // The SDF spectrum, in box 3 (box 2 is hidden in this layout).
         QTest::mouseClick(w.pan_pbox[3]->func(), Qt::LeftButton);
         ClickItem(w.plotBoxes->menu(PlotMenu::SpT), "Fourier-amplitude from SDF");
         QTest::mouseClick(w.pan_pbox[3]->func(), Qt::LeftButton);
         ClickItem(w.plotBoxes->menu(PlotMenu::SpT), "Export plot data");
       },
       {".PL3"}},
      {"vc_traces",
       3,
       WriteVCFile,
       [](Tmainform& w) { ZoomMenuItem(w, "popup_zoomvc", "Export traces"); },
       {".TRC"}},
      {"mea_trace_events",
       4,
       [](const fs::path& dir) { return testing::WriteRunnerPlate(dir).string(); },
       [](Tmainform& w) { ZoomMenuItem(w, "popup_zoommepsc", "Export trace and events"); },
       {".TRC", ".EVS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = RecordingsFolder(std::string("written-") + c.name + "-", {});
    const std::string recording = c.recording(dir);
    auto w = StartWindow(prompts_);
    OpenInTab(*w, c.tab, recording);
    ASSERT_FALSE(HasFatalFailure());
    const std::string before = Evaluation(*w);
    c.command(*w);
    ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
    for (const std::string& ext : c.files)
      ExpectWrittenSilently(*w, before, dir / (fs::path(recording).filename().string() + ext));
    if (std::string(c.name) == "iv_traces") SaveGrab(w.get(), "written_files_iv_export.png");
    EXPECT_TRUE(fs::is_empty(startFolder_));
  }
}

// Whitespace-separated rows of numbers after the three header lines of an
// exported table, as numpy's loadtxt reads them.
std::vector<std::vector<double>> TableRows(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::vector<std::vector<double>> rows;
  for (int k = 0; std::getline(in, line); ++k) {
    if (k < 3) continue;
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v; fields >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// "Export trace and events" of a sampled spike train writes the trace the
// zoom panel shows (time and Vm, no column of a channel the recording does
// not hold) and no event file; the trace holds every action potential.
TEST_F(WrittenFilesWindowTest, SampledSpikeTrainExportsItsTraceOnly) {
  const fs::path dir = RecordingsFolder("written-spt-trace-", {});
  // A gap-free voltage recording of one channel, 4 s at 10 kHz: -65 mV
  // with 12 action potentials of 90 mV.
  testing::SynthABF a;
  a.mode = 3;
  a.dataFormat = 1;
  a.intervalUs = 100;
  a.channels = {testing::SynthChannel{"Vm", "mV"}};
  std::vector<double> at;
  for (int k = 0; k < 12; ++k) at.push_back(0.2 + 0.3 * k + 0.01 * (k % 4));
  a.floatData.assign(40'000, -65.0f);
  testing::AddActionPotentials(a.floatData, at);
  const std::string recording = testing::SaveABF(a, (dir / "train.abf").string());
  auto w = StartWindow(prompts_);
  OpenInTab(*w, 2, recording);
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = Evaluation(*w);
  ZoomMenuItem(*w, "popup_zoommepsc", "Export trace and events");
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  ExpectWrittenSilently(*w, before, dir / "train.abf.TRC");
  EXPECT_FALSE(fs::exists(dir / "train.abf.EVS"));
  const auto trace = TableRows(dir / "train.abf.TRC");
  ASSERT_GT(trace.size(), 1000u);
  const double dt = trace[1][0] - trace[0][0];
  ASSERT_GT(dt, 0);
  for (const auto& r : trace) ASSERT_EQ(r.size(), 2u);
  // Each action potential peaks above -15 mV within 2 ms of its time.
  for (double t : at) {
    double peak = -1e9;
    for (const auto& r : trace)
      if (std::fabs(r[0] - t) < 0.002) peak = std::max(peak, r[1]);
    EXPECT_GE(peak, -15.0) << "spike at " << t;
  }
}

// Send and List into the workbook, Del, Send with Ctrl (the batch list) and
// "Detect and save MEA spike times": each writes its file and says nothing.
TEST_F(WrittenFilesWindowTest, SendListDelBatchListAndMEASpikeTimesReportNothing) {
  const fs::path dir = RecordingsFolder("written-send-", {"2020_03_02_0000.abf"});
  auto w = StartWindow(prompts_);
  OpenInTab(*w, 0, (dir / "2020_03_02_0000.abf").string());
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = Evaluation(*w);
  const fs::path book = SendToANewWorkbook(*w, dir);
  ASSERT_FALSE(HasFailure());
  ExpectWrittenSilently(*w, before, book);
  SaveGrab(w.get(), "written_files_send.png");
  QTest::mouseClick(w->but_delrow, Qt::LeftButton);
  EXPECT_EQ(Evaluation(*w), before);
  EXPECT_FALSE(w->but_delrow->isEnabled());

  w->combo_saveres->setCurrentIndex(1);  // "CSV file (commas)"
  QTest::mouseClick(w->but_saveres, Qt::LeftButton, Qt::ControlModifier);
  const fs::path list = dataHome_ / "Ovantrellium" / "Ovantrellium.flst";
  ExpectWrittenSilently(*w, before, list);
  ExpectWrittenSilently(*w, before, dir / "OVn_Params_IV.csv");
  QTest::mouseClick(w->but_eventlist, Qt::LeftButton);  // "List"
  ExpectWrittenSilently(*w, before, dir / "2020_03_02_0000.abf_TrList.csv");
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();

  // The spike times of every MEA electrode go to the program's data folder.
  const fs::path plate = testing::WriteRunnerPlate(dir);
  OpenInTab(*w, 4, plate.string());
  ASSERT_FALSE(HasFatalFailure());
  w->m_savesptdata->trigger();
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  EXPECT_TRUE(fs::exists(dataHome_ / "Ovantrellium" / (plate.stem().string() + ".ovnd")));
  EXPECT_EQ(Evaluation(*w).find("written"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(startFolder_));
}

// An export that cannot be written shows its two lines and nothing else; a
// missing batch list names where it was looked for.
TEST_F(WrittenFilesWindowTest, AFailedExportShowsItsMessageOnly) {
  const fs::path dir = RecordingsFolder("written-failure-", {"2020_03_02_0000.abf"});
  fs::create_directories(dir / "2020_03_02_0000.abf.TRC");  // a folder where the file goes
  auto w = StartWindow(prompts_);
  w->m_runbatch->trigger();
  ASSERT_EQ(prompts_.warnings.size(), 1u);
  EXPECT_EQ(prompts_.warnings[0], "Ovantrellium.flst not found.");
  prompts_.warnings.clear();
  OpenInTab(*w, 0, (dir / "2020_03_02_0000.abf").string());
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = Evaluation(*w);
  ZoomMenuItem(*w, "popup_zoomiv", "Export traces");
  EXPECT_EQ(prompts_.warnings,
            std::vector<std::string>{"Error attempting trace export.\nIs the output folder "
                                     "read-only?"});
  EXPECT_EQ(Evaluation(*w), before);
  EXPECT_TRUE(fs::is_directory(dir / "2020_03_02_0000.abf.TRC"));
}

// A Send or List that cannot write shows its reason once in a box and adds
// nothing to the evaluation box; the table's earlier rows stay as they
// were. A Del whose workbook cannot be saved says so once.
TEST_F(WrittenFilesWindowTest, SendOrListThatCannotWriteShowsItsMessageOnce) {
  const fs::path dir = RecordingsFolder("written-refused-", {"2020_03_02_0000.abf"});
  const std::string name = "2020_03_02_0000.abf";
  auto readOnly = [](const fs::path& file) {
    std::ofstream(file, std::ios::binary) << "earlier rows\r\n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  };
  const struct {
    const char* name;
    int saveRes;  // combo_saveres: 1 CSV, 2 TXT
    bool list;
    fs::path file;
    bool folder;  // a folder of the file's name, else a read-only file
  } cases[] = {
      {"send into a folder", 1, false, dir / "OVn_Params_IV.csv", true},
      {"list into a folder", 1, true, dir / (name + "_TrList.csv"), true},
      {"send into a read-only table", 2, false, dir / "OVn_Params_IV.txt", false},
      {"list into a read-only list", 2, true, dir / (name + "_TrList.txt"), false},
  };
  auto w = StartWindow(prompts_);
  OpenInTab(*w, 0, (dir / name).string());
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = Evaluation(*w);
  const fs::path book = SendToANewWorkbook(*w, dir);
  ASSERT_FALSE(HasFailure());
  // Del with the workbook made read-only.
  fs::permissions(book, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(w->but_delrow->isEnabled());
  QTest::mouseClick(w->but_delrow, Qt::LeftButton);
  ASSERT_EQ(prompts_.warnings.size(), 1u);
  EXPECT_EQ(prompts_.warnings[0], "The result workbook could not be saved: cannot write " +
                                      book.string() + ": " + book.filename().string() +
                                      " is read-only");
  EXPECT_EQ(Evaluation(*w), before);
  prompts_.warnings.clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.folder)
      fs::create_directories(c.file);
    else
      readOnly(c.file);
    w->combo_saveres->setCurrentIndex(c.saveRes);
    QTest::mouseClick(c.list ? w->but_eventlist : w->but_saveres, Qt::LeftButton);
    ASSERT_EQ(prompts_.warnings.size(), 1u);
    const std::string m = prompts_.warnings[0];
    prompts_.warnings.clear();
    EXPECT_EQ(m.rfind("Cannot write " + c.file.string() + ": ", 0), 0u) << m;
    if (!c.folder) {
      EXPECT_NE(m.find(c.file.filename().string() + " is read-only"), std::string::npos) << m;
    }
    EXPECT_EQ(Evaluation(*w), before);
    if (c.folder) {
      EXPECT_TRUE(fs::is_directory(c.file));
    } else {
      EXPECT_EQ(ReadAll(c.file), "earlier rows\r\n");
    }
    if (std::string(c.name) == "send into a folder") SaveGrab(w.get(), "written_files_refused.png");
  }
  EXPECT_TRUE(fs::is_empty(startFolder_));
}

// fault: a write over a symbolic link or a FIFO replaced it by a file (and
// wrote through the link). Each write the I-V task offers, done once and
// then again with a link or a FIFO in the file's place: the write is
// refused with its message (an existing batch list silently), and the link
// and the file it points at stay as they were.
TEST_F(WrittenFilesWindowTest, AWriteOverALinkOrAFifoLeavesItAsItWas) {
  const fs::path dir = RecordingsFolder("written-link-", {"2020_03_02_0000.abf"});
  const std::string name = "2020_03_02_0000.abf";
  const fs::path kept = dir / "kept.txt";
  std::ofstream(kept, std::ios::binary) << "the link's target\r\n";
  auto send = [](Tmainform& w) { QTest::mouseClick(w.but_saveres, Qt::LeftButton); };
  auto book = [dir] {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".xlsx") return e.path();
    return fs::path();
  };
  const std::string exportFailed =
      "Error attempting trace export.\nIs the output folder read-only?";
  const struct {
    const char* name;
    int saveRes;  // combo_saveres: 0 workbook, 1 CSV, 2 TXT
    std::function<void(Tmainform&)> command;
    std::function<fs::path()> file;
    std::string start;  // the message's start; empty: no message
  } cases[] = {
      {"trace export", 1, [](Tmainform& w) { ZoomMenuItem(w, "popup_zoomiv", "Export traces"); },
       [&] { return dir / (name + ".TRC"); }, exportFailed},
      {"spike-time export", 1,
       [](Tmainform& w) { ZoomMenuItem(w, "popup_zoomiv", "Export spike times"); },
       [&] { return dir / (name + ".ASC"); }, exportFailed},
      {"CSV table", 1, send, [&] { return dir / "OVn_Params_IV.csv"; },
       "Cannot write " + (dir / "OVn_Params_IV.csv").string() + ": "},
      {"TXT table", 2, send, [&] { return dir / "OVn_Params_IV.txt"; },
       "Cannot write " + (dir / "OVn_Params_IV.txt").string() + ": "},
      {"CSV list", 1, [](Tmainform& w) { QTest::mouseClick(w.but_eventlist, Qt::LeftButton); },
       [&] { return dir / (name + "_TrList.csv"); },
       "Cannot write " + (dir / (name + "_TrList.csv")).string() + ": "},
      {"workbook", 0, send, book, "The result workbook could not be saved: "},
      // Send with Ctrl: an existing batch list that cannot be written is
      // left as it was without a message; the table is written.
      {"batch list", 1,
       [](Tmainform& w) { QTest::mouseClick(w.but_saveres, Qt::LeftButton, Qt::ControlModifier); },
       [&] { return dataHome_ / "Ovantrellium" / "Ovantrellium.flst"; }, ""},
  };
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    fs::file_type type;
  } holders[] = {
      {"link", [&](const fs::path& p) { fs::create_symlink(kept, p); }, fs::file_type::symlink},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       fs::file_type::fifo},
  };
  auto w = StartWindow(prompts_);
  OpenInTab(*w, 0, (dir / name).string());
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = Evaluation(*w);
  for (const auto& h : holders)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " into a " + h.name);
      w->combo_saveres->setCurrentIndex(c.saveRes);
      c.command(*w);  // written first
      ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
      const fs::path file = c.file();
      ASSERT_TRUE(fs::is_regular_file(file)) << file;
      // Then the name is taken.
      fs::remove(file);
      h.make(file);
      c.command(*w);
      if (c.start.empty()) {
        EXPECT_TRUE(prompts_.warnings.empty());
      } else {
        ASSERT_EQ(prompts_.warnings.size(), 1u);
        EXPECT_EQ(prompts_.warnings[0].rfind(c.start, 0), 0u) << prompts_.warnings[0];
      }
      prompts_.warnings.clear();
      EXPECT_EQ(Evaluation(*w), before);
      EXPECT_EQ(fs::symlink_status(file).type(), h.type);
      EXPECT_EQ(ReadAll(kept), "the link's target\r\n");
      if (std::string(c.name) == "trace export" && h.type == fs::file_type::symlink)
        SaveGrab(w.get(), "written_files_link_refused.png");
      fs::remove(file);
    }
}

// fault: a settings file judged damaged was kept as a copy but never
// rewritten, so its warning came back at every start and nothing the user
// changed was saved again. Now a file that ends early is read as it is,
// without a warning (a value that cannot be used is passed over without a
// word), and the close writes the values in force.
TEST_F(WrittenFilesWindowTest, SettingsFileEndingEarlyIsReadAndWrittenAnewAtTheClose) {
  const fs::path ini = dataHome_ / "Ovantrellium" / "Ovantrellium.ini";
  auto w = StartWindow(prompts_);
  std::string bytes;
  w = Restart(std::move(w), [&] {
    // The file the close wrote, with a value no edit holds, ending inside
    // its last line.
    bytes = ReadAll(ini);
    ASSERT_NE(bytes.find("\r\nSDFDt=20.0\r\n"), std::string::npos);
    bytes.replace(bytes.find("SDFDt=20.0"), 10, "SDFDt=-5");
    bytes.resize(bytes.find("\r\nSoftTh=") + 6);
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << bytes;
  });
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  EXPECT_FALSE(fs::exists(dataHome_ / "Ovantrellium" / "Ovantrellium.ini.damaged"));
  w->combo_saveres->setCurrentIndex(2);  // "TXT file", a change the close keeps
  w = Restart(std::move(w));
  EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  EXPECT_EQ(w->combo_saveres->currentIndex(), 2);
  // The value no edit holds is taken as read and kept.
  EXPECT_NE(ReadAll(ini).find("\r\nSDFDt=-5.0\r\n"), std::string::npos);
  EXPECT_TRUE(ReadAll(ini).ends_with("\r\nSoftTh=True\r\n"));
}

// The same recording opened through the dialog, the recent-file list, a
// batch run and a folder step, each after a fresh start from another
// folder, sends its rows, workbook and lists beside itself.
TEST_F(WrittenFilesWindowTest, ResultsGoBesideTheRecordingHoweverItWasOpened) {
  const fs::path dir = RecordingsFolder("written-opens-", {"18425108.abf", "2020_03_02_0000.abf"});
  const std::string rec1 = (dir / "2020_03_02_0000.abf").string();
  const fs::path table = dir / "OVn_Params_IV.csv";
  auto rows = [&] { return Count(ReadAll(table), "2020_03_02_0000.abf"); };
  auto w = StartWindow(prompts_);
  w->combo_saveres->setCurrentIndex(1);  // "CSV file (commas)"

  // The dialog; Send with Ctrl also lists the recording for the batch run.
  OpenInTab(*w, 0, rec1);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(fs::equivalent(fs::current_path(), startFolder_));
  QTest::mouseClick(w->but_saveres, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(rows(), 1);

  // The recent-file list, after a fresh start: the workbook goes there too.
  w = Restart(std::move(w));
  w->combo_saveres->setCurrentIndex(0);  // "Excel worksheet"
  ASSERT_TRUE(w->m_open[1]->isVisible());
  w->m_open[1]->trigger();
  ASSERT_EQ(rec.DataLoaded, 1);
  QTest::mouseClick(w->but_saveres, Qt::LeftButton);
  std::vector<fs::path> books;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".xlsx") books.push_back(e.path());
  ASSERT_EQ(books.size(), 1u);
  QTest::mouseClick(w->but_eventlist, Qt::LeftButton);  // into the workbook
  ASSERT_EQ(std::count_if(fs::directory_iterator(dir), fs::directory_iterator{},
                          [](const auto& e) { return e.path().extension() == ".xlsx"; }),
            1);

  // A batch run, after a fresh start.
  w = Restart(std::move(w));
  w->combo_saveres->setCurrentIndex(1);
  w->m_runbatch->trigger();
  EXPECT_EQ(rows(), 2);
  EXPECT_TRUE(fs::exists(table));

  // A folder step, after a fresh start: Open the other file, "->" back.
  w = Restart(std::move(w));
  w->combo_saveres->setCurrentIndex(1);
  OpenInTab(*w, 0, (dir / "18425108.abf").string());
  ASSERT_FALSE(HasFatalFailure());
  QTest::mouseClick(w->but_filenext, Qt::LeftButton);
  ASSERT_EQ(shell.DataFilePath, rec1);
  QTest::mouseClick(w->but_saveres, Qt::LeftButton);
  EXPECT_EQ(rows(), 3);
  QTest::mouseClick(w->but_eventlist, Qt::LeftButton);
  EXPECT_TRUE(fs::exists(dir / "2020_03_02_0000.abf_TrList.csv"));
  ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
  SaveGrab(w.get(), "written_files_folder_step.png");
  // Nothing went to the folder the program was started from.
  EXPECT_TRUE(fs::is_empty(startFolder_));
}

}  // namespace
}  // namespace ovn

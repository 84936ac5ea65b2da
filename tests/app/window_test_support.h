// What every test of the real main window shares: one QApplication for the
// test program (offscreen unless a platform is set), a program data folder of
// its own for each test, fresh shared state, and prompts that the test
// answers instead of a person.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/mea/mea_detect.h"
#include "analysis/mua/mua_spectra.h"
#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "app/prompts.h"
#include "drawing/areas.h"
#include "drawing/canvas.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "panels/panel_state.h"
#include "panels/spike_spt.h"
#include "plots/plot_box.h"
#include "plots/plot_menus.h"
#include "plots/plot_state.h"
#include "results/results_host.h"
#include "results/workbook.h"
#include "shell/shell_state.h"
#include "support/probe_run.h"
#include "support/test_work.h"
#include "support/vc_synth.h"

namespace ovn::apptest {

// The open dialog "chooses" `next` (nothing when empty); warnings are
// recorded, and so are questions when `questionsAreWarnings`; every
// question is answered OK.
class ScriptedPrompts : public WindowPrompts {
 public:
  std::optional<std::string> ChooseFile(QWidget*, const std::string&,
                                        const std::vector<FilterEntry>& filter,
                                        int selected) override {
    filters.push_back(filter);
    selectedFilters.push_back(selected);
    if (throwOnChoose) throw std::runtime_error("the chooser broke");
    return next;
  }
  void Warn(QWidget*, const std::string& text) override { warnings.push_back(text); }
  void Inform(QWidget*, const std::string& text) override { informations.push_back(text); }
  bool AskOkCancel(QWidget*, const std::string& text) override {
    if (questionsAreWarnings) warnings.push_back(text);
    return true;
  }
  std::optional<std::string> next;
  bool throwOnChoose = false;
  bool questionsAreWarnings = false;
  std::vector<std::string> warnings, informations;
  std::vector<std::vector<FilterEntry>> filters;  // the open dialog's filters, each time
  std::vector<int> selectedFilters;               // and the filter it opened on
};

// The buttons of the window that carry a hint, with its text, in automatic
// mode (by object name).
inline const std::map<std::string, std::string> kButtonHints = {
    {"but_eventback", "Previous event / Ctr-Scroll"},
    {"but_eventfwd", "Next event / Ctr-Scroll"},
    {"but_fileprev", "Open the previous file"},
    {"but_filenext", "Open the next file"},
    {"but_saveres", "Output calculated parameters"},
    {"but_delrow", "Delete last entry in Excel worksheet"},
    {"but_eventlist", "Save event times and parameters"},
    {"but_autocorr", "Automatic analysis mode"},
    {"but_correset", "Discard manual corrections"},
};

// The header cells and the data rows of a CSV parameter table: the names
// line begins with "Filename", the units line follows it, the rows come
// after.
inline std::vector<std::vector<std::string>> CsvRows(const std::filesystem::path& table,
                                                     std::vector<std::string>* header = nullptr) {
  std::ifstream in(table, std::ios::binary);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  int after = -1;  // lines since the names line
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::stringstream cellsOf(line);
    for (std::string c; std::getline(cellsOf, c, ',');) {
      while (!c.empty() && c.front() == ' ') c.erase(c.begin());
      cells.push_back(c);
    }
    if (after < 0 && line.rfind("Filename,", 0) == 0) {
      after = 0;
      if (header) *header = cells;
    } else if (after >= 0 && ++after > 1 && !line.empty()) {
      rows.push_back(cells);
    }
  }
  return rows;
}

inline void EnsureApplication() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the process ends
  }
}

// One notch of the mouse wheel over the middle of `target` (up when
// delta > 0), as the platform delivers it: to the top-level window at that
// point, which hands it to the widget there.
inline void WheelNotch(QWidget* target, int delta) {
  QWidget* top = target->window();
  const QPointF at = target->mapTo(top, QPointF(target->width() / 2.0, target->height() / 2.0));
  QWheelEvent wheel(at, top->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(top->windowHandle(), &wheel);
}

class WindowTest : public ::testing::Test {
 protected:
  // The recordings most window tests open.
  static inline const std::string kIVFile = std::string(OVN_DATA_DIR) + "/2020_03_02_0000.abf";
  static inline const std::string kMepscFile = std::string(OVN_DATA_DIR) + "/File_axon_1.abf";

  static void SetUpTestSuite() { EnsureApplication(); }
  // Each test gets the program data folder app-data-home-<test> in the
  // run's own work folder (support/test_work.h; removed first), the start
  // values of the shared tables and settings and a fresh shell, panel, MEA
  // and workbook state, as a program start has; the current directory comes
  // back at the end.
  void SetUp() override {
    cwd_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dataHome_ =
        std::filesystem::path(OVN_TEST_WORK) / (std::string("app-data-home-") + info->name());
    std::filesystem::remove_all(dataHome_);
    std::filesystem::remove_all(CopiesFolder());
    SetResultsFolder({});
    setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
    InitShared();
    shell = ShellState{};
    panels = PanelsState{};
    ResetMEAStore();
    excel = ExcelSessionState{};
  }
  void TearDown() override { std::filesystem::current_path(cwd_); }

  // The main window, shown at `width` x `height` (its start size unless
  // told).
  static std::unique_ptr<Tmainform> StartWindow(WindowPrompts& prompts,
                                                int width = Tmainform::kClientWidth,
                                                int height = Tmainform::kClientHeight) {
    auto w = std::make_unique<Tmainform>(&prompts);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->SetClientSize(width, height);
    return w;
  }
  // A recording of the test data folder, by its file name or full path, as
  // a copy in the test's own folder recordings-<test> of the work folder: the
  // program writes its results beside the recording, never into the data
  // folder. Another path stays as it is.
  static std::string Recording(const std::string& file) {
    namespace fs = std::filesystem;
    const fs::path data(OVN_DATA_DIR);
    const fs::path source = file.find('/') == std::string::npos ? data / file : fs::path(file);
    if (source.parent_path().lexically_normal() != data.lexically_normal()) return file;
    const fs::path copy = CopiesFolder() / source.filename();
    fs::create_directories(CopiesFolder());
    fs::copy_file(source, copy, fs::copy_options::skip_existing);
    return copy.string();
  }
  // Where Recording puts its copies.
  static std::filesystem::path CopiesFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::path(OVN_TEST_WORK) / (std::string("recordings-") + info->name());
  }
  // <prefix><test name> in the work folder (or `keep` when set), emptied, with
  // copies of `recordings` of the test data folder.
  static std::filesystem::path RecordingsFolder(const std::string& prefix,
                                                std::initializer_list<const char*> recordings,
                                                const char* keep = nullptr) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder =
        keep && *keep ? std::filesystem::path(keep)
                      : std::filesystem::path(OVN_TEST_WORK) / (prefix + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* f : recordings)
      std::filesystem::copy_file(std::filesystem::path(OVN_DATA_DIR) / f, folder / f);
    return folder;
  }
  // The whole content of a file the program wrote.
  static std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // How often `what` occurs in `text`.
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
    return n;
  }
  // Clicks the settings tab `index` of `w`.
  static void ClickTab(Tmainform& w, int index) {
    QTabBar* bar = w.tab_settings->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    ASSERT_EQ(w.tab_settings->currentIndex(), index);
  }
  // Clicks the settings tab `tab` of `w` and opens `file` (a recording of
  // the test data folder or a path) through the Open button, which the
  // scripted prompts answer; the recording must load.
  void OpenInTab(Tmainform& w, int tab, const std::string& file) {
    ClickTab(w, tab);
    ASSERT_EQ(cfg.CurrentTask, tab + 1);
    prompts_.next = Recording(file);
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings.front();
    ASSERT_EQ(rec.DataLoaded, 1);
    QApplication::processEvents();
  }
  // Opens `file` (a path as it is) in the task in view through the Open
  // button, which the scripted prompts answer; it must load. Its work is done
  // when this returns.
  void OpenInTask(Tmainform& w, const std::filesystem::path& file) {
    prompts_.next = file.string();
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    ASSERT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0];
    ASSERT_EQ(rec.DataLoaded, 1) << file;
    WaitForWorkers();
    QApplication::processEvents();
  }
  // A window of `width` x `height` with `file` opened in the settings tab
  // `tab`.
  std::unique_ptr<Tmainform> OpenWindow(int tab, const std::string& file,
                                        int width = Tmainform::kClientWidth,
                                        int height = Tmainform::kClientHeight) {
    auto w = StartWindow(prompts_, width, height);
    OpenInTab(*w, tab, file);
    return w;
  }
  // One pointer move to `at` over `box` with the left button held.
  static void MoveHeld(QWidget* box, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, box->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(box, &move);
  }
  // A left-button drag over `box`: press at `a`, one move to `b`, release.
  static void DragOver(QWidget* box, QPoint a, QPoint b) {
    QTest::mousePress(box, Qt::LeftButton, {}, a);
    MoveHeld(box, QPointF(b));
    QTest::mouseRelease(box, Qt::LeftButton, {}, b);
  }
  // Hovers the point of plot box 1 at x value `x` (halfway up), then
  // clicks it: the zoom panel keeps that step.
  static void LockStep(Tmainform& w, double x) {
    const PanelCoords& p1 = Panel(1);
    const QPoint at(static_cast<int>(XPx(p1, x)),
                    static_cast<int>(p1.TopMargin + p1.PlotHeight / 2));
    QTest::mouseMove(w.pan_pbox[1]->box(), at + QPoint(0, 4));
    QApplication::processEvents();
    QTest::mouseMove(w.pan_pbox[1]->box(), at);
    QApplication::processEvents();
    QTest::mouseClick(w.pan_pbox[1]->box(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
  // A right click in the middle of the plot area of `panel`: the zoom panel,
  // or the full-trace panel (kFullPanel), where the I-V task keeps its
  // cursors.
  static void RightClickPlot(Tmainform& w, int panel) {
    QWidget* box = panel == kFullPanel ? w.pan_full->box() : w.pan_zoom->box();
    const PanelCoords& p = Panel(panel);
    const QPoint at(static_cast<int>(p.LeftMargin + p.PlotWidth / 2),
                    static_cast<int>(p.TopMargin + p.PlotHeight / 2));
    QTest::mousePress(box, Qt::RightButton, {}, at);
    QTest::mouseRelease(box, Qt::RightButton, {}, at);
    QApplication::processEvents();
  }
  // Press at `from`, two moves, release at `to` in the zoom panel.
  static void DragInZoom(Tmainform& w, QPoint from, QPoint to) {
    QWidget* zoom = w.pan_zoom->box();
    QTest::mousePress(zoom, Qt::LeftButton, {}, from);
    MoveHeld(zoom, QPointF(from.x(), (from.y() + to.y()) / 2.0));
    MoveHeld(zoom, QPointF(to));
    QTest::mouseRelease(zoom, Qt::LeftButton, {}, to);
    QApplication::processEvents();
  }
  // Clicks the item captioned `text` of a shown menu; the work it starts
  // is done when this returns.
  static void ClickItem(QMenu* menu, const QString& text) {
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible()) << text.toStdString();
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == text) item = a;
    ASSERT_NE(item, nullptr) << text.toStdString();
    ASSERT_TRUE(item->isEnabled()) << text.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    WaitForWorkers();
    QApplication::processEvents();
  }
  // Clicks the check box `name` of `w` on its box.
  static void Tick(Tmainform& w, const char* name) {
    auto* box = w.findChild<QCheckBox*>(name);
    ASSERT_NE(box, nullptr) << name;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    WaitForWorkers();
    QApplication::processEvents();
  }
  // Saves what `w` shows, after pending paints, as build/test-out/`name`.
  static void SaveGrab(QWidget* w, const char* name) {
    QApplication::processEvents();
    ASSERT_TRUE(w->grab().toImage().save(QString(OVN_TEST_OUT) + "/" + name));
  }
  // Bluish pixels (a dotted cursor line, which may fall between two pixel
  // columns) in the columns cx - 1 to cx + 1 between the rows top and bottom.
  static int CursorPixels(const QImage& img, int cx, int top, float bottom) {
    int blue = 0;
    for (int x = cx - 1; x <= cx + 1; ++x)
      for (int y = top; y < bottom; ++y) {
        const QColor c = img.pixelColor(x, y);
        if (c.blue() - c.red() > 60 && c.blue() - c.green() > 60) ++blue;
      }
    return blue;
  }
  // The well of the open plate with the most spikes on its electrodes'
  // first sub-channel, from well `first` on, and that count.
  static std::pair<int, int64_t> BusiestWell(int first = 0) {
    int best = first;
    int64_t most = -1;
    for (int well = first; well < rec.PlateWells; ++well) {
      int64_t n = 0;
      for (int e = 0; e < MEAElectrodesPerWell(rec.PlateWells); ++e)
        n += *MEASpikeCountRef(rec.PlateWells, well, e, 0);
      if (n > most) {
        most = n;
        best = well;
      }
    }
    return {best, most};
  }
  // Clicks the middle of `well` on the plate map of the spike panel.
  static void ClickWell(Tmainform& w, int well) {
    QWidget* map = w.pan_spike->box();
    const PlateGeometry g = PlateMapGeometry(PlateMapLayout(), map->width(), map->height());
    const int columns = rec.PlateWells == 48 ? 8 : rec.PlateWells == 24 ? 6 : 12;
    QTest::mouseClick(map, Qt::LeftButton, {},
                      QPoint(static_cast<int>(g.left + (well % columns + 0.5f) * g.side),
                             static_cast<int>(g.top + (well / columns + 0.5f) * g.side)));
  }
  // A click and a double click on the grid cell of electrode `e` in box 1
  // (cells count from the bottom left, row by row); the work it starts is
  // done when this returns.
  static void DoubleClickGridCell(Tmainform& w, int e) {
    QWidget* box1 = w.pan_pbox[1]->box();
    const PanelCoords& p = Panel(1);
    const GridLayout g = GridLayoutOf(p.GridKind);
    ASSERT_GT(g.columns, 0);
    const QPoint cell(
        static_cast<int>(p.LeftMargin + (e % g.columns + 0.5) * p.PlotWidth / g.columns),
        static_cast<int>(p.TopMargin + p.PlotHeight -
                         (e / g.columns + 0.5) * p.PlotHeight / g.rows));
    QTest::mouseClick(box1, Qt::LeftButton, {}, cell);
    QTest::mouseDClick(box1, Qt::LeftButton, {}, cell);
    WaitForWorkers();
    WaitForWorkers();
    QApplication::processEvents();
  }
  // "Func" of plot box `box`, then the item of `code` in the spike-train
  // menu (null when the menu has none).
  static QAction* SpTMenuItem(Tmainform& w, int box, int code) {
    QTest::mouseClick(w.pan_pbox[box]->func(), Qt::LeftButton);
    QMenu* menu = w.plotBoxes->menu(PlotMenu::SpT);
    menu->hide();
    QAction* item = nullptr;
    for (const PlotMenuItem& k : PlotMenuItems(PlotMenu::SpT))
      if (k.kind == PlotItemKind::Code && k.code == code)
        item = menu->findChild<QAction*>(QString::fromUtf8(k.name.data(), k.name.size()));
    return item;
  }
  // Types `text` into the line edit `e` (all of it replaced) and commits it
  // with Enter; the work it starts is done when this returns.
  static void Type(QLineEdit* e, const QString& text) {
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
    WaitForWorkers();
    QApplication::processEvents();
  }
  // The same into the settings edit named `edit`.
  static void Type(Tmainform& w, const char* edit, const char* text) {
    auto* e = w.findChild<QLineEdit*>(edit);
    ASSERT_NE(e, nullptr) << edit;
    Type(e, QString::fromUtf8(text));
  }
  // "Results saved into:" by the keyboard: 0 workbook, 1 CSV, 2 TXT.
  static void ChooseOutput(Tmainform& w, int kind) {
    QComboBox* combo = w.combo_saveres;
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int k = 0; k < kind; ++k) QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentIndex(), kind);
  }
  // Clicks the send button; the results are written when this returns.
  static void Send(Tmainform& w) {
    QTest::mouseClick(w.but_saveres, Qt::LeftButton);
    WaitForWorkers();
    QApplication::processEvents();
  }
  // The pixel under (x, y), and whether it is within `tolerance` of a colour.
  static QColor At(const QImage& img, float x, float y) {
    return img.pixelColor(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  }
  static bool Near(const QColor& c, Argb argb, int tolerance) {
    const QColor e = QColor::fromRgba(argb);
    return std::abs(c.red() - e.red()) <= tolerance &&
           std::abs(c.green() - e.green()) <= tolerance &&
           std::abs(c.blue() - e.blue()) <= tolerance;
  }

  std::filesystem::path cwd_, dataHome_;
  ScriptedPrompts prompts_;
};

// Window tests on a shown, active window `w_` of their own; its workers
// are done before it closes.
class ActiveWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    w_ = StartWindow(prompts_);
    w_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.get()));
  }
  void TearDown() override {
    WaitForWorkers();
    w_.reset();
    WindowTest::TearDown();
  }
  static void Turn(QWidget* target, int delta) { WheelNotch(target, delta); }

  std::unique_ptr<Tmainform> w_;
};

// Window tests in which a question the window asks counts as a warning.
class StrictWindowTest : public WindowTest {
 protected:
  StrictWindowTest() { prompts_.questionsAreWarnings = true; }
};

// Window tests of the plot boxes: a fresh plot state, and the workers done
// before the next test.
class PlotWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    plots = PlotsState{};
  }
  void TearDown() override {
    WaitForWorkers();
    WindowTest::TearDown();
  }
  // "Func" of each visible box 1..4 whose entry in `codes` is not 0, then
  // the item of that code in the spike-train menu; then the spectrum
  // workers finish and the paints run.
  static void ShowSpTCodes(Tmainform& w, const int (&codes)[5]) {
    for (int box = 1; box <= 4; ++box) {
      if (!codes[box] || w.pan_pbox[box]->isHidden()) continue;
      QAction* item = SpTMenuItem(w, box, codes[box]);
      ASSERT_NE(item, nullptr) << codes[box];
      item->trigger();
      EXPECT_EQ(CurrentPlotCode(box), codes[box]);
    }
    WaitForWorkers();
    QApplication::processEvents();
  }
};

// An independent reference for what a window shows.
using testing::ProbeThroughPython;

// A synthetic voltage-clamp recording written as DDF to `path`: ten steps
// of an ionic cell with their leak pulses of -40 mV (seed 21).
inline std::string WriteVCStepsFile(const std::filesystem::path& path) {
  return vcsynth::WriteIonicStepsDDF(path);
}

// "Acquisition settings..." chosen from its menu item: `inDialog` runs while
// the dialog is shown and closes it (OK or Cancel); then the work the
// window started ends. Returns whether the dialog was shown.
inline bool UseAcquisitionSettings(Tmainform& w,
                                   const std::function<void(Tchsettingsform&)>& inDialog) {
  Tchsettingsform* acq = w.dialogs().chsettingsform;
  bool shown = false;
  QTimer::singleShot(0, acq, [&] {
    shown = acq->isVisible();
    inDialog(*acq);
  });
  w.m_chsettings->trigger();
  WaitForWorkers();
  QApplication::processEvents();
  return shown;
}

}  // namespace ovn::apptest

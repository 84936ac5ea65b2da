// What one recording, task or animation leaves in the plot boxes and labels
// for the next, in the real main window offscreen, acting only as the user:
// the plate-view menus and the multi-unit view follow the recording in
// view, the timing labels follow its calculations, a spike density cut at
// its bin limit is drawn at its true times, an animation gives every status
// line back, and MEA boxes mark ranges of interest. Grabs:
// build/test-out/carry_over_*.png.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/mua/mua_spectra.h"
#include "app/main_window.h"
#include "app/panel_frame.h"
#include "app/plot_boxes.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "plots/plot_box.h"
#include "plots/plot_menus.h"
#include "support/anim_stand_in.h"
#include "support/mea_synth.h"
#include "support/spike_train_synth.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPlate = "plate1_DIV3_spike_list.csv";
constexpr const char* kEpisodic = "File_axon_3.abf";  // refused by the spike-train task

class CarryOverWindowTest : public apptest::PlotWindowTest {
 protected:
  std::unique_ptr<Tmainform> Start() { return StartWindow(prompts_, 1600, 900); }
  // This test's folder in the run's work folder.
  static fs::path Folder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(OVN_TEST_WORK) / (std::string("carry_over_") + info->name());
    fs::create_directories(dir);
    return dir;
  }
  // A spike-time file (one time a line).
  static std::string WriteTimes(const std::vector<float>& times, const char* name) {
    const fs::path file = Folder() / name;
    std::ofstream out(file, std::ios::binary);
    for (float t : times) out << t << "\r\n";
    return file.string();
  }
  // The Open button with a file the task refuses: one warning, nothing loaded.
  void OpenRefused(Tmainform& w, const std::string& file) {
    prompts_.next = Recording(file);
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    ASSERT_EQ(prompts_.warnings.size(), 1u);
    prompts_.warnings.clear();
    ASSERT_EQ(rec.DataLoaded, 0);
  }
  // "Func" of each box, then the menu item of the code it shall show.
  static void Show(Tmainform& w, const int (&codes)[5]) {
    for (int box = 1; box <= 4; ++box) ASSERT_TRUE(!codes[box] || !w.pan_pbox[box]->isHidden());
    ShowSpTCodes(w, codes);
  }
  // Types `ms` into "SDF sampling res. [ms]" of the spike-train page and
  // presses Enter.
  static void TypeSDFResolution(Tmainform& w, const char* ms) {
    auto* e = w.findChild<QLineEdit*>("ed_sptsdfdt");
    ASSERT_NE(e, nullptr);
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, ms);
    QTest::keyClick(e, Qt::Key_Return);
    WaitForWorkers();
  }
  static std::string Status(Tmainform& w, int box) {
    return w.plotBoxes->status(box)->text().toStdString();
  }
  // Whether every copy of a menu item or submenu is enabled, and that there
  // is one.
  static bool Enabled(Tmainform& w, const char* name) {
    const QList<QAction*> items = w.findChildren<QAction*>(name);
    const QList<QMenu*> submenus = w.findChildren<QMenu*>(name);
    EXPECT_FALSE(items.isEmpty() && submenus.isEmpty()) << name;
    bool on = !items.isEmpty() || !submenus.isEmpty();
    for (QAction* a : items) on = on && a->isEnabled();
    for (QMenu* m : submenus) on = on && m->isEnabled() && m->menuAction()->isEnabled();
    return on;
  }
  // "Correlations" (codes 219-221) and "SDF spectrogram" as they must be
  // for a plate list in view (`plate`) or anything else.
  static void ExpectPlateMenus(Tmainform& w, bool plate, const char* when) {
    EXPECT_EQ(Enabled(w, "m_sptcorr"), plate) << when;
    EXPECT_EQ(Enabled(w, "m_sdfspectro"), !plate) << when;
  }
  static void DoubleClickBox(Tmainform& w, int box) {
    QWidget* b = w.pan_pbox[box]->box();
    QTest::mouseDClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
    WaitForWorkers();
    QApplication::processEvents();
  }
  // The pixel column of time t (s) in the plot area of a box whose x axis
  // runs over the zoom window.
  static float TimeColumn(int box, double t) {
    const PanelCoords& p = Panel(box);
    return static_cast<float>(p.LeftMargin + (t - view.ZoomFirstTime) /
                                                 (view.ZoomLastTime - view.ZoomFirstTime) *
                                                 p.PlotWidth);
  }
  static QImage GrabBox(Tmainform& w, int box) {
    QApplication::processEvents();
    return w.pan_pbox[box]->box()->grab().toImage();
  }
};

// Opening a plate list shows its multi-unit view with "Correlations"
// enabled and "SDF spectrogram" disabled at once; whatever replaces the
// plate (a refused file, a single train, another task) turns them round,
// as the double click from the plate to an electrode does.
TEST_F(CarryOverWindowTest, PlateViewMenusFollowTheRecordingInView) {
  auto w = Start();
  OpenInTab(*w, 2, kPlate);
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  ExpectPlateMenus(*w, true, "plate list opened");
  DoubleClickBox(*w, 1);
  ExpectPlateMenus(*w, false, "one electrode of the plate");
  DoubleClickBox(*w, 1);
  ExpectPlateMenus(*w, true, "back to the plate");

  OpenRefused(*w, kEpisodic);
  ExpectPlateMenus(*w, false, "refused file after the plate");

  OpenInTab(*w, 2, kPlate);
  ExpectPlateMenus(*w, true, "plate list opened again");
  OpenInTab(*w, 2, WriteTimes(testing::MakeBurstyTrain(30, 11).times, "train.asc"));
  ExpectPlateMenus(*w, false, "single train after the plate");

  OpenInTab(*w, 2, kPlate);
  ClickTab(*w, 4);
  ExpectPlateMenus(*w, false, "MEA task after the plate");
}

// A plate-only item in box 1 (the SDF correlation) never survives into a
// single train opened after the plate: the box takes the single train's
// item, its title and a drawing, as the double click to an electrode does.
TEST_F(CarryOverWindowTest, PlateOnlyPlotGivesWayToTheSingleTrainsItemAtAnOpen) {
  auto w = Start();
  OpenInTab(*w, 2, kPlate);
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  Show(*w, {0, kPlotMUACorrelation, 0, 0, 0});
  ASSERT_EQ(w->pan_pbox[1]->title()->text().toStdString(), PlotTitle(kPlotMUACorrelation));
  OpenInTab(*w, 2, WriteTimes(testing::MakeBurstyTrain(30, 11).times, "train.asc"));
  ASSERT_EQ(cfg.MultiUnitMode, 0);
  EXPECT_EQ(w->pan_pbox[1]->title()->text().toStdString(), PlotTitle(kPlotSDF));
  // The spike density is drawn: box 1 holds more than its background.
  const QImage box = GrabBox(*w, 1);
  box.save(QString::fromStdString((Folder() / "carry_over_single_after_plate.png").string()));
  const QRgb back = box.pixel(box.width() - 2, 2);
  int drawn = 0;
  for (int y = 0; y < box.height(); ++y)
    for (int x = 0; x < box.width(); ++x) drawn += box.pixel(x, y) != back;
  EXPECT_GT(drawn, box.width() * box.height() / 100);
}

// A double click on the plate-only plot itself shows the electrode alone and
// leaves the box on its plate-only item: the box keeps its title and stays
// empty until another item is chosen.
TEST_F(CarryOverWindowTest, PlateOnlyPlotStaysEmptyAfterADoubleClick) {
  auto w = Start();
  OpenInTab(*w, 2, kPlate);
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  Show(*w, {0, kPlotMUACorrelation, 0, 0, 0});
  ASSERT_EQ(w->pan_pbox[1]->title()->text().toStdString(), PlotTitle(kPlotMUACorrelation));
  DoubleClickBox(*w, 1);
  ASSERT_EQ(cfg.MultiUnitMode, 0);
  EXPECT_EQ(w->pan_pbox[1]->title()->text().toStdString(), PlotTitle(kPlotMUACorrelation));
  EXPECT_EQ(PlotCode(3, 1), kPlotMUACorrelation);
  const QImage img = GrabBox(*w, 1);
  const QRgb back = img.pixel(img.width() - 3, img.height() - 3);
  int marked = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) marked += img.pixel(x, y) != back;
  EXPECT_EQ(marked, 0);
}

// The spike density colour map stacks one row per electrode of the well,
// labelled "e0" (bottom) to "e15"; a click picks the electrode as on the
// well's 4 x 4 grid (electrode e in column e mod 4 and row e div 4 from the
// bottom), and the double click shows that electrode alone, with its
// spikes, also at the next re-run of that electrode (a new SDF resolution).
// A double click goes back to the rows.
TEST_F(CarryOverWindowTest, ADoubleClickOnTheColormapShowsTheElectrodeOfItsGridCell) {
  auto w = Start();
  OpenInTab(*w, 2, kPlate);
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  Show(*w, {0, kPlotSDFColormap, 0, 0, 0});
  ASSERT_EQ(rec.ElectrodesInUse, 16);
  QImage rows = GrabBox(*w, 1);
  rows.save(QString::fromStdString((Folder() / "carry_over_sdf_rows.png").string()));
  QWidget* box = w->pan_pbox[1]->box();
  for (int e : {0, 4, 7, 12, 15}) {
    SCOPED_TRACE(e);
    const PanelCoords& p = Panel(1);
    ASSERT_EQ(p.GridKind, 3);
    const QPoint at(
        static_cast<int>(p.LeftMargin + p.PlotWidth * (e % 4 + 0.5) / 4),
        static_cast<int>(p.TopMargin + p.PlotHeight - p.PlotHeight * (e / 4 + 0.5) / 4));
    QTest::mouseClick(box, Qt::LeftButton, {}, at);
    QTest::mouseDClick(box, Qt::LeftButton, {}, at);
    WaitForWorkers();
    QApplication::processEvents();
    ASSERT_EQ(cfg.MultiUnitMode, 0);
    EXPECT_EQ(rec.CurrentElectrode, e);
    const int32_t spikes = ev.SpikeCount;
    EXPECT_EQ(spikes, std::min<int32_t>(*MEASpikeCountRef(rec.PlateWells, rec.CurrentWell, e,
                                                          rec.CurrentSubChannel),
                                        kEventCapacity));
    EXPECT_EQ(w->memo_evaluation->toPlainText().indexOf("Shown alone"), -1);
    TypeSDFResolution(*w, e % 2 ? "25" : "20");
    QApplication::processEvents();
    EXPECT_EQ(ev.SpikeCount, spikes) << "after a re-run";
    DoubleClickBox(*w, 1);
    ASSERT_EQ(cfg.MultiUnitMode, 1);
    EXPECT_EQ(w->memo_evaluation->toPlainText().indexOf("Shown alone"), -1);
  }
}

// An MEA electrode opened after a plate list shows its own status lines,
// also after a zoom step, never the plate's spike sums and total rate.
TEST_F(CarryOverWindowTest, MEAStatusLinesAfterAPlateBelongToTheElectrode) {
  auto w = Start();
  OpenInTab(*w, 2, kPlate);
  OpenInTab(*w, 4, testing::WriteRunnerPlate(Folder()).string());
  const int codes[5] = {0, 201, 206, 0, 0};
  Show(*w, codes);
  for (int step = 0; step < 2; ++step) {
    const std::string isi = Status(*w, 1), sdf = Status(*w, 2);
    EXPECT_TRUE(isi.rfind("Median ISI [s]: ", 0) == 0 || isi.rfind("ISI [s]: ", 0) == 0) << isi;
    EXPECT_EQ(sdf.rfind("Mean firing rate [Hz]: ", 0), 0u) << sdf;
    if (step == 0) QTest::mouseClick(w->but_fullinc, Qt::LeftButton);  // "+"
  }
  SaveGrab(w.get(), "carry_over_mea_after_plate.png");
}

// "Calc. [ms]" keeps the time the analysis showed when a plot choice hands
// spectra to workers (their completion writes none); the next recording's
// calculation, which starts no workers, keeps their count; a refused file
// and a task switch leave the labels as they are.
TEST_F(CarryOverWindowTest, TimingLabelsShowTheLastCalculationTimed) {
  auto w = Start();
  OpenInTab(*w, 2, kPlate);
  // 1-ms SDF bins: the spectra of the 16 electrodes of a well go to workers.
  TypeSDFResolution(*w, "1");
  const std::string analysed = w->lab_calctime->text().toStdString();
  EXPECT_EQ(analysed.rfind("Calc. [ms]:  ", 0), 0u) << analysed;
  const int spectrum[5] = {0, 207, 0, 0, 0};
  Show(*w, spectrum);
  const std::string threads = Status(*w, 1);
  ASSERT_EQ(threads.rfind("Threads: ", 0), 0u) << threads;
  const std::string count = threads.substr(9);
  EXPECT_GT(std::stoi(count), 1);
  EXPECT_EQ(w->lab_calctime->text().toStdString(), analysed);

  const std::string train = WriteTimes(testing::MakeBurstyTrain(30, 11).times, "train.asc");
  OpenInTab(*w, 2, train);
  const std::string trainCalc = w->lab_calctime->text().toStdString();
  EXPECT_EQ(trainCalc.substr(trainCalc.size() - count.size() - 4), "  (" + count + ")")
      << trainCalc;
  EXPECT_TRUE(w->lab_displaytime->text().startsWith("Disp. [ms]:  "));

  const QString calcTime = w->lab_calctime->text(), displayTime = w->lab_displaytime->text();
  OpenRefused(*w, kEpisodic);
  EXPECT_EQ(w->lab_calctime->text(), calcTime);
  EXPECT_EQ(w->lab_displaytime->text(), displayTime);

  ClickTab(*w, 0);  // a task switch leaves the labels as they are
  EXPECT_EQ(w->lab_calctime->text(), calcTime);
  EXPECT_EQ(w->lab_displaytime->text(), displayTime);
}

// A train of 1,200 s with 1-ms SDF bins: its SDF stops at the bin limit
// (98,294 bins). The burst at 28 s is drawn at 28 s and nothing after the
// cut; the spectrogram ends where its windows end; both status lines say
// nothing of the cut, the density's counts the window's bins.
TEST_F(CarryOverWindowTest, SpikeDensityCutAtItsBinLimitIsDrawnAtItsTrueTimes) {
  std::vector<float> times;
  for (int k = 0; k < 600; ++k) times.push_back(1.0f + 2.0f * k);    // one spike every 2 s
  for (int k = 0; k < 40; ++k) times.push_back(28.2f + 0.005f * k);  // the burst at 28.2 s
  std::sort(times.begin(), times.end());
  auto w = Start();
  OpenInTab(*w, 2, WriteTimes(times, "long_train.asc"));
  TypeSDFResolution(*w, "1");
  const int codes[5] = {0, 206, 208, 0, 0};
  Show(*w, codes);
  SaveGrab(w.get(), "carry_over_sdf_cut.png");

  // The spike density: its tallest column at the burst, nothing green past
  // the cut at 98.294 s.
  const QImage sdf = GrabBox(*w, 1);
  const PanelCoords& p1 = Panel(1);
  int tallest = -1, most = 0, pastCut = 0;
  const int cut = static_cast<int>(std::ceil(TimeColumn(1, 98.294))) + 1;
  for (int x = static_cast<int>(p1.LeftMargin) + 1; x < p1.LeftMargin + p1.PlotWidth - 1; ++x) {
    int green = 0;
    for (int y = static_cast<int>(p1.TopMargin); y < p1.TopMargin + p1.PlotHeight; ++y)
      green += Near(sdf.pixelColor(x, y), 0xFF008000, 30);
    if (green > most) {
      most = green;
      tallest = x;
    }
    if (x > cut) pastCut += green;
  }
  EXPECT_NEAR(tallest, TimeColumn(1, 28.3), 3);
  EXPECT_EQ(pastCut, 0);
  // Its count is that of the window's 1-ms bins, also past the cut.
  const long long bins =
      static_cast<long long>(std::floor(static_cast<double>(view.ZoomLastTime) * 1000)) -
      static_cast<long long>(std::floor(static_cast<double>(view.ZoomFirstTime) * 1000)) + 1;
  EXPECT_GT(bins, 1000000);
  const std::string status = Status(*w, 1);
  EXPECT_NE(status.find(" Hz | SDF samples per channel: " + std::to_string(bins)),
            std::string::npos)
      << status;
  EXPECT_EQ(status.find("cut"), std::string::npos) << status;

  // The spectrogram: cells before the cut, the bare box well after it.
  const QImage gram = GrabBox(*w, 2);
  const PanelCoords& p2 = Panel(2);
  const float middle = p2.TopMargin + p2.PlotHeight / 2;
  EXPECT_FALSE(Near(At(gram, TimeColumn(2, 50), middle), p2.BackColor, 8));
  EXPECT_TRUE(Near(At(gram, TimeColumn(2, 600), middle), p2.BackColor, 8));
  EXPECT_EQ(Status(*w, 2), "");
}

// "Animate this plot": during the frames each status line counts the
// frame's spikes with the frame's statistics (late frames lie where the
// train fires every 0.5 s), and afterwards every box shows the lines of
// the whole recording again, and the ISI histogram of box 2 that of the
// whole recording, not of the last frame.
TEST_F(CarryOverWindowTest, AnimationGivesEveryStatusLineBack) {
  const fs::path cache = fs::path(OVN_TEST_WORK) / "carry-over-anim-cache";
  fs::remove_all(cache);
  fs::create_directories(cache / "Ovantrellium" / "OVnGIF" / "Temp");
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  std::vector<float> times;
  for (int k = 0; k < 300; ++k) times.push_back(0.2f * k);           // every 0.2 s up to 60 s
  for (int k = 0; k <= 120; ++k) times.push_back(60.0f + 0.5f * k);  // then every 0.5 s
  {
    const testing::AnimStandIn program(cache / "args.txt");
    auto w = Start();
    OpenInTab(*w, 2, WriteTimes(times, "two_rates.asc"));
    const int codes[5] = {0, 202, 204, 206, 201};
    Show(*w, codes);
    std::string before[5];
    for (int box = 1; box <= 4; ++box) before[box] = Status(*w, box);
    const QImage histogram = GrabBox(*w, 2);
    ASSERT_NE(before[4].find("(n=" + std::to_string(times.size()) + ")"), std::string::npos)
        << before[4];

    std::vector<std::string> frames;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { frames.push_back(Status(*w, 4)); });
    watch.start(0);
    QTest::mouseClick(w->pan_pbox[1]->func(), Qt::LeftButton);
    QMenu* menu = w->plotBoxes->menu(PlotMenu::SpT);
    menu->hide();
    QAction* animate = menu->findChild<QAction*>("m_animsptplot");
    ASSERT_NE(animate, nullptr);
    ASSERT_TRUE(animate->isEnabled());
    animate->trigger();
    watch.stop();
    QApplication::processEvents();

    int late = 0;
    std::vector<std::string> wrong;
    for (const std::string& s : frames) {
      const size_t n = s.find("(n=");
      if (n == std::string::npos || std::stoi(s.substr(n + 3)) > 26) continue;
      ++late;
      if (s.rfind("Median ISI [s]: 0.500", 0) != 0) wrong.push_back(s);
    }
    EXPECT_GT(late, 10);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " frames, first: " << wrong.front();
    for (int box = 1; box <= 4; ++box) EXPECT_EQ(Status(*w, box), before[box]) << box;
    EXPECT_EQ(GrabBox(*w, 2), histogram);
    SaveGrab(w.get(), "carry_over_after_animation.png");
  }
  fs::remove_all(cache);
  unsetenv("XDG_CACHE_HOME");
}

// A range of interest marked on an MEA electrode shows as a band along the
// top of its time-axis plots (seconds and SDF bins alike).
TEST_F(CarryOverWindowTest, MEAPlotBoxesMarkRangesOfInterest) {
  auto w = Start();
  OpenInTab(*w, 4, testing::WriteRunnerPlate(Folder()).string());
  const int codes[5] = {0, 201, 206, 0, 0};
  Show(*w, codes);
  // "Show cursors", then "Define range of interest" > "Control", from the
  // zoom panel's menu.
  auto* zoomMenu = w->findChild<QMenu*>("popup_zoommepsc");
  ASSERT_NE(zoomMenu, nullptr);
  QWidget* zoom = w->pan_zoom->box();
  auto rightClick = [&] {
    const QPoint at(zoom->width() / 2, zoom->height() / 2);
    QTest::mousePress(zoom, Qt::RightButton, {}, at);
    QTest::mouseRelease(zoom, Qt::RightButton, {}, at);
    QApplication::processEvents();
  };
  auto click = [](QMenu* menu, const QString& text) {
    ASSERT_TRUE(menu->isVisible()) << text.toStdString();
    for (QAction* a : menu->actions())
      if (a->text() == text) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        QApplication::processEvents();
        return;
      }
    FAIL() << text.toStdString();
  };
  rightClick();
  click(zoomMenu, "Show cursors");
  rightClick();
  QTest::mouseMove(zoomMenu, zoomMenu->actionGeometry(w->m_mepscroi->menuAction()).center());
  click(zoomMenu, "Define range of interest");
  for (int k = 0; k < 100 && !w->m_mepscroi->isVisible(); ++k) QTest::qWait(10);
  click(w->m_mepscroi, "Control");
  ASSERT_EQ(view.RoiCount, 1);
  QApplication::processEvents();
  SaveGrab(w.get(), "carry_over_mea_roi.png");

  const double t0 = std::min(panels.CursorSample[0], panels.CursorSample[1]) * rec.SampleInterval;
  const double t1 = std::max(panels.CursorSample[0], panels.CursorSample[1]) * rec.SampleInterval;
  ASSERT_GT(t1 - t0, 0.1);
  const Argb roi = tables.RoiPalette[(std::max<int>(view.RoiTypes[1], 1) - 1) % 6];
  for (int box = 1; box <= 2; ++box) {
    const QImage img = GrabBox(*w, box);
    const PanelCoords& p = Panel(box);
    const QColor back = QColor::fromRgba(p.BackColor), mark = QColor::fromRgba(roi);
    const Argb half = 0xFF000000u | static_cast<Argb>((back.red() + mark.red()) / 2) << 16 |
                      static_cast<Argb>((back.green() + mark.green()) / 2) << 8 |
                      static_cast<Argb>((back.blue() + mark.blue()) / 2);
    for (double f : {0.25, 0.5, 0.75}) {
      const float x = TimeColumn(box, t0 + f * (t1 - t0));
      EXPECT_TRUE(Near(At(img, x, p.TopMargin + 8), half, 40)) << box << " at " << f;
    }
    EXPECT_TRUE(Near(At(img, TimeColumn(box, t1) + 6, p.TopMargin + 8), p.BackColor, 8)) << box;
  }
}

}  // namespace
}  // namespace ovn

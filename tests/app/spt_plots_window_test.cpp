// The spike-train plot items in the real main window, offscreen: recordings
// opened in task 3 through the Open button, and the plate spike list
// plate1_DIV3_spike_list.csv in the multi-unit view, and a train of designed
// bursts written as a spike-time file. The plot items are chosen through the
// "Func" menus; the window computes what they show. Grabs:
// build/test-out/plots_spt*.png, plots_mua*.png.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_chain.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_store.h"
#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/spike_spt.h"
#include "plots/plot_box.h"
#include "plots/plot_menus.h"
#include "plots/plot_state.h"
#include "results/statistics.h"
#include "shell/shell_state.h"
#include "support/anim_stand_in.h"
#include "support/spike_train_synth.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class SpTPlotWindowTest : public apptest::PlotWindowTest {
 protected:
  // The window in task 3 with `file` opened through the Open button.
  std::unique_ptr<Tmainform> Open(const std::string& file) {
    return OpenWindow(2, file, 1600, 900);
  }
  // An empty frame folder under a cache folder `name` of its own, which
  // XDG_CACHE_HOME then names; gives the frame folder.
  static fs::path FreshFrameFolder(const char* name) {
    const fs::path cache = fs::path(OVN_TEST_WORK) / name;
    const fs::path frames = cache / "Ovantrellium" / "OVnGIF" / "Temp";
    fs::remove_all(cache);
    fs::create_directories(frames);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    return frames;
  }
  // "Func" of each box, then the menu item of the code it shall show.
  static void Show(Tmainform& w, const int (&codes)[5]) { ShowSpTCodes(w, codes); }
  // A spike-time file of the designed train (one time per line).
  static std::string WriteTrain(const testing::BurstyTrain& train, const char* name) {
    const fs::path dir = fs::path(OVN_TEST_WORK) / "spt_plots_window";
    fs::create_directories(dir);
    const fs::path file = dir / name;
    std::ofstream out(file, std::ios::binary);
    for (float t : train.times) out << t << "\r\n";
    return file.string();
  }
  static QImage GrabBoxes(Tmainform& w) {
    QRect r;
    for (int box = 1; box <= 4; ++box)
      if (!w.pan_pbox[box]->isHidden()) r = r.united(w.pan_pbox[box]->geometry());
    return w.client()->grab(r).toImage();
  }
  static QColor PixelAt(Tmainform& w, int box, double x, double y) {
    const PanelCoords& p = Panel(box);
    const QImage img = w.pan_pbox[box]->box()->grab().toImage();
    return img.pixelColor(static_cast<int>(std::floor(XPx(p, x))),
                          static_cast<int>(std::floor(YPx(p, y))));
  }
};

// File_axon_3.abf is an episodic recording, which the spike-train task
// refuses; the gap-free 2020_07_29_0062.abf opens but holds no action
// potential, so its boxes show axes only. A train of designed bursts then
// stands in for the detected spikes (the window's own analysis is not wired
// in yet) to show the items with data.
TEST_F(SpTPlotWindowTest, SpikeTrainItemsOfARecordingWithoutAndWithSpikes) {
  prompts_.next = std::string(OVN_DATA_DIR) + "/File_axon_3.abf";
  {
    auto refused = StartWindow(prompts_);
    ClickTab(*refused, 2);
    QTest::mouseClick(refused->but_fileopen, Qt::LeftButton);
    ASSERT_EQ(prompts_.warnings.size(), 1u);
    EXPECT_NE(prompts_.warnings[0].find("Wrong ABF operation mode: Episodic Stimulation"),
              std::string::npos);
    EXPECT_EQ(rec.DataLoaded, 0);
    prompts_.warnings.clear();
  }
  {
    auto w = Open("2020_07_29_0062.abf");
    const int codes[5] = {0, 201, 204, 206, 209};
    Show(*w, codes);
    EXPECT_EQ(ev.SpikeCount, 0);  // no action potential in this recording
    ASSERT_TRUE(GrabBoxes(*w).save(QString(OVN_TEST_OUT) + "/plots_spt_empty.png"));
  }

  const testing::BurstyTrain train = testing::MakeBurstyTrain(30, 11);
  auto w = Open(WriteTrain(train, "bursty.asc"));
  ASSERT_EQ(ev.SpikeCount, static_cast<int32_t>(train.times.size()));
  ASSERT_GT(spt.BurstCount, 2);
  const struct {
    int codes[5];
    const char* file;
  } pictures[] = {{{0, 201, 204, 206, 209}, "/plots_spt.png"},
                  {{0, 203, 207, 208, 215}, "/plots_spt2.png"}};
  for (const auto& k : pictures) {
    Show(*w, k.codes);
    ASSERT_TRUE(GrabBoxes(*w).save(QString(OVN_TEST_OUT) + k.file));
  }
  // The return-map dots of box 1 at their interval pairs.
  int checked = 0;
  for (int i = 0; i + 1 < ev.SpikeCount && checked < 5; i += 7) {
    if (ev.ISISeries[i] <= 0 || ev.ISISeries[i + 1] <= 0) continue;
    EXPECT_EQ(PixelAt(*w, 1, ev.ISISeries[i], ev.ISISeries[i + 1]), QColor(0, 0, 255)) << i;
    ++checked;
  }
  EXPECT_EQ(checked, 5);
  // The status line of the return map.
  EXPECT_EQ(w->plotBoxes->status(1)->text().left(12).toStdString(), "Median ISI [");
}

TEST_F(SpTPlotWindowTest, PlateSpikeListShowsTheElectrodeGridInTheMultiUnitView) {
  auto w = Open("plate1_DIV3_spike_list.csv");
  ASSERT_EQ(cfg.MultiUnitMode, 1);
  ASSERT_GT(rec.ElectrodesInUse, 0);
  WaitForWorkers();
  // The well with the most spikes (the first wells of this plate are
  // silent), picked on the plate map.
  const auto [best, most] = BusiestWell();
  ASSERT_GT(most, 100);
  ClickWell(*w, best);
  WaitForWorkers();
  ASSERT_EQ(rec.CurrentWell, best);
  const int codes[5] = {0, 201, 206, 204, 209};
  Show(*w, codes);
  EXPECT_EQ(Panel(1).GridKind, 3);  // 4 x 4 cells for the 16 electrodes of a well
  ASSERT_TRUE(GrabBoxes(*w).save(QString(OVN_TEST_OUT) + "/plots_mua.png"));
  // The correlation matrix and the burst synchrony of the same well.
  const int matrices[5] = {0, 219, 220, 0, 0};
  Show(*w, matrices);
  ASSERT_TRUE(GrabBoxes(*w).save(QString(OVN_TEST_OUT) + "/plots_mua2.png"));
}

// An item chosen from the "Func" menu of a box shows its own data the first
// time: "Fourier-amplitude from SDF" its purple spectrum, "ISI return map
// density" its coloured cells; choosing it again shows the same picture.
// With "Parzen" ticked the return-map density is the smoothed one the window
// shows when the box is redrawn for the tick. Grabs:
// build/test-out/plots_spt_chosen_<what>.png.
TEST_F(SpTPlotWindowTest, AChosenItemShowsItsDataTheFirstTime) {
  // 800 intervals spread evenly over 20 .. 400 ms (a fixed pseudo-random
  // sequence): pairs in every cell of that square of the return map.
  testing::BurstyTrain train;
  uint32_t state = 12345;
  double t = 0.5;
  for (int i = 0; i <= 800; ++i) {
    train.times.push_back(static_cast<float>(t));
    state = state * 1664525u + 1013904223u;
    t += 0.02 + 0.38 * (state >> 8) / double(1u << 24);
  }
  auto w = Open(WriteTrain(train, "chosen.asc"));
  ASSERT_EQ(ev.SpikeCount, 801);
  ASSERT_NE(CurrentPlotCode(2), kPlotSDFSpectrum);
  ASSERT_NE(CurrentPlotCode(3), kPlotReturnMapDensity);
  QMenu* menu = w->plotBoxes->menu(PlotMenu::SpT);
  const auto choose = [&](int box, const char* text) {
    QTest::mouseClick(w->pan_pbox[box]->func(), Qt::LeftButton);
    ClickItem(menu, text);
    return w->pan_pbox[box]->box()->grab().toImage();
  };
  // Pixels of the plot area of `box` near `argb`, or (argb 0) coloured ones:
  // neither grey, black nor white.
  const auto count = [&](const QImage& img, int box, Argb argb) {
    const PanelCoords& p = Panel(box);
    int n = 0;
    for (int y = static_cast<int>(p.TopMargin) + 1; y < p.TopMargin + p.PlotHeight - 1; ++y)
      for (int x = static_cast<int>(p.LeftMargin) + 1; x < p.LeftMargin + p.PlotWidth - 1; ++x) {
        const QColor c = img.pixelColor(x, y);
        n += argb ? Near(c, argb, 40)
                  : std::max({c.red(), c.green(), c.blue()}) -
                            std::min({c.red(), c.green(), c.blue()}) >
                        60;
      }
    return n;
  };
  const QImage spectrum = choose(2, "Fourier-amplitude from SDF");
  spectrum.save(QString(OVN_TEST_OUT) + "/plots_spt_chosen_spectrum.png");
  EXPECT_EQ(CurrentPlotCode(2), kPlotSDFSpectrum);
  EXPECT_GT(count(spectrum, 2, 0xFF800080), 200);
  EXPECT_EQ(choose(2, "Fourier-amplitude from SDF"), spectrum);

  const QImage density = choose(3, "ISI return map density");
  density.save(QString(OVN_TEST_OUT) + "/plots_spt_chosen_density.png");
  EXPECT_EQ(CurrentPlotCode(3), kPlotReturnMapDensity);
  EXPECT_GT(count(density, 3, 0), 50);
  EXPECT_EQ(choose(3, "ISI return map density"), density);

  auto* parzen = w->findChild<QCheckBox*>("cb_isihistparzen");
  ASSERT_NE(parzen, nullptr);
  ASSERT_TRUE(parzen->isVisible());
  Tick(*w, "cb_isihistparzen");
  ASSERT_TRUE(parzen->isChecked());
  const QImage smoothed = w->pan_pbox[3]->box()->grab().toImage();
  smoothed.save(QString(OVN_TEST_OUT) + "/plots_spt_chosen_density_parzen.png");
  EXPECT_NE(smoothed, density);
  EXPECT_GT(count(smoothed, 3, 0), 50);
  EXPECT_EQ(choose(3, "ISI return map density"), smoothed);
}

// "Animate this plot": disabled while the animation program is missing;
// with a stand-in program beside the executable and the frame folder in
// place, the spike-train box slides its window over the recording, the
// frames land in the folder and the program gets its arguments.
TEST_F(SpTPlotWindowTest, AnimateThisPlotWritesFramesAndStartsTheProgram) {
  {
    auto w = Open("2020_07_29_0062.abf");
    QAction* a = w->plotBoxes->menu(PlotMenu::SpT)->findChild<QAction*>("m_animsptplot");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->isEnabled());
  }
  const fs::path frames = FreshFrameFolder("anim-cache");
  const fs::path cache = frames.parent_path().parent_path().parent_path();
  const fs::path args = cache / "args.txt";
  {
    // The stand-in leaves the build folder whatever the test's outcome.
    const testing::AnimStandIn program(args);
    const testing::BurstyTrain train = testing::MakeBurstyTrain(30, 11);
    auto w = Open(WriteTrain(train, "2020_07_29_0062.asc"));
    QAction* a = w->plotBoxes->menu(PlotMenu::SpT)->findChild<QAction*>("m_animsptplot");
    ASSERT_TRUE(a->isEnabled());
    const int codes[5] = {0, 206, 204, 201, 209};
    Show(*w, codes);  // as shown before the command: autoscaled
    const double top = Panel(1).YTo;
    cfg.SelectedPbox = 1;
    a->trigger();
    EXPECT_EQ(Panel(1).YTo, top);
    EXPECT_EQ(Panel(1).Autoscale, 0);  // the y range stays fixed over the frames
    EXPECT_EQ(view.ZoomFirstTime, view.FullFirstTime);
    EXPECT_EQ(view.ZoomLastTime, view.FullLastTime);
  }
  int count = 0;
  for (const auto& f : fs::directory_iterator(frames)) count += f.path().extension() == ".bmp";
  EXPECT_NEAR(count, 289, 2);
  const QImage first(QString::fromStdString((frames / "2020_07_29_0062_P1_001.bmp").string()));
  EXPECT_FALSE(first.isNull());
  EXPECT_GT(first.width(), 100);
  first.save(QString(OVN_TEST_OUT) + "/anim_frame_001.png");
  const QImage last(QString::fromStdString(
      (frames / ("2020_07_29_0062_P1_" + std::to_string(count) + ".bmp")).string()));
  last.save(QString(OVN_TEST_OUT) + "/anim_frame_last.png");
  std::ifstream in(args);  // the stand-in has ended with its scope
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "NumLoops=1\nFDelay=70\nEraseFile=True\nFiltSt=2020_07_29_0062_P1\n");
  fs::remove_all(frames);
  unsetenv("XDG_CACHE_HOME");
}

// The frame folder removed after start-up: the first frame cannot be
// written, the run ends there with a message naming the file, the view keeps
// that frame's window and the animation program is not started.
TEST_F(SpTPlotWindowTest, AFrameThatCannotBeWrittenEndsTheAnimationWithAMessage) {
  const fs::path frames = FreshFrameFolder("anim-cache-gone");
  const fs::path cache = frames.parent_path().parent_path().parent_path();
  const fs::path args = cache / "args.txt";
  {
    const testing::AnimStandIn program(args);
    auto w = Open(WriteTrain(testing::MakeBurstyTrain(30, 11), "2020_07_29_0062.asc"));
    QAction* a = w->plotBoxes->menu(PlotMenu::SpT)->findChild<QAction*>("m_animsptplot");
    ASSERT_TRUE(a->isEnabled());
    fs::remove_all(frames);
    prompts_.warnings.clear();
    cfg.SelectedPbox = 1;
    a->trigger();
    QApplication::processEvents();
    ASSERT_EQ(prompts_.warnings.size(), 1u);
    EXPECT_EQ(prompts_.warnings[0], "Cannot create file \"" +
                                        (frames / "2020_07_29_0062_P1_001.bmp").string() +
                                        "\". The folder does not exist.");
    EXPECT_FALSE(fs::exists(frames));
    // The first frame's window: a tenth of the recording from its start.
    EXPECT_EQ(view.ZoomFirstTime, view.FullFirstTime);
    EXPECT_NEAR(view.ZoomLastTime - view.ZoomFirstTime,
                (view.FullLastTime - view.FullFirstTime) / 10, 1e-4);
    EXPECT_FALSE(program.Started());
  }
  fs::remove_all(cache);
  unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace ovn

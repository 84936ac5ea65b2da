// The animation commands of the spike panel's and the zoom panel's popups
// in the real main window, offscreen: 18425108.abf (I-V, with action
// potentials in its single current step) opened in task 1, a stand-in
// animation program beside the executable and the frame folder in place.
// "Animate APs" steps the sweeps of the spike panel, "Create animation" the
// steps of the zoom panel, over a synthetic spiking cell written as an ABF
// file and opened through the Open button; the frames land in the folder
// and the program gets its arguments. Frames saved as
// build/test-out/anim_wiring.png (action potentials) and
// anim_wiring_zoom.png (the steps).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "analysis/iv/iv_store.h"
#include "app/main_window.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "shell/shell_state.h"
#include "support/abf_writer.h"
#include "support/anim_stand_in.h"
#include "support/test_work.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

class AnimationWiringTest : public apptest::WindowTest {
 protected:
  void SetUp() override {
    // First: the folders below are shared with the other tests of this kind.
    standIn_ = std::make_unique<testing::AnimStandIn>(args_);
    WindowTest::SetUp();
    fs::remove_all(cache_);
    fs::create_directories(frames_);
    setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
  }
  void TearDown() override {
    fs::remove_all(cache_);
    unsetenv("XDG_CACHE_HOME");
    WindowTest::TearDown();
    standIn_.reset();
  }

  // `file` in the recordings folder, or a path of its own.
  std::unique_ptr<Tmainform> Open(const std::string& file) {
    auto w = OpenWindow(0, file);
    w->RepaintPanel(kSpikePanel);
    w->RepaintPanel(kZoomPanel);
    QApplication::processEvents();
    return w;
  }
  static QAction* Item(Tmainform& w, const char* name) { return w.findChild<QAction*>(name); }
  // The .bmp frames in the folder.
  int Frames() const {
    int n = 0;
    for (const auto& f : fs::directory_iterator(frames_)) n += f.path().extension() == ".bmp";
    return n;
  }
  // What the stand-in got, once it has run.
  std::string ProgramArguments() const { return standIn_->Arguments(); }
  QImage Frame(int n, const char* stem = "spiking_cell") const {
    char name[64];
    std::snprintf(name, sizeof name, "%s_%03d.bmp", stem, n);
    return QImage(QString::fromStdString((frames_ / name).string()));
  }
  // Pixels unlike the top-left one: something is drawn.
  static int Drawn(const QImage& img) {
    const QRgb bg = img.pixel(0, 0);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) != bg;
    return n;
  }

  const fs::path cache_ = fs::path(OVN_TEST_WORK) / "anim-wiring-cache";
  const fs::path frames_ = cache_ / "Ovantrellium" / "OVnGIF" / "Temp";
  const fs::path args_ = cache_ / "args.txt";
  std::unique_ptr<testing::AnimStandIn> standIn_;
};

// 18425108.abf holds one current step (its two action potentials lie in
// sweep 1): "Animate APs" needs the first spiking sweep two sweeps before
// the last and "Create animation" three sweeps, so neither writes a frame.
TEST_F(AnimationWiringTest, OneStepRecordingGivesNoAnimation) {
  auto w = Open("18425108.abf");
  ASSERT_EQ(shell.AnimHelperReady, 1);
  EXPECT_EQ(rec.EpisodeCount, 1);
  EXPECT_EQ(iv.IVFirstSpikingSweep, 1);
  ASSERT_TRUE(Item(*w, "m_animivtrace")->isEnabled());
  w->popup_ivspike->findChild<QAction*>("m_ivanimatespikes")->trigger();
  Item(*w, "m_animivtrace")->trigger();
  EXPECT_EQ(Frames(), 0);
  EXPECT_FALSE(standIn_->Started());
  EXPECT_EQ(rec.DataLoaded, 1);
}

// A spiking cell: six sweeps with steps of -40 .. +60 pA into 200 MOhm,
// firing I / 20 action potentials from +20 pA on (steps 4..6).
std::string WriteSpikingCell(const fs::path& folder) {
  return testing::SaveABF(testing::MakeStepCell({}), (folder / "spiking_cell.abf").string());
}

TEST_F(AnimationWiringTest, AnimateAPsAndCreateAnimationWriteFramesAndStartTheProgram) {
  const fs::path folder = fs::path(OVN_TEST_WORK) / "anim-wiring-cell";
  fs::remove_all(folder);
  fs::create_directories(folder);
  auto w = Open(WriteSpikingCell(folder));
  ASSERT_EQ(shell.AnimHelperReady, 1);
  ASSERT_EQ(rec.EpisodeCount, 6);
  ASSERT_EQ(iv.IVFirstSpikingSweep, 4);

  // "Animate APs" of the spike panel's popup: sweeps 1..6 and 5..1.
  QAction* aps = w->popup_ivspike->findChild<QAction*>("m_ivanimatespikes");
  ASSERT_NE(aps, nullptr);
  aps->trigger();
  EXPECT_EQ(Frames(), 11);
  EXPECT_EQ(view.SingleSweepView, 0);
  EXPECT_EQ(view.SelectedSweep, 0);
  EXPECT_EQ(ProgramArguments(), "NumLoops=0\nFDelay=80\nEraseFile=True\nFiltSt=spiking_cell\n");
  const QImage spiking = Frame(6);  // sweep 6: three action potentials
  ASSERT_FALSE(spiking.isNull());
  EXPECT_EQ(spiking.width(), w->panelFrame(kSpikePanel)->box()->width());
  EXPECT_EQ(spiking.height(), w->panelFrame(kSpikePanel)->box()->height());
  EXPECT_GT(Drawn(spiking), 500);
  EXPECT_NE(spiking, Frame(1));           // sweep 1 has none
  EXPECT_EQ(Frame(6 + 1), Frame(6 - 1));  // on the way back: sweep 5 again
  ASSERT_TRUE(spiking.save(QString(OVN_TEST_OUT) + "/anim_wiring.png"));

  // "Create animation" of the zoom panel's I-V popup: steps 1..6 and back.
  fs::remove_all(frames_);
  fs::create_directories(frames_);
  fs::remove(args_);
  QAction* create = w->findChild<QMenu*>("popup_zoomiv")->findChild<QAction*>("m_animivtrace");
  ASSERT_NE(create, nullptr);
  ASSERT_TRUE(create->isEnabled());
  create->trigger();
  EXPECT_EQ(Frames(), 11);
  EXPECT_EQ(view.SingleSweepView, 0);
  EXPECT_EQ(ProgramArguments(), "NumLoops=0\nFDelay=80\nEraseFile=True\nFiltSt=spiking_cell\n");
  const QImage step = Frame(6);
  ASSERT_FALSE(step.isNull());
  EXPECT_EQ(step.width(), w->panelFrame(kZoomPanel)->box()->width());
  EXPECT_GT(Drawn(step), 500);
  EXPECT_NE(step, Frame(1));
  ASSERT_TRUE(step.save(QString(OVN_TEST_OUT) + "/anim_wiring_zoom.png"));
}

// Without a recording the commands write nothing and start nothing.
TEST_F(AnimationWiringTest, NothingWithoutARecording) {
  ResetRecordingStore();
  auto w = std::make_unique<Tmainform>(&prompts_);
  w->show();
  ASSERT_EQ(shell.AnimHelperReady, 1);
  ASSERT_EQ(rec.DataLoaded, 0);
  for (const char* name :
       {"m_ivanimatespikes", "m_animivtrace", "m_vcanimtraces", "m_animmepsctrace"}) {
    QAction* a = Item(*w, name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
  }
  EXPECT_EQ(Frames(), 0);
  EXPECT_FALSE(standIn_->Started());
}

}  // namespace
}  // namespace ovn

// Commands that would do nothing where they are offered, in the real main
// window, offscreen, reached as the user reaches them (right clicks on the
// panels, the "Func" buttons, the settings pages): each is enabled there and
// does nothing, except the animation commands, which need the animation
// program. A zoom rectangle goes with a click in the full panel, or with
// "Full" above the lowest zoom level.
// Pictures idle_commands_<case>.png and idle_menu_<case>.png (a popup),
// full_clears_rect_<task>.png, settings_unused_edits.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analysis/mua/mua_spectra.h"
#include "app/main_window.h"
#include "app/panel_frame.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "shell/shell_state.h"
#include "support/anim_stand_in.h"
#include "support/mea_synth.h"
#include "support/spike_file_builders.h"
#include "support/test_work.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

enum class Reach { ZoomRightClick, FullRightClick };

// An item of a panel's popup: enabled or not, and why it does nothing
// (empty: it acts); no item shows a hint.
struct ItemCheck {
  Reach reach;
  const char* popup;
  const char* item;
  bool enabled;
  const char* hint;
};

// A "Func" button of a trace panel (kFullPanel, kZoomPanel, kSpikePanel):
// whether a click opens a menu (the button is enabled either way).
struct FuncCheck {
  int panel;
  bool opens;
};

class IdleCommandsWindowTest : public apptest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // No frame folder: the animation program is not ready, whatever lies
    // beside the test program.
    cache_ = fs::path(OVN_TEST_WORK) / ("idle-cache-" + TestName());
    fs::remove_all(cache_);
    setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
  }
  void TearDown() override {
    WaitForWorkers();
    WaitForWorkers();
    unsetenv("XDG_CACHE_HOME");
    WindowTest::TearDown();
  }
  static std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

 public:  // the recordings of the cases' tables
  // 120 spike times over 24 s, in bursts: a spike-time train without samples.
  std::string WriteSpikeTimes() {
    fs::create_directories(dataHome_);
    const fs::path p = dataHome_ / "idle_train.asc";
    std::string text = "# spike times [s]\r\n";
    for (int b = 0; b < 24; ++b)
      for (int k = 0; k < 5; ++k) text += testfiles::Fmt(b + 0.3 + 0.01 * k) + "\r\n";
    testfiles::WriteFile(p, text);
    return p.string();
  }
  std::string WriteVC() {
    vcsynth::Protocol p;
    p.leakdV = -40;
    p.seed = 21;
    vcsynth::Cell cell;
    fs::create_directories(dataHome_);
    const fs::path path = dataHome_ / "idle_vc.ddf";
    std::ofstream(path, std::ios::binary) << vcsynth::MakeDDF(p, vcsynth::Make(p, cell));
    return path.string();
  }
  std::string WriteMEA() {
    fs::create_directories(dataHome_);
    return testing::WriteRunnerPlate(dataHome_).string();
  }

 protected:
  // Right click in the middle of the zoom or full panel; the popup shown.
  static QMenu* RightClick(Tmainform& w, Reach reach, const char* popup) {
    QWidget* box = reach == Reach::ZoomRightClick ? w.pan_zoom->box() : w.pan_full->box();
    const QPoint at(box->width() / 2, box->height() / 2);
    QTest::mousePress(box, Qt::RightButton, {}, at);
    QTest::mouseRelease(box, Qt::RightButton, {}, at);
    auto* menu = w.findChild<QMenu*>(popup);
    EXPECT_NE(menu, nullptr) << popup;
    if (menu) {
      EXPECT_TRUE(menu->isVisible()) << popup;
    }
    return menu;
  }
  // `picture`: the popup is also saved under that name.
  static void CheckItem(Tmainform& w, const ItemCheck& c, const std::string& picture = {}) {
    SCOPED_TRACE(c.item);
    QMenu* menu = RightClick(w, c.reach, c.popup);
    if (!menu) return;
    auto* a = menu->findChild<QAction*>(c.item);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->isEnabled(), c.enabled);
    // No item shows a hint, enabled or not.
    EXPECT_FALSE(menu->toolTipsVisible());
    if (!picture.empty()) {
      EXPECT_TRUE(menu->grab().save(QString(OVN_TEST_OUT) + "/" + picture.c_str()));
    }
    menu->hide();
  }
  fs::path cache_;

  static void CheckFunc(Tmainform& w, const FuncCheck& c) {
    SCOPED_TRACE(c.panel);
    QPushButton* b = w.panelFrame(c.panel)->func();
    EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(b->toolTip(), "");
    // A click opens the panel's menu where it has one, else does nothing.
    QTest::mouseClick(b, Qt::LeftButton);
    QWidget* popup = QApplication::activePopupWidget();
    EXPECT_EQ(popup != nullptr, c.opens);
    if (popup) popup->hide();
  }
};

struct Case {
  const char* name;
  int tab;
  std::function<std::string(IdleCommandsWindowTest&)> file;
  bool manual;  // "Auto" clicked to "Corr" after the open
  std::vector<ItemCheck> items;
  std::vector<FuncCheck> funcs;
};

constexpr const char* kNoProgram = "animation program";
constexpr Reach kZoom = Reach::ZoomRightClick;
constexpr Reach kFull = Reach::FullRightClick;

// What each command does where it is offered: see the table of the test.
TEST_F(IdleCommandsWindowTest, CommandsThatCannotActStayEnabledAndDoNothing) {
  const std::vector<Case> cases = {
      {"iv",
       0,
       [](IdleCommandsWindowTest&) { return std::string(kIVFile); },
       false,
       {{kFull, "popup_zoommepsc", "m_exartefacts", true, ""},
        {kFull, "popup_zoommepsc", "m_epsctraceexport", true, ""},
        {kFull, "popup_zoommepsc", "m_animmepsctrace", false, kNoProgram},
        {kFull, "popup_zoommepsc", "m_mepsccursors", true, ""},
        {kZoom, "popup_zoomiv", "m_animivtrace", false, kNoProgram},
        {kZoom, "popup_zoomiv", "m_ivtraceexport", true, ""}},
       {{kFullPanel, false}, {kZoomPanel, true}, {kSpikePanel, true}}},
      {"mepsc",
       1,
       [](IdleCommandsWindowTest&) { return std::string(kMepscFile); },
       false,
       {{kZoom, "popup_zoommepsc", "m_exartefacts", true, ""},
        {kZoom, "popup_zoommepsc", "m_epsctraceexport", true, ""},
        {kZoom, "popup_zoommepsc", "m_animmepsctrace", false, kNoProgram}},
       {{kFullPanel, false}, {kZoomPanel, true}, {kSpikePanel, true}}},
      {"mepsc_manual",
       1,
       [](IdleCommandsWindowTest&) { return std::string(kMepscFile); },
       true,
       {},
       {{kZoomPanel, false}, {kSpikePanel, true}}},
      {"spt_trace",
       2,
       [](IdleCommandsWindowTest&) { return std::string("2020_07_29_0062.abf"); },
       false,
       {{kZoom, "popup_zoommepsc", "m_exartefacts", true, ""},
        {kZoom, "popup_zoommepsc", "m_epsctraceexport", true, ""}},
       {{kFullPanel, false}, {kZoomPanel, true}, {kSpikePanel, false}}},
      {"spt_times",
       2,
       [](IdleCommandsWindowTest& t) { return t.WriteSpikeTimes(); },
       false,
       {{kZoom, "popup_zoommepsc", "m_exartefacts", true, ""},
        {kZoom, "popup_zoommepsc", "m_epsctraceexport", true, ""}},
       {{kFullPanel, false}, {kZoomPanel, true}, {kSpikePanel, false}}},
      {"vc",
       3,
       [](IdleCommandsWindowTest& t) { return t.WriteVC(); },
       false,
       {{kZoom, "popup_zoomvc", "m_vcanimtraces", false, kNoProgram},
        {kZoom, "popup_zoomvc", "m_vcexporttraces", true, ""}},
       {{kFullPanel, false}, {kZoomPanel, true}, {kSpikePanel, false}}},
      {"mea",
       4,
       [](IdleCommandsWindowTest& t) { return t.WriteMEA(); },
       false,
       {{kZoom, "popup_zoommepsc", "m_exartefacts", true, ""},
        {kZoom, "popup_zoommepsc", "m_epsctraceexport", true, ""}},
       {{kFullPanel, false}, {kZoomPanel, false}, {kSpikePanel, false}}},
  };
  auto w = StartWindow(prompts_);
  ASSERT_EQ(shell.AnimHelperReady, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenInTab(*w, c.tab, c.file(*this));
    WaitForWorkers();
    WaitForWorkers();
    if (c.manual) {
      QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
      ASSERT_EQ(cfg.ManualMode, 1);
    }
    for (const FuncCheck& f : c.funcs) CheckFunc(*w, f);
    for (const ItemCheck& i : c.items)
      CheckItem(*w, i, &i == &c.items.front() ? std::string("idle_menu_") + c.name + ".png" : "");
    SaveGrab(w.get(), (std::string("idle_commands_") + c.name + ".png").c_str());
  }
}

// With nothing loaded a right click on the zoom panel opens the task's
// popup, as it does with a recording; its display options act (the I-V
// "Auto rescale Y-axis" changes its check mark).
TEST_F(IdleCommandsWindowTest, TheZoomPopupOpensWithNothingLoaded) {
  auto w = StartWindow(prompts_);
  const char* popups[] = {"popup_zoomiv", "popup_zoommepsc", "popup_zoommepsc", "popup_zoomvc",
                          "popup_zoommepsc"};
  for (int tab = 0; tab < 5; ++tab) {
    SCOPED_TRACE(tab);
    ClickTab(*w, tab);
    ASSERT_EQ(rec.DataLoaded, 0);
    QMenu* menu = RightClick(*w, kZoom, popups[tab]);
    ASSERT_NE(menu, nullptr);
    if (tab == 0) {
      auto* autoscale = menu->findChild<QAction*>("m_ivautoscale");
      ASSERT_NE(autoscale, nullptr);
      const bool before = autoscale->isChecked();
      ClickItem(menu, autoscale->text());
      EXPECT_NE(autoscale->isChecked(), before);
    }
    menu->hide();
  }
}

// With the animation program and its frame folder found at start-up,
// "Animate traces" of the voltage-clamp zoom menu is enabled, like the
// other animation commands.
TEST_F(IdleCommandsWindowTest, AnimateTracesFollowsTheAnimationProgram) {
  fs::create_directories(cache_ / "Ovantrellium" / "OVnGIF" / "Temp");
  testing::AnimStandIn program(cache_ / "args.txt");
  auto w = StartWindow(prompts_);
  ASSERT_EQ(shell.AnimHelperReady, 1);
  OpenInTab(*w, 3, WriteVC());
  CheckItem(*w, {kZoom, "popup_zoomvc", "m_vcanimtraces", true, ""});
}

// "Full" at the lowest zoom level with a zoom rectangle in the full panel:
// the rectangle goes and the zoom shows the whole recording again, as after
// "Full" at any other level.
TEST_F(IdleCommandsWindowTest, AZoomRectangleGoesWithAClickOrWithFullAboveTheLowestZoom) {
  struct FullCase {
    const char* name;
    int tab;
    std::function<std::string(IdleCommandsWindowTest&)> file;
  };
  const FullCase cases[] = {
      {"mepsc", 1, [](IdleCommandsWindowTest&) { return std::string(kMepscFile); }},
      {"spt", 2, [](IdleCommandsWindowTest&) { return std::string("2020_07_29_0062.abf"); }},
      {"mea", 4, [](IdleCommandsWindowTest& t) { return t.WriteMEA(); }},
  };
  auto w = StartWindow(prompts_);
  for (const FullCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenInTab(*w, c.tab, c.file(*this));
    WaitForWorkers();
    ASSERT_EQ(panels.FullZoomLevel, 0);
    const int32_t last = rec.TraceLength - 1;
    ASSERT_EQ(view.ZoomFirstSample, 0);
    ASSERT_EQ(view.ZoomLastSample, last);
    QWidget* full = w->pan_full->box();
    const QPoint a(full->width() * 3 / 10, full->height() * 3 / 10);
    const QPoint b(full->width() * 6 / 10, full->height() * 7 / 10);
    DragOver(full, a, b);
    QApplication::processEvents();
    QWidget* rect = w->findChild<QWidget*>("zoomrect");
    ASSERT_NE(rect, nullptr);
    ASSERT_TRUE(rect->isVisible());
    ASSERT_GT(view.ZoomFirstSample, 0);
    ASSERT_LT(view.ZoomLastSample, last);

    // At the lowest zoom "Full" is enabled and a click does nothing: the
    // rectangle and its zoom window stay. A click in the full panel left of
    // the rectangle takes the rectangle away.
    EXPECT_TRUE(w->but_fullfull->isEnabled());
    const int32_t zoomFirst = view.ZoomFirstSample, zoomLast = view.ZoomLastSample;
    QTest::mouseClick(w->but_fullfull, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(rect->isVisible());
    EXPECT_EQ(view.ZoomFirstSample, zoomFirst);
    EXPECT_EQ(view.ZoomLastSample, zoomLast);
    QTest::mouseClick(full, Qt::LeftButton, {}, QPoint(full->width() / 10, b.y()));
    QApplication::processEvents();
    EXPECT_FALSE(rect->isVisible());
    EXPECT_EQ(view.ZoomFirstSample, 0);
    EXPECT_EQ(view.ZoomLastSample, last);
    EXPECT_FLOAT_EQ(view.ZoomYMin, view.FullYMin);
    EXPECT_FLOAT_EQ(view.ZoomYMax, view.FullYMax);

    // Above it, "Full" takes a rectangle away and shows the whole recording.
    QTest::mouseClick(w->but_fullinc, Qt::LeftButton);
    DragOver(full, a, b);
    QApplication::processEvents();
    ASSERT_TRUE(rect->isVisible());
    ASSERT_TRUE(w->but_fullfull->isEnabled());
    QTest::mouseClick(w->but_fullfull, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(rect->isVisible());
    EXPECT_EQ(panels.FullZoomLevel, 0);
    EXPECT_EQ(view.ZoomFirstSample, 0);
    EXPECT_EQ(view.ZoomLastSample, last);
    if (c.tab != 1) {  // the mEPSC task keeps its windows in samples only
      EXPECT_FLOAT_EQ(view.ZoomFirstTime, view.FullFirstTime);
      EXPECT_FLOAT_EQ(view.ZoomLastTime, view.FullLastTime);
    }
    SaveGrab(w.get(), (std::string("full_clears_rect_") + c.name + ".png").c_str());
  }
}

// "Min. interburst ISI" takes typing whatever the burst algorithm, but
// commits a typed value only while "Min/Max ISI" uses it; the wheel steps it with any algorithm.
// Typing into the voltage-clamp leak edits changes only their text.
TEST_F(IdleCommandsWindowTest, SettingsEditsTakeTypingAndCommitWhereTheValueIsUsed) {
  auto w = StartWindow(prompts_);
  ClickTab(*w, 2);
  auto* edit = w->findChild<QLineEdit*>("ed_sptmininterburst");
  auto* alg = w->findChild<QComboBox*>("combo_sptburstalg");
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(alg, nullptr);
  ASSERT_EQ(alg->currentText(), "Intraburst limit");
  // The switch to the spike-train task, nothing loaded: the "Func" buttons
  // of its trace panels are enabled, also those that open no menu there.
  EXPECT_TRUE(w->pan_spike->func()->isEnabled());
  EXPECT_TRUE(w->pan_full->func()->isEnabled());
  EXPECT_TRUE(w->pan_zoom->func()->isEnabled());
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_FALSE(edit->isReadOnly());
  EXPECT_EQ(edit->toolTip(), "");
  const float start = cfg.MinInterB;
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, "2.5");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(edit->text(), "2.5");  // the typed text stands
  EXPECT_EQ(cfg.MinInterB, start);
  // The wheel steps it all the same.
  apptest::WheelNotch(edit, 120);  // one notch up over the focused edit
  EXPECT_FLOAT_EQ(cfg.MinInterB, 1.1f);
  EXPECT_EQ(edit->text(), "1.10");

  // The user picks "Min/Max ISI": the typed value is committed and used.
  alg->setFocus();
  QTest::keyClick(alg, Qt::Key_Down);
  ASSERT_EQ(alg->currentText(), "Min/Max ISI");
  ASSERT_EQ(cfg.BAlgorithm, 2u);
  EXPECT_EQ(edit->toolTip(), "");
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, "2.5");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FLOAT_EQ(cfg.MinInterB, 2.5f);
  SaveGrab(w.get(), "settings_unused_edits.png");

  ClickTab(*w, 3);
  auto* leak = w->findChild<QLineEdit*>("ed_leakresist");
  auto* tau = w->findChild<QLineEdit*>("ed_leaktimeconstant");
  ASSERT_NE(leak, nullptr);
  ASSERT_NE(tau, nullptr);
  for (QLineEdit* e : {leak, tau}) {
    SCOPED_TRACE(e->objectName().toStdString());
    EXPECT_TRUE(e->isEnabled());
    EXPECT_FALSE(e->isReadOnly());
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, "123");
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(e->text(), "123");  // only the text changed
  }
  EXPECT_EQ(leak->toolTip(), "");
  EXPECT_EQ(tau->toolTip(), "");
}

}  // namespace
}  // namespace ovn

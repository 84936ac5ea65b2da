// Manual corrections of the voltage-clamp task in the real main window,
// offscreen, driven as the user drives it: in manual mode a step locked in
// plot box 1 gets its peak dragged in the zoom panel; after another
// recording and back the step shows the corrected peak, "Corr.: 1" and an
// enabled "Reset" again, and the recording's analysis settings file holds
// the count. Pictures vc_corrections_*.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "app/vc_zoom_pixels.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "panels/zoom_vc.h"
#include "plots/vc_plots.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

constexpr int kVCTab = 3;

struct CorrectionCase {
  const char* what;
  bool nanoamps;  // the current channel in nA (read as pA)
  bool ionic;     // a cell with transient currents, else a passive one
  bool leakSub;   // "Leak subtract" ticked while correcting
  const char* countLine;
};
void PrintTo(const CorrectionCase& c, std::ostream* os) {
  *os << c.what;
}

std::string WriteSteps(const fs::path& p, const CorrectionCase& c, uint32_t seed) {
  vcsynth::Protocol protocol;
  protocol.leakdV = -40;
  protocol.seed = seed;
  protocol.nanoamps = c.nanoamps;
  vcsynth::Cell cell;
  cell.ionic = c.ionic;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << vcsynth::MakeDDF(protocol, vcsynth::Make(protocol, cell));
  return p.string();
}

class VCWindowTest : public apptest::WindowTest {
 protected:
  // The point of plot box 1 over step s, halfway up.
  static QPoint StepPoint(int s) {
    const PanelCoords& p1 = Panel(1);
    return {static_cast<int>(XPx(p1, VCStepXArray()[s])),
            static_cast<int>(p1.TopMargin + p1.PlotHeight / 2)};
  }
  // Hovers step s in plot box 1: the zoom panel shows it alone.
  // The pointer comes from a few pixels below, so that a move is seen also
  // when it rests on the point already.
  static void Hover(Tmainform& w, int s) {
    QTest::mouseMove(w.pan_pbox[1]->box(), StepPoint(s) + QPoint(0, 4));
    QApplication::processEvents();
    QTest::mouseMove(w.pan_pbox[1]->box(), StepPoint(s));
    QApplication::processEvents();
  }
  static std::string Status(Tmainform& w) { return w.plotBoxes->status(1)->text().toStdString(); }
  // Ticks or unticks "Leak subtract" as the user does.
  static void SetLeakSub(Tmainform& w, bool on) {
    auto* box = w.findChild<QCheckBox*>("cb_vcleaksub");
    ASSERT_NE(box, nullptr);
    if (box->isChecked() != on) Tick(w, "cb_vcleaksub");
    ASSERT_EQ(box->isChecked(), on);
  }
};

class VCCorrectionsWindowTest : public VCWindowTest,
                                public ::testing::WithParamInterface<CorrectionCase> {};

TEST_P(VCCorrectionsWindowTest, ADraggedPeakComesBackWithTheRecording) {
  const CorrectionCase& c = GetParam();
  const fs::path folder = dataHome_ / "recordings";
  const std::string steps = WriteSteps(folder / (std::string(c.what) + ".ddf"), c, 21);
  const std::string other = WriteSteps(folder / "other.ddf", c, 22);
  auto w = OpenWindow(kVCTab, steps);
  ASSERT_FALSE(HasFatalFailure());
  SetLeakSub(*w, c.leakSub);
  ASSERT_FALSE(HasFatalFailure());
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_EQ(w->but_autocorr->text(), "Corr");

  // Lock the step in plot box 1: it stays in the zoom panel.
  const int pick = 7;
  Hover(*w, pick);
  QTest::mouseClick(w->pan_pbox[1]->box(), Qt::LeftButton, {}, StepPoint(pick));
  QApplication::processEvents();
  ASSERT_EQ(view.SingleVCSweepView, 1);
  ASSERT_EQ(view.SelectedVCSweep, pick);
  const std::string before = Status(*w);

  // Drag its peak marker a third of the way to the top of the panel.
  QWidget* zoom = w->pan_zoom->box();
  const PanelCoords& p6 = Panel(kZoomPanel);
  double sy = 0;
  QPoint from;
  ASSERT_TRUE(VCMarkerPixel(kDragVCPeak, pick, sy, from));
  const QPoint to(from.x() + 30, ZoomRowOf(sy + (p6.YMax - sy) / 3));
  QTest::mousePress(zoom, Qt::LeftButton, {}, from);
  ASSERT_EQ(panels.DragKind, kDragVCPeak);
  MoveHeld(zoom, QPointF(from.x() + 10, from.y()));
  MoveHeld(zoom, QPointF(to));
  QTest::mouseRelease(zoom, Qt::LeftButton, {}, to);
  QApplication::processEvents();
  ASSERT_EQ(w->lab_corr->text(), "Corr.: 1");
  const std::string corrected = Status(*w);
  ASSERT_NE(corrected, before);
  SaveGrab(w.get(), (std::string("vc_corrections_") + c.what + "_dragged.png").c_str());

  // Another recording, then this one again.
  OpenInTab(*w, kVCTab, other);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 0");
  const fs::path file =
      dataHome_ / "Ovantrellium" / "Data VCl" / (std::string(c.what) + ".ddf.DAT");
  const std::string text = ReadAll(file);
  EXPECT_EQ(Count(text, c.countLine), 1) << file;
  OpenInTab(*w, kVCTab, steps);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  EXPECT_TRUE(w->but_correset->isEnabled());
  EXPECT_EQ(w->findChild<QCheckBox*>("cb_vcleaksub")->isChecked(), c.leakSub);
  Hover(*w, pick);
  ASSERT_EQ(view.SelectedVCSweep, pick);
  EXPECT_EQ(Status(*w), corrected);
  SaveGrab(w.get(), (std::string("vc_corrections_") + c.what + "_reopened.png").c_str());

  // The step beside it keeps its measured peak.
  Hover(*w, pick - 1);
  const std::string neighbour = Status(*w);
  OpenInTab(*w, kVCTab, other);
  OpenInTab(*w, kVCTab, steps);
  Hover(*w, pick - 1);
  EXPECT_EQ(Status(*w), neighbour);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, VCCorrectionsWindowTest,
    ::testing::Values(CorrectionCase{"ionic_lsub", false, true, true, "ImmaxLsubCNum=1\r\n"},
                      CorrectionCase{"ionic_raw", false, true, false, "ImmaxCNum=1\r\n"},
                      CorrectionCase{"passive_nA_lsub", true, false, true, "ImmaxLsubCNum=1\r\n"},
                      CorrectionCase{"passive_nA_raw", true, false, false, "ImmaxCNum=1\r\n"}),
    [](const auto& info) { return std::string(info.param.what); });

// The steady current of a leak pulse dragged far off: that step's leak
// resistance leaves the tolerance, the step is deselected and the mean
// leak resistance changes. After another recording and back the mean, the
// count and the file's count line are those of the corrected recording.
TEST_F(VCWindowTest, ACorrectedLeakCurrentComesBackWithItsDeselectedStep) {
  const fs::path folder = dataHome_ / "recordings";
  const CorrectionCase c{"leak", false, false, false, ""};
  const std::string steps = WriteSteps(folder / "leak.ddf", c, 31);
  const std::string other = WriteSteps(folder / "other.ddf", c, 32);
  auto w = OpenWindow(kVCTab, steps);
  ASSERT_FALSE(HasFatalFailure());
  SetLeakSub(*w, false);
  ASSERT_FALSE(HasFatalFailure());
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_EQ(w->but_autocorr->text(), "Corr");
  auto* resist = w->findChild<QLineEdit*>("ed_leakresist");
  ASSERT_NE(resist, nullptr);
  const std::string measured = resist->text().toStdString();

  // "Show leakage traces" from the zoom panel's popup.
  QWidget* zoom = w->pan_zoom->box();
  QTest::mousePress(zoom, Qt::RightButton, {}, QPoint(200, 100));
  QMenu* popup = w->findChild<QMenu*>("popup_zoomvc");
  ASSERT_NE(popup, nullptr);
  ClickItem(popup, "Show leakage traces");
  ASSERT_FALSE(HasFatalFailure());
  const int pick = 4;
  Hover(*w, pick);
  QTest::mouseClick(w->pan_pbox[1]->box(), Qt::LeftButton, {}, StepPoint(pick));
  QApplication::processEvents();
  ASSERT_EQ(view.SelectedVCSweep, pick);

  // Drag the leak pulse's steady current halfway to the top of the panel.
  const PanelCoords& p6 = Panel(kZoomPanel);
  double sy = 0;
  QPoint from;
  ASSERT_TRUE(VCMarkerPixel(kDragVCLeakEnd, pick, sy, from));
  const QPoint to(from.x(), ZoomRowOf(sy + (p6.YMax - sy) / 2));
  QTest::mousePress(zoom, Qt::LeftButton, {}, from);
  ASSERT_EQ(panels.DragKind, kDragVCLeakEnd);
  MoveHeld(zoom, QPointF(from.x(), from.y() - 5));
  MoveHeld(zoom, QPointF(to));
  QTest::mouseRelease(zoom, Qt::LeftButton, {}, to);
  QApplication::processEvents();
  ASSERT_EQ(w->lab_corr->text(), "Corr.: 1");
  const std::string corrected = resist->text().toStdString();
  EXPECT_NE(corrected, measured);
  SaveGrab(w.get(), "vc_corrections_leak_dragged.png");

  OpenInTab(*w, kVCTab, other);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 0");
  const std::string text = ReadAll(dataHome_ / "Ovantrellium" / "Data VCl" / "leak.ddf.DAT");
  EXPECT_EQ(Count(text, "IleakCNum=1\r\n"), 1);
  OpenInTab(*w, kVCTab, steps);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  EXPECT_EQ(resist->text().toStdString(), corrected);
  SaveGrab(w.get(), "vc_corrections_leak_reopened.png");
}

}  // namespace
}  // namespace ovn

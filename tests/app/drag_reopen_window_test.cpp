// A value dragged in the zoom panel is sent as a reopen gives it, in the
// real main window driven as the user drives it: manual mode, a step locked
// in plot box 1, its peak dragged in the zoom panel, Send into a CSV table;
// then another recording, this one again (its analysis settings file
// restores the correction) and Send once more. The two rows, read back from
// the table, are equal, and so are the evaluation texts; the first row
// differs from the one sent before the drag. I-V and voltage clamp. An I-V
// drag refits the dragged sweep's time constant alone, without the pass
// over all sweeps that drops a fit much worse than the others; the reopen
// runs that pass, so a time constant it drops may change the values fitted
// against current from the time constants and no other.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "panels/zoom_panel.h"
#include "panels/zoom_vc.h"
#include "plots/vc_plots.h"
#include "results/results_test_util.h"
#include "settings/analysis_settings.h"
#include "support/abf_writer.h"
#include "support/vc_synth.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

constexpr int kIVTab = 0;
constexpr int kVCTab = 3;

using Row = std::vector<std::string>;

class DragReopenWindowTest : public apptest::WindowTest {
 protected:
  // The data rows of the one CSV table in `dir` (the lines after the names
  // line beginning with "Filename" and its units line); the names line goes
  // to `names`.
  static std::vector<Row> CsvRows(const fs::path& dir, Row* names = nullptr) {
    std::vector<fs::path> tables;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".csv") tables.push_back(e.path());
    EXPECT_EQ(tables.size(), 1u) << dir;
    std::vector<Row> rows;
    if (tables.size() != 1) return rows;
    std::ifstream in(tables.front(), std::ios::binary);
    int after = -1;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (after < 0 && line.rfind("Filename,", 0) == 0) {
        after = 0;
        if (names) {
          std::stringstream cellsOf(line);
          for (std::string c; std::getline(cellsOf, c, ',');) names->push_back(c);
        }
        continue;
      }
      if (after < 0 || ++after <= 1 || line.empty()) continue;
      Row cells;
      std::stringstream cellsOf(line);
      for (std::string c; std::getline(cellsOf, c, ',');) cells.push_back(c);
      rows.push_back(cells);
    }
    return rows;
  }
  // The blocks of the voltage-clamp trace list ("Trace list", 11 columns
  // per "List", one row per step from row 6) of the one workbook in `dir`,
  // as openpyxl reads them; false without openpyxl.
  static bool TraceListBlocks(const fs::path& dir, std::vector<std::vector<Row>>& blocks) {
    fs::path book;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".xlsx") book = e.path();
    EXPECT_FALSE(book.empty()) << dir;
    testutil::XlsxBook read;
    if (book.empty() || !testutil::ReadXlsx(book, read)) return false;
    const auto sheet = read.sheets.find("Trace list");
    EXPECT_NE(sheet, read.sheets.end());
    if (sheet == read.sheets.end()) return true;
    std::map<int, std::map<int, Row>> byBlock;  // block, row
    for (const auto& [at, cell] : sheet->second) {
      if (at.first < 6 || cell.value.empty()) continue;
      Row& row = byBlock[(at.second - 1) / 11][at.first];
      row.resize(11);
      row[(at.second - 1) % 11] = cell.value;
    }
    for (auto& [k, rows] : byBlock) {
      blocks.emplace_back();
      for (auto& [r, row] : rows) blocks.back().push_back(row);
    }
    return true;
  }
  static std::string Evaluation(Tmainform& w) {
    return w.memo_evaluation->toPlainText().toStdString();
  }
  void DragIVMarkerSendAndReopen(int kind, float shift, const std::string& recording,
                                 float current);
  float dragged_ = 0;  // the current of the step whose marker was dragged (pA)
};

// The membrane time constants of the sweeps, as the zoom panel shows them.
std::vector<float> TimeConstants() {
  return std::vector<float>(iv.IVTauOn + 1, iv.IVTauOn + 1 + rec.EpisodeCount);
}

// A cell of eleven sweeps with steps of -60 .. +40 pA by 10 pA into
// 500 MOhm, firing I / 15 action potentials from +30 pA on. The steps of -10
// and +10 pA lie exactly at the default limit of the steps that count for
// resistance.
std::string WritePassiveCellAtTheLimit(const fs::path& folder) {
  fs::create_directories(folder);
  const testing::StepCell cell{.episodes = 11,
                               .first = -60,
                               .increment = 10,
                               .megaohms = 500,
                               .firingFrom = 30,
                               .paPerSpike = 15};
  return testing::SaveABF(testing::MakeStepCell(cell), (folder / "passive_cell.abf").string());
}

// I-V: one marker of the step of `current` pA of `recording` dragged `shift`
// mV (the marker `kind` of the zoom panel: 1 peak, 2 steady state, 4
// baseline). The row holds the resistances at rest from the V-I lines
// (Rmaxv0 from the peaks, Rendv0 from the steady potentials), the resting
// potential, the sag and the time constants and capacitance against
// current, all of which the markers feed. The rows are equal; only where
// the reopen dropped a time constant that the drag kept may MTau0 and MCap0
// differ.
void DragReopenWindowTest::DragIVMarkerSendAndReopen(int kind, float shift,
                                                     const std::string& recording, float current) {
  const fs::path dir = fs::path(recording).parent_path();
  const fs::path other = dir / "other.abf";
  fs::copy_file(recording, other, fs::copy_options::skip_existing);
  auto w = OpenWindow(kIVTab, recording);
  ASSERT_FALSE(HasFatalFailure());
  ChooseOutput(*w, 1);
  ASSERT_FALSE(HasFatalFailure());
  Send(*w);
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_EQ(w->but_autocorr->text(), "Corr");

  int step = 0;
  for (int s = 1; s <= rec.EpisodeCount && !step; ++s)
    if (std::fabs(iv.IVIstep[s] - current) < 2) step = s;
  ASSERT_GT(step, 0);
  dragged_ = iv.IVIstep[step];
  LockStep(*w, iv.IVIstep[step]);
  ASSERT_EQ(view.SingleSweepView, 1);
  ASSERT_EQ(view.SelectedSweep, step);
  float mx = 0, my = 0;
  ASSERT_TRUE(IVFeaturePosition(kind, step, mx, my));
  float* const marker = kind == 1 ? iv.IVVmMax : kind == 2 ? iv.IVVmEnd : iv.IVVrest;
  const float level = marker[step];
  const QPoint from(static_cast<int>(std::lround(mx)), static_cast<int>(std::lround(my)));
  const QPoint to(from.x(), static_cast<int>(std::lround(YPx(Panel(kZoomPanel), level + shift))));
  DragInZoom(*w, from, to);
  ASSERT_EQ(w->lab_corr->text(), "Corr.: 1");
  EXPECT_NEAR(marker[step], level + shift, 0.5);
  // A step of at least the limit keeps its resistance.
  if (std::fabs(iv.IVIstep[step]) >= cfg.IVResistLimit) {
    EXPECT_NE(iv.IVRmax[step], 0.0f);
  }
  const std::string dragged = Evaluation(*w);
  const std::vector<float> draggedTaus = TimeConstants();
  Send(*w);
  SaveGrab(w.get(), ("drag_reopen_iv_dragged_" + std::to_string(kind) + ".png").c_str());

  OpenInTab(*w, kIVTab, other.string());
  OpenInTab(*w, kIVTab, recording);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  EXPECT_EQ(Evaluation(*w), dragged);
  const std::vector<float> reopenedTaus = TimeConstants();
  Send(*w);
  SaveGrab(w.get(), ("drag_reopen_iv_reopened_" + std::to_string(kind) + ".png").c_str());

  // Sweeps whose time constant the reopen dropped; every other one is the
  // same.
  ASSERT_EQ(draggedTaus.size(), reopenedTaus.size());
  int dropped = 0;
  for (size_t k = 0; k < draggedTaus.size(); ++k) {
    if (draggedTaus[k] != 0 && reopenedTaus[k] == 0) {
      ++dropped;
      continue;
    }
    EXPECT_NEAR(reopenedTaus[k], draggedTaus[k], 1e-3 * draggedTaus[k]) << "sweep " << k + 1;
  }
  std::printf("time constants the reopen dropped: %d\n", dropped);

  Row names;
  std::vector<Row> rows = CsvRows(dir, &names);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[0], rows[1]);
  ASSERT_EQ(rows[1].size(), names.size());
  ASSERT_EQ(rows[2].size(), names.size());
  for (size_t c = 0; c < names.size(); ++c) {
    if (dropped > 0 && (names[c] == "MTau0" || names[c] == "MCap0")) continue;
    EXPECT_EQ(rows[1][c], rows[2][c]) << names[c];
  }
}

TEST_F(DragReopenWindowTest, ADraggedIVPeakIsSentAsTheReopenSendsIt) {
  DragIVMarkerSendAndReopen(1, 4, Recording(kIVFile), -49);
}

TEST_F(DragReopenWindowTest, ADraggedIVSteadyStateIsSentAsTheReopenSendsIt) {
  DragIVMarkerSendAndReopen(2, 4, Recording(kIVFile), -49);
}

TEST_F(DragReopenWindowTest, ADraggedIVBaselineIsSentAsTheReopenSendsIt) {
  DragIVMarkerSendAndReopen(4, -2, Recording(kIVFile), -49);
}

// A step of exactly the limit (10 pA) counts for resistance on either path:
// its peak or its baseline dragged, the step keeps its resistance, and the
// lines of resistance against current fitted with it are sent as the reopen
// sends them.
TEST_F(DragReopenWindowTest, ADraggedPeakOfAStepAtTheLimitIsSentAsTheReopenSendsIt) {
  const std::string cell = WritePassiveCellAtTheLimit(CopiesFolder());
  DragIVMarkerSendAndReopen(1, 1, cell, -10);
  EXPECT_EQ(dragged_, -cfg.IVResistLimit);
}

TEST_F(DragReopenWindowTest, ADraggedBaselineOfAStepAtTheLimitIsSentAsTheReopenSendsIt) {
  const std::string cell = WritePassiveCellAtTheLimit(CopiesFolder());
  DragIVMarkerSendAndReopen(4, 1, cell, 10);
  EXPECT_EQ(dragged_, cfg.IVResistLimit);
}

// Voltage clamp: the peak of a step of an ionic cell a third of the way to
// the top of the panel and 30 px later, then its holding current.
TEST_F(DragReopenWindowTest, DraggedVoltageClampCurrentsAreSentAsTheReopenSendsThem) {
  const fs::path dir = CopiesFolder();
  fs::create_directories(dir);
  const std::string steps = apptest::WriteVCStepsFile(dir / "steps.ddf");
  const fs::path other = vcsynth::WriteIonicStepsDDF(dir / "other.ddf", 22);
  auto w = OpenWindow(kVCTab, steps);
  ASSERT_FALSE(HasFatalFailure());
  ChooseOutput(*w, 0);  // the voltage-clamp results go to the workbook only
  ASSERT_FALSE(HasFatalFailure());
  // Send, then "List": the steps' values as a block of the trace list.
  const auto SendAndList = [&] {
    Send(*w);
    QTest::mouseClick(w->but_eventlist, Qt::LeftButton);
    QApplication::processEvents();
  };
  SendAndList();
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_EQ(w->but_autocorr->text(), "Corr");

  const int pick = 7;
  LockStep(*w, VCStepXArray()[pick]);
  ASSERT_EQ(view.SingleVCSweepView, 1);
  ASSERT_EQ(view.SelectedVCSweep, pick);
  const PanelCoords& p6 = Panel(kZoomPanel);
  for (int kind : {kDragVCPeak, kDragVCBaseline}) {
    double sx = 0, sy = 0;
    ASSERT_TRUE(VCFeatureData(kind, pick, sx, sy));
    const QPoint from(static_cast<int>(std::lround(XPx(p6, sx))),
                      static_cast<int>(std::lround(YPx(p6, sy))));
    const QPoint to(from.x() + (kind == kDragVCPeak ? 30 : 0),
                    static_cast<int>(std::lround(YPx(p6, sy + (p6.YMax - sy) / 3))));
    DragInZoom(*w, from, to);
  }
  ASSERT_EQ(w->lab_corr->text(), "Corr.: 2");
  const std::string dragged = Evaluation(*w);
  const std::string resistance = w->findChild<QLineEdit*>("ed_leakresist")->text().toStdString();
  SendAndList();
  SaveGrab(w.get(), "drag_reopen_vc_dragged.png");

  OpenInTab(*w, kVCTab, other.string());
  OpenInTab(*w, kVCTab, steps);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 2");
  EXPECT_EQ(Evaluation(*w), dragged);
  EXPECT_EQ(w->findChild<QLineEdit*>("ed_leakresist")->text().toStdString(), resistance);
  SendAndList();
  SaveGrab(w.get(), "drag_reopen_vc_reopened.png");

  std::vector<std::vector<Row>> blocks;
  if (!TraceListBlocks(dir, blocks)) GTEST_SKIP() << "openpyxl not available";
  ASSERT_EQ(blocks.size(), 3u);
  ASSERT_GE(blocks[1].size(), static_cast<size_t>(pick));
  EXPECT_NE(blocks[0], blocks[1]);
  // The currents and what the drag computes from them; the capacitance
  // peak (the last column) is no value of the drag, and only the reopen
  // measures it again.
  ASSERT_EQ(blocks[1].size(), blocks[2].size());
  for (size_t r = 0; r < blocks[1].size(); ++r)
    for (size_t c = 0; c + 1 < blocks[1][r].size(); ++c)
      EXPECT_EQ(blocks[1][r][c], blocks[2][r][c]) << "row " << r << ", column " << c;
}

// A drag, then a task switch and back: the recording opened again comes
// with its drag (the switch kept it in the recording's analysis settings
// file) and shows what the drag showed.
TEST_F(DragReopenWindowTest, ATaskSwitchKeepsTheDragOfTheRecordingItUnloads) {
  const std::string recording = Recording(kIVFile);
  auto w = OpenWindow(kIVTab, recording);
  ASSERT_FALSE(HasFatalFailure());
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_EQ(w->but_autocorr->text(), "Corr");
  int step = 0;
  for (int s = 1; s <= rec.EpisodeCount && !step; ++s)
    if (std::fabs(iv.IVIstep[s] + 50) < 2) step = s;
  ASSERT_GT(step, 0);
  LockStep(*w, iv.IVIstep[step]);
  float mx = 0, my = 0;
  ASSERT_TRUE(IVFeaturePosition(1, step, mx, my));
  const QPoint from(static_cast<int>(std::lround(mx)), static_cast<int>(std::lround(my)));
  DragInZoom(*w, from, from - QPoint(0, 20));
  ASSERT_EQ(w->lab_corr->text(), "Corr.: 1");
  const float dragged = iv.IVVmMax[step];
  const std::string evaluation = Evaluation(*w);

  ClickTab(*w, kVCTab);
  OpenInTab(*w, kIVTab, recording);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  EXPECT_EQ(iv.IVVmMax[step], dragged);
  EXPECT_EQ(Evaluation(*w), evaluation);
}

// A recording whose voltage and current both lie on channel 0 as its
// reader lays it out: the acquisition dialog can show that only as two
// "Membrane current" channels. With a drag stored and restored by a reopen,
// and a setting committed since, channel 0 named "Membrane potential" in
// the dialog and OK map the current
// to channel 1, which holds no step: the re-run is refused in the words of
// an open of that layout, and the recording stays loaded as it was before
// the OK (the drag, the evaluation, the box's line, Send). Nothing of the
// refused layout is stored: the next reopen reads the recording as the one
// before did (not a holding current of 0.0 pA and resistances of 0.0).
TEST_F(DragReopenWindowTest, AFailedAcquisitionRerunKeepsTheRecordingAndStoresNothingOfItsLayout) {
  const std::string recording = Recording("18702001-step.abf");
  auto w = OpenWindow(kIVTab, recording);
  ASSERT_FALSE(HasFatalFailure());
  auto* status2 = w->findChild<QLabel*>("pan_pbox2_status");
  ASSERT_NE(status2, nullptr);
  EXPECT_NE(Evaluation(*w).find("Holding current: -11.6 pA"), std::string::npos);
  EXPECT_EQ(status2->text(), "Rmax0 | Rend0 [MOhm]: 1407.7 | 1152.8");
  QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
  ASSERT_EQ(w->but_autocorr->text(), "Corr");
  int step = 0;
  float mx = 0, my = 0;
  // Steps of nearly one current stand in box 1 at their start times.
  for (int s = rec.EpisodeCount; s >= 1 && !step; --s) {
    LockStep(*w, iv.IVIrregularSteps ? rec.EpisodeStartTime[s] : iv.IVIstep[s]);
    if (view.SingleSweepView && view.SelectedSweep == s && IVFeaturePosition(1, s, mx, my))
      step = s;
  }
  ASSERT_GT(step, 0);
  const QPoint from(static_cast<int>(std::lround(mx)), static_cast<int>(std::lround(my)));
  DragInZoom(*w, from, from - QPoint(0, 20));
  ASSERT_EQ(w->lab_corr->text(), "Corr.: 1");
  const float dragged = iv.IVVmMax[step];
  OpenInTab(*w, kIVTab, kIVFile);  // the drag is written with its recording
  OpenInTab(*w, kIVTab, recording);
  ASSERT_EQ(w->lab_corr->text(), "Corr.: 1");
  ASSERT_EQ(iv.IVVmMax[step], dragged);
  const std::string evaluation = Evaluation(*w);
  const QString resistances = status2->text();
  EXPECT_NE(evaluation.find("Holding current: -11.6 pA"), std::string::npos) << evaluation;
  const QString caption = w->windowTitle();
  const fs::path settingsFile = AnalysisSettingsPath(1);
  ASSERT_FALSE(settingsFile.empty());
  // A setting committed with its own value: the file is written again when
  // the recording is left (with the channel map in force).
  auto* limit = w->findChild<QLineEdit*>("ed_ivresistlimit");
  ASSERT_NE(limit, nullptr);
  Type(limit, limit->text());
  ASSERT_EQ(Evaluation(*w), evaluation);
  const std::string written = ReadAll(settingsFile);

  QStringList roles;
  ASSERT_TRUE(apptest::UseAcquisitionSettings(*w, [&](Tchsettingsform& acq) {
    for (int ch = 0; ch < 2; ++ch) roles << acq.combo_var[ch]->currentText();
    acq.combo_var[0]->setCurrentIndex(acq.combo_var[0]->findText("Membrane potential"));
    QTest::mouseClick(acq.but_ok, Qt::LeftButton);
  }));
  EXPECT_EQ(roles, QStringList({"Membrane current", "Membrane current"}));
  // Told as an open of such a layout is told.
  EXPECT_EQ(prompts_.warnings, std::vector<std::string>{"No current steps found in "
                                                        "18702001-step.abf\r"});
  prompts_.warnings.clear();
  EXPECT_EQ(rec.DataLoaded, 1);
  EXPECT_EQ(w->windowTitle(), caption);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  EXPECT_TRUE(w->but_saveres->isEnabled());
  EXPECT_EQ(Evaluation(*w), evaluation);
  EXPECT_EQ(status2->text(), resistances);
  EXPECT_EQ(iv.IVVmMax[step], dragged);
  EXPECT_EQ(ReadAll(settingsFile), written);
  // The analysis run again (the setting committed once more) finds the
  // steps and sweeps of the recording as it was.
  Type(limit, limit->text());
  EXPECT_EQ(Evaluation(*w), evaluation);
  EXPECT_EQ(status2->text(), resistances);
  EXPECT_EQ(iv.IVVmMax[step], dragged);

  OpenInTab(*w, kIVTab, kIVFile);
  const std::string saved = ReadAll(settingsFile);
  EXPECT_EQ(saved.find("ImCh0="), std::string::npos) << saved.substr(0, 600);
  OpenInTab(*w, kIVTab, recording);
  EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  EXPECT_EQ(iv.IVVmMax[step], dragged);
  EXPECT_EQ(Evaluation(*w), evaluation);
  EXPECT_EQ(status2->text(), resistances);
  std::printf("after the reopen: %s\n", status2->text().toStdString().c_str());
}

// Two corrections, Reset, one more drag: the count shows the one
// correction left, as the reopen (from the recording's analysis settings
// file) shows it. I-V (peak and steady state of the -49 pA step) and
// voltage clamp (peak and holding current of a step).
TEST_F(DragReopenWindowTest, ResetStartsTheCountAgainForTheNextDrag) {
  struct Case {
    const char* name;
    int tab;
    int kinds[2];
  };
  const Case cases[] = {{"iv", kIVTab, {1, 2}}, {"vc", kVCTab, {kDragVCPeak, kDragVCBaseline}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = CopiesFolder() / c.name;
    fs::create_directories(dir);
    fs::path recording, other;
    if (c.tab == kIVTab) {
      recording = dir / "cell.abf";
      other = dir / "other.abf";
      fs::copy_file(Recording(kIVFile), recording, fs::copy_options::skip_existing);
      fs::copy_file(recording, other, fs::copy_options::skip_existing);
    } else {
      recording = apptest::WriteVCStepsFile(dir / "steps.ddf");
      other = vcsynth::WriteIonicStepsDDF(dir / "other.ddf", 22);
    }
    auto w = OpenWindow(c.tab, recording.string());
    ASSERT_FALSE(HasFatalFailure());
    QTest::mouseClick(w->but_autocorr, Qt::LeftButton);
    ASSERT_EQ(w->but_autocorr->text(), "Corr");
    int step = 7;
    if (c.tab == kIVTab) {
      step = 0;
      for (int s = 1; s <= rec.EpisodeCount && !step; ++s)
        if (std::fabs(iv.IVIstep[s] + 50) < 2) step = s;
      ASSERT_GT(step, 0);
    }
    const double x = c.tab == kIVTab ? iv.IVIstep[step] : VCStepXArray()[step];
    // The marker `kind` of the step moved 20 px up in the zoom panel.
    const auto drag = [&](int kind) {
      if (c.tab == kIVTab ? !view.SingleSweepView : !view.SingleVCSweepView) LockStep(*w, x);
      QPoint from;
      if (c.tab == kIVTab) {
        float mx = 0, my = 0;
        ASSERT_TRUE(IVFeaturePosition(kind, step, mx, my));
        from = QPoint(static_cast<int>(std::lround(mx)), static_cast<int>(std::lround(my)));
      } else {
        double sx = 0, sy = 0;
        ASSERT_TRUE(VCFeatureData(kind, step, sx, sy));
        const PanelCoords& p6 = Panel(kZoomPanel);
        from = QPoint(static_cast<int>(std::lround(XPx(p6, sx))),
                      static_cast<int>(std::lround(YPx(p6, sy))));
      }
      DragInZoom(*w, from, from - QPoint(0, 20));
    };
    drag(c.kinds[0]);
    drag(c.kinds[1]);
    ASSERT_EQ(w->lab_corr->text(), "Corr.: 2");
    ASSERT_TRUE(w->but_correset->isEnabled());
    QTest::mouseClick(w->but_correset, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(w->lab_corr->text(), "Corr.: 0");
    drag(c.kinds[0]);
    EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
    SaveGrab(w.get(), (std::string("drag_reopen_reset_") + c.name + ".png").c_str());

    OpenInTab(*w, c.tab, other.string());
    OpenInTab(*w, c.tab, recording.string());
    EXPECT_EQ(w->lab_corr->text(), "Corr.: 1");
  }
}

}  // namespace
}  // namespace ovn

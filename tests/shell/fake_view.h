// A ShellView that records what the sequences ask of the window.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analysis/mepsc/mepsc_fit.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "shell/navigation.h"
#include "shell/sequences.h"
#include "shell/shell_state.h"
#include "shell/shell_view.h"
#include "support/custom_filters.h"
#include "support/test_work.h"

namespace ovn::testing {

class FakeView : public ShellView {
 public:
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
  void ShowInformation(const std::string& text) override { informations.push_back(text); }
  bool AskOkCancel(const std::string& text) override {
    questions.push_back(text);
    return answerOk;
  }
  void ShowAcquisitionSettings() override { ++acquisitionDialogs; }
  void SaveAnalysisSettings(int task) override {
    saved.push_back(task);
    workersWhenSaved.push_back(workers.RunningWorkers);
    loadedWhenSaved.push_back(rec.DataLoaded);
  }
  void LoadAnalysisSettings(int task) override { loadedSettings.push_back(task); }
  void ShowNothingRestored(int task) override { blackTitles.push_back(task); }
  void EndWorkbookSession() override { ++workbookSessionsEnded; }
  void SetCaption(const std::string& text) override { caption = text; }
  void EnableSendAndList(bool e) override { sendEnabled = e; }
  void SetCalcTimeText(const std::string& t) override { calcText = t; }
  void SetDisplayTimeText(const std::string& t) override { displayText = t; }
  void SetCorrText(const std::string& t) override { corrText = t; }
  void SetEvaluationText(const std::string& t) override { evaluation = t; }
  void AddEvaluationLine(const std::string& t) override { evaluationLines.push_back(t); }
  void SetPlotBoxTitle(int box, const std::string& t) override { titles[box] = t; }
  void SetBusyCursor(bool busy) override { busyCursor = busy; }
  void ApplyTaskLook(int task) override { looks.push_back(task); }
  void ResetCellTypeCombos() override { ++cellTypeResets; }
  void FillMeaCombos() override { ++meaComboFills; }
  void FillMeaElectrodeCombo() override { ++meaElectrodeFills; }
  void ShowCellImage(const std::string& recordingPath) override {
    cellImages.push_back(recordingPath);
  }
  void LayOut() override { ++layouts; }
  void RepaintPanel(int panel) override {
    repaints.push_back(panel);
    if (onRepaint) onRepaint(panel);
  }
  bool PlotBoxVisible(int box) override { return box <= visibleBoxes; }
  void UpdatePboxStatus(int box) override { statusLines.push_back(box); }
  void ProcessPendingEvents() override {
    ++eventPumps;
    if (onPump) onPump();
  }
  void Beep() override { ++beeps; }
  bool Send() override {
    sends.push_back(rec.DataLoaded ? open_state.DataFileName : std::string());
    if (onSend) onSend();
    return rec.DataLoaded && sendWrites;
  }
  void EnableTaskTabs(bool e) override {
    tabsEnabled = e;
    tabChanges.push_back(e);
  }
  void SelectTaskPage(int task) override { pages.push_back(task); }
  void UpdateRecentMenu() override { ++recentMenuUpdates; }
  void ShowManualMode(bool manual) override { manualShown.push_back(manual); }

  std::vector<std::string> sends;
  std::vector<int> pages;
  std::vector<bool> tabChanges, manualShown;
  bool tabsEnabled = true;
  int beeps = 0, eventPumps = 0, recentMenuUpdates = 0;
  std::function<void()> onPump, onSend;
  bool sendWrites = true;  // what Send answers for a loaded recording
  void SetEditText(const std::string& control, const std::string& text) override {
    edits[control] = text;
  }
  std::string GetEditText(const std::string& control) override {
    const auto it = edits.find(control);
    return it == edits.end() ? std::string() : it->second;
  }
  void SetComboIndex(const std::string& combo, int index) override { combos[combo] = index; }
  void SetCheckBox(const std::string& box, bool on) override { checkBoxes[box] = on; }
  void HideZoomRect() override { ++zoomRectHides; }
  void EnableMenuItem(const std::string& control, bool enabled) override {
    enabledItems[control] = enabled;
  }

  std::vector<int> blackTitles;
  std::vector<std::string> warnings, informations, questions, cellImages;
  bool busyCursor = false;
  int cellTypeResets = 0, meaComboFills = 0, meaElectrodeFills = 0;
  std::vector<int> saved, workersWhenSaved, loadedWhenSaved, loadedSettings, looks, repaints,
      statusLines;
  std::map<int, std::string> titles;
  std::map<std::string, std::string> edits;
  std::map<std::string, bool> enabledItems;
  std::map<std::string, int> combos;
  std::map<std::string, bool> checkBoxes;
  std::string caption, calcText, displayText, corrText, evaluation;
  std::vector<std::string> evaluationLines;
  bool sendEnabled = false;
  bool answerOk = true;
  int acquisitionDialogs = 0;
  int layouts = 0;
  int zoomRectHides = 0;
  int workbookSessionsEnded = 0;
  int visibleBoxes = 2;
  std::function<void(int)> onRepaint;

  // How often `panel` was repainted.
  int Repaints(int panel) const {
    return static_cast<int>(std::count(repaints.begin(), repaints.end(), panel));
  }
};

// Tests of the sequences over the stores: the sample store reserved once per
// suite; before each test the start values of the shared tables and
// settings, an empty recording, event store and view, fresh panel records
// and shell state.
class ShellStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ReserveSampleStore()); }
  static void TearDownTestSuite() { ReleaseSampleStore(); }
  void SetUp() override {
    InitShared();
    ResetRecordingStore();
    ResetEventStore();
    // The stimulus markers of a recording an earlier test opened.
    markers = StimMarkerState{};
    InitPanelRecords();
    static const ViewState fresh{};
    view = fresh;
    shell = ShellState{};
  }
};

// ShellStoreTest with the work the workers hand back run through a queue the
// test drains; every worker has finished before the next test.
class DispatchedShellTest : public ShellStoreTest {
 protected:
  void SetUp() override {
    ShellStoreTest::SetUp();
    SetGuiDispatcher(&dispatcher_);
  }
  void TearDown() override {
    WaitForWorkers();
    SetGuiDispatcher(nullptr);
  }
  // The folder <prefix><test name> of the work folder, emptied, as the
  // program data folder, and no folder to step through yet.
  static std::filesystem::path UseOwnDataFolder(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir =
        std::filesystem::path(OVN_TEST_WORK) / (prefix + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    shell.SettingsFolder = dir.string() + "/";
    nav = NavState{};
    return dir;
  }
  QueueDispatcher dispatcher_;
};

// DispatchedShellTest in the mEPSC task with the first layout, no fit state
// left by an earlier test, and a fake window.
class MepscShellTest : public DispatchedShellTest {
 protected:
  void SetUp() override {
    DispatchedShellTest::SetUp();
    ResetMepscFitState();
    cfg.CurrentTask = 2;
    cfg.LayoutMode = 1;
  }
  FakeView v;
};

}  // namespace ovn::testing

// A ShellView that records what the sequences ask of the window.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/stores.h"
#include "foundation/threads.h"
#include "shell/shell_view.h"

namespace ovn::testing {

class FakeView : public ShellView {
 public:
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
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
  void EndWorkbookSession() override { ++workbookSessionsEnded; }
  void SetCaption(const std::string& text) override { caption = text; }
  void EnableSendAndList(bool e) override { sendEnabled = e; }
  void SetCalcTimeText(const std::string& t) override { calcText = t; }
  void SetDisplayTimeText(const std::string& t) override { displayText = t; }
  void SetCorrText(const std::string& t) override { corrText = t; }
  void SetEvaluationText(const std::string& t) override { evaluation = t; }
  void SetPlotBoxTitle(int box, const std::string& t) override { titles[box] = t; }
  void ApplyTaskLook(int task) override { looks.push_back(task); }
  void LayOut() override { ++layouts; }
  void RepaintPanel(int panel) override {
    repaints.push_back(panel);
    if (onRepaint) onRepaint(panel);
  }
  bool PlotBoxVisible(int box) override { return box <= visibleBoxes; }
  void UpdatePboxStatus(int box) override { statusLines.push_back(box); }
  void SetEditText(const std::string& control, const std::string& text) override {
    edits[control] = text;
  }
  void EnableMenuItem(const std::string& control, bool enabled) override {
    enabledItems[control] = enabled;
  }

  std::vector<std::string> warnings, questions;
  std::vector<int> saved, workersWhenSaved, loadedWhenSaved, loadedSettings, looks, repaints,
      statusLines;
  std::map<int, std::string> titles;
  std::map<std::string, std::string> edits;
  std::map<std::string, bool> enabledItems;
  std::string caption, calcText, displayText, corrText, evaluation;
  bool sendEnabled = false;
  bool answerOk = true;
  int acquisitionDialogs = 0;
  int layouts = 0;
  int workbookSessionsEnded = 0;
  int visibleBoxes = 2;
  std::function<void(int)> onRepaint;
};

}  // namespace ovn::testing

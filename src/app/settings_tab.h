// The controls of the five settings pages ("I-V", "mEPSCs", "SpTrain",
// "VClamp", "MEA"): the numeric edits, each in a small framed panel with its
// label, the check boxes and the combo boxes. Their signals go to the
// settings-tab handlers of the shell; the settings files reach the controls
// through this class as their SettingsView.
//
// An edit's change event is the end of a change the user made (Enter, or
// leaving an edit whose text was edited); text set by code does not raise it.
// The window's wheel steps the settings edit that has the keyboard focus,
// wherever the pointer is; with no settings edit focused it changes no
// setting. GUI thread only.
#pragma once

#include <QObject>
#include <map>
#include <string>

#include "settings/settings_view.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QTabWidget;
class QWidget;

namespace ovn {

class Tmainform;

class SettingsTab : public QObject, public SettingsView {
 public:
  // Fills the pages of `tabs` (already holding the five pages, each with its
  // title label) and shows the current settings.
  SettingsTab(Tmainform& window, QTabWidget* tabs);

  QLineEdit* Edit(const std::string& name) const;
  QCheckBox* Check(const std::string& name) const;
  QComboBox* Combo(const std::string& name) const;
  // FormMouseWheel: steps the focused settings edit, if any; delta > 0 is up.
  // Called once per notch by the main window's wheel event.
  void Wheel(int delta);
  // Every control shows its setting again (with the guard semantics of code).
  void ShowSettings();

  // ---- SettingsView ----
  void SetEditText(std::string_view edit, const std::string& text) override;
  std::string GetEditText(std::string_view edit) override;
  void SetChecked(std::string_view control, bool on) override;
  void SetComboIndex(std::string_view combo, int index) override;
  void SetEnabled(std::string_view control, bool on) override;
  void SetVisible(std::string_view control, bool on) override;
  void SetCaption(std::string_view control, const std::string& text) override;
  void SetLabelColor(std::string_view label, uint32_t argb) override;
  void SetSwatchColor(std::string_view swatch, uint32_t argb) override;
  void FillCellTypeCombos() override;
  void ShowCorrCount(int32_t count) override;
  void SetIgnoredSectionColors(uint32_t argb) override;
  void SetPlotAutoscale(int box) override;
  void RecalcTraceYRange() override;
  void ShowMessage(const std::string& text) override;
  bool GetWindowBounds(WindowBounds& out) override;
  void SetWindowBounds(const WindowBounds& b) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPage(int task, QWidget* page);
  QObject* FindControl(std::string_view name) const;

  Tmainform& w_;
  std::map<std::string, QLineEdit*, std::less<>> edits_;
  std::map<std::string, QFrame*, std::less<>> frames_;  // the panel of each edit
  std::map<std::string, QCheckBox*, std::less<>> checks_;
  std::map<std::string, QComboBox*, std::less<>> combos_;
};

}  // namespace ovn

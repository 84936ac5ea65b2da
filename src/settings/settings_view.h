// What the settings files show in the main window, and what they read from
// it. The main window implements this interface; tests fake it; programs
// without a window (ovn-probe, the fuzz harnesses) use NoWindowSettingsView.
// Controls are named as the window names them
// ("ed_ivresistlimit", "cb_mipsc", "m_loadsettings", "lab_ivsettings").
//
// Before the readers set an edit, check box or combo box they raise
// cfg.CodeChangeGuard, so that the control's change handler clears the guard
// and returns without committing; menu items are ticked without the guard.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ovn {

// Window position and size in pixels.
struct WindowBounds {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

class SettingsView {
 public:
  virtual ~SettingsView() = default;

  // Controls.
  virtual void SetEditText(std::string_view edit, const std::string& text) = 0;
  // The text the edit holds now (what the user typed); empty without a window.
  virtual std::string GetEditText(std::string_view edit) = 0;
  virtual void SetChecked(std::string_view control, bool on) = 0;  // check boxes and menu ticks
  virtual void SetComboIndex(std::string_view combo, int index) = 0;
  virtual void SetEnabled(std::string_view control, bool on) = 0;
  virtual void SetVisible(std::string_view control, bool on) = 0;
  virtual void SetCaption(std::string_view control, const std::string& text) = 0;
  virtual void SetLabelColor(std::string_view label, uint32_t argb) = 0;
  virtual void SetSwatchColor(std::string_view swatch, uint32_t argb) = 0;

  // Window routines the readers call.
  virtual void FillCellTypeCombos() = 0;          // refill for cfg.SelBrainArea
  virtual void ShowCorrCount(int32_t count) = 0;  // the "Corr.: " label
  virtual void SetIgnoredSectionColors(uint32_t argb) = 0;
  virtual void SetPlotAutoscale(int box) = 0;  // PanelCoords.Autoscale of plot box 1..4
  virtual void RecalcTraceYRange() = 0;        // after ignored sections were restored
  // One message box naming a damaged file; the readers call it at most once per file.
  virtual void ShowMessage(const std::string& text) = 0;

  // Window geometry; false from the getter stands for a window that has
  // none: the settings file then keeps the values it read.
  virtual bool GetWindowBounds(WindowBounds& out) = 0;
  virtual void SetWindowBounds(const WindowBounds& b) = 0;
};

// The settings files without a window: every control call does nothing, the
// edits read as empty, geometry and colours are unknown, and a damaged
// file's message is dropped (the caller reports the outcome itself).
class NoWindowSettingsView : public SettingsView {
 public:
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
};

}  // namespace ovn

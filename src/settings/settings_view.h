// What the settings files show in the main window, and what they read from
// it. The main window implements this interface; tests fake it; ovn-probe
// uses the do-nothing default. Controls are named as the window names them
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

// The panel colours of the colour dialog (ARGB): full-trace panel, zoom and
// spike panels, plot boxes 1-4, and the axis and grid colours of panels 1-8.
struct PanelColorSet {
  uint32_t fullBack = 0xFFFFFFFF;
  uint32_t zoomBack = 0xFFFFFFFF;
  uint32_t plotBack = 0xFFFFFFFF;
  uint32_t axis = 0xFF000000;
  uint32_t grid = 0xFFD3D3D3;
};

class SettingsView {
 public:
  virtual ~SettingsView() = default;

  // Controls.
  virtual void SetEditText(std::string_view edit, const std::string& text) {}
  // The text the edit holds now (what the user typed); empty without a window.
  virtual std::string GetEditText(std::string_view edit) { return {}; }
  virtual void SetChecked(std::string_view control, bool on) {}  // check boxes and menu ticks
  virtual void SetComboIndex(std::string_view combo, int index) {}
  virtual void SetEnabled(std::string_view control, bool on) {}
  virtual void SetVisible(std::string_view control, bool on) {}
  virtual void SetCaption(std::string_view control, const std::string& text) {}
  virtual void SetLabelColor(std::string_view label, uint32_t argb) {}
  virtual void SetSwatchColor(std::string_view swatch, uint32_t argb) {}

  // Window routines the readers call.
  virtual void FillCellTypeCombos() {}          // refill for cfg.SelBrainArea
  virtual void ShowCorrCount(int32_t count) {}  // the "Corr.: " label
  virtual void SetIgnoredSectionColors(uint32_t argb) {}
  virtual void SetPlotAutoscale(int box) {}  // PanelCoords.Autoscale of plot box 1..4
  virtual void RecalcTraceYRange() {}        // after ignored sections were restored
  // One message box naming a damaged file; the readers call it at most once per file.
  virtual void ShowMessage(const std::string& text) {}

  // Window geometry and panel colours. The defaults stand for a window that
  // has none (ovn-probe): the settings file then keeps the values it read.
  virtual bool GetWindowBounds(WindowBounds& out) { return false; }
  virtual void SetWindowBounds(const WindowBounds& b) {}
  virtual bool GetPanelColors(PanelColorSet& out) { return false; }
  virtual void SetPanelColors(const PanelColorSet& c) {}
};

}  // namespace ovn

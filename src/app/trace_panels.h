// The full-trace and zoom panels in the main window: renders them with the
// painters of panels/ into their bitmaps and onto their paint boxes' screen
// images, turns the boxes' mouse events, the scroll bar, the "+", "-",
// "Full", "<" and ">" buttons and the 58 ms scroll timer into the handlers'
// plain values, and gives the handlers the window's services (PanelHost).
// GUI thread only.
#pragma once

#include <QTimer>

#include "panels/panel_state.h"

namespace ovn {

class Tmainform;

class TracePanels : public PanelHost {
 public:
  explicit TracePanels(Tmainform& window);

  // Renders panel 5, 6 or 7 for the box's size when a painter of panels/ draws
  // it in the current task; false leaves the panel to the window.
  bool Render(int panel, int width, int height);

  // ---- PanelHost ----
  void RepaintPanel(int panel) override;
  void RepaintPlotBoxes() override;
  void UpdateZoomStatistics() override;
  void ShowZoomRect(float left, float top, float width, float height) override;
  void HideZoomRect() override;
  void SetScrollBar(double value, double viewport) override;
  void SetScrollTimer(bool running) override;
  void ShowPopup(PanelPopup popup, int panel, float x, float y) override;
  void StartDisplayTimer() override;
  void ShowDisplayTime() override;

  QTimer* timer_scroll = nullptr;

 private:
  Tmainform& w_;
};

}  // namespace ovn

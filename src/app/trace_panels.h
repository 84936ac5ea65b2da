// The full-trace, zoom and spike panels in the main window: renders them with the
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
  void UpdateZoomStatisticsOfDragMove() override;
  void FinishZoomRectDrag() override;
  void ShowZoomRect(float left, float top, float width, float height) override;
  void HideZoomRect() override;
  void SetScrollBar(double value, double viewport) override;
  void SetScrollTimer(bool running) override;
  void ShowPopup(PanelPopup popup, int panel, float x, float y) override;
  void StartDisplayTimer() override;
  void ShowDisplayTime() override;
  bool PlotBoxVisible(int box) override;
  void RepaintPlotBox(int box) override;
  void ShowCorrCount(int count) override;
  void EnableCorrReset() override;
  void SetEvaluationText(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  void SetMepscMedian(int block, float value) override;
  int AddVCCorrection() override;
  void SetEditText(const std::string& edit, const std::string& text) override;
  void CommitMEAThreshold() override;

  QTimer* timer_scroll = nullptr;

 private:
  Tmainform& w_;
};

}  // namespace ovn

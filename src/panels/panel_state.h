// State of the three trace panels that is neither a setting nor an analysis
// result: the full-panel zoom level and scroll position, the zoom rectangle,
// the two cursors, the drag state of the full and zoom panels and the
// Ctrl-scroll of the event buttons. The window sets and reads it only
// through the handlers of full_nav.h and zoom_mouse.h; tests reset it by
// assigning a fresh PanelsState. GUI thread only.
//
// What the handlers need from the window (repaints, the rectangle control,
// the scroll bar, popups, the statistics of the results layer) goes through
// PanelHost, which the main window implements and tests fake.
#pragma once

#include <cstdint>
#include <string>

#include "drawing/mouse_button.h"

namespace ovn {

inline constexpr int kFullZoomLevels = 16;  // FullZoomLevel 0..15
inline constexpr int kScrollTimerMs = 58;   // tick of the Ctrl-scroll timer

// Drag kinds shared by the full and zoom panels.
inline constexpr uint8_t kDragNone = 0;
inline constexpr uint8_t kDragIVPeak = 1;
inline constexpr uint8_t kDragIVSteady = 2;
inline constexpr uint8_t kDragIVAdp = 3;
inline constexpr uint8_t kDragIVBaseline = 4;
inline constexpr uint8_t kDragMEAThreshold = 1;  // the MEA threshold line
inline constexpr uint8_t kDragFirstCursor = 10;
inline constexpr uint8_t kDragSecondCursor = 11;

// One mouse event of a paint box, in pixels of the box.
struct MouseInput {
  MouseButton button = MouseButton::None;  // the button pressed or released
  bool otherHeld = false;                  // another button is held down meanwhile
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  float x = 0;
  float y = 0;
};

// Popup menus the panels open at a point of a paint box.
enum class PanelPopup : uint8_t { ZoomIV, ZoomMepsc, MepscCorr, ZoomVC };

class PanelHost {
 public:
  virtual ~PanelHost() = default;
  // Renders panel 1..7 now (a full-trace or zoom panel whose CopyOnly is set
  // only copies its bitmap and redraws the overlays) and shows it.
  virtual void RepaintPanel(int panel) = 0;
  // Plot box 1 and the visible boxes 2..4 with their status lines.
  virtual void RepaintPlotBoxes() = 0;
  // Statistics and plot data of the zoom window (results layer).
  virtual void UpdateZoomStatistics() = 0;
  // The same for one move of a zoom-rectangle drag: what a move would wait
  // for (the spectra of a plate) is left to the drag's end.
  virtual void UpdateZoomStatisticsOfDragMove() = 0;
  // The end of a zoom-rectangle drag that keeps its rectangle: what its
  // moves left out, and the boxes that show it.
  virtual void FinishZoomRectDrag() = 0;
  // The zoom rectangle control over the full panel, in paint-box pixels.
  virtual void ShowZoomRect(float left, float top, float width, float height) = 0;
  virtual void HideZoomRect() = 0;
  // Sets the scroll bar without running its change handler.
  virtual void SetScrollBar(double value, double viewport) = 0;
  virtual void SetScrollTimer(bool running) = 0;
  virtual void ShowPopup(PanelPopup popup, int panel, float x, float y) = 0;
  virtual void StartDisplayTimer() = 0;
  virtual void ShowDisplayTime() = 0;

  // ---- manual corrections in the zoom panel (corrections.h) ----
  virtual bool PlotBoxVisible(int box) = 0;
  // Repaints plot box 1..4 and its status line.
  virtual void RepaintPlotBox(int box) = 0;
  virtual void ShowCorrCount(int count) = 0;  // the "Corr.: " label
  virtual void EnableCorrReset() = 0;         // the "Reset" button
  virtual void SetEvaluationText(const std::string& text) = 0;
  virtual void ShowWarning(const std::string& text) = 0;
  // The median of block 0..8 of the mEPSC statistics (MepscStatBlock) := value.
  virtual void SetMepscMedian(int block, float value) = 0;
  // Adds one to the count of voltage-clamp corrections; the new count.
  virtual int AddVCCorrection() = 0;
  // The text of a settings edit (e.g. "ed_meaevth"), without running its
  // change handler.
  virtual void SetEditText(const std::string& edit, const std::string& text) = 0;
  // Runs the change handler of "ed_meaevth": takes its value as the MEA
  // threshold, stores it for the electrode and re-runs the MEA analysis.
  virtual void CommitMEAThreshold() = 0;
};

struct PanelsState {
  // Full-panel window in percent of the recording: scroll value and viewport.
  uint8_t FullZoomLevel = 0;
  double ScrollValue = 0;
  double Viewport = 100;

  // The two cursors (samples of the recording; s for spike times) and their drag.
  int32_t CursorSample[2] = {0, 0};
  float CursorTime[2] = {0, 0};
  uint8_t Dragging = 0;
  uint8_t DragKind = kDragNone;

  // Full-panel mouse and zoom rectangle (pixels of the full panel).
  uint8_t FullMouseDown = 0;
  uint8_t ZoomRectMoving = 0;
  uint8_t ZoomRectVisible = 0;
  float ZoomRectX[2] = {0, 0};
  float ZoomRectY[2] = {0, 0};
  float ZoomRectGrabX = 0, ZoomRectGrabY = 0;
  float ZoomRectWidth = 0, ZoomRectHeight = 0;
  uint8_t MEPSCZoomRectOn = 0, SpTZoomRectOn = 0, MEAZoomRectOn = 0;

  // Ctrl-scroll of the event buttons: 0 stopped, 1 forward, 2 back.
  uint8_t ScrollDirection = 0;
  int32_t CurrentEvent = 0;

  // Checked state of "Auto rescale Y-axis" of the I-V zoom popup.
  uint8_t IVAutoscale = 1;
  // Checked state of "Autoscale Y-axis" of the voltage-clamp zoom popup.
  uint8_t VCAutoscale = 1;
  // Checked state of "Show leakage traces" of the voltage-clamp zoom popup.
  uint8_t VCShowLeak = 0;
  // Set by every move over the zoom panel (keeps a step chosen by hovering
  // a plot box only until the pointer comes back).
  uint8_t SweepHoverLocked = 0;
};

extern PanelsState panels;

// Clears the three zoom-rectangle flags and forgets that it is shown.
void ClearZoomRectFlags();

}  // namespace ovn

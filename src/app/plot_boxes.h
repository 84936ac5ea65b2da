// The four plot boxes of the main window on the Qt side: their status lines,
// the plot-type popup menus built from the plots' menu model, the "Func"
// buttons, and the mouse events of the boxes turned into the plots'
// handlers. The painting and every decision are the plots' (Qt-free) code;
// this only shows and forwards. GUI thread only.
#pragma once

#include <QLabel>
#include <QMenu>
#include <QObject>

#include "plots/plot_box.h"
#include "plots/plot_menus.h"
#include "shell/zoom_commands.h"

namespace ovn {

class Tmainform;

class PlotBoxBridge : public QObject, public PlotBoxView {
 public:
  // Builds the status lines, menus and connections on the window's panels.
  explicit PlotBoxBridge(Tmainform& window);
  ~PlotBoxBridge() override;

  // The status line under box 1..4.
  QLabel* status(int box) const { return box >= 1 && box <= 4 ? status_[box] : nullptr; }
  // The Qt menu of a plot menu (plots/plot_menus.h); null when the window has none.
  QMenu* menu(PlotMenu m) const;
  // Places the status line at the bottom of box 1..4's frame.
  void PlaceStatus(int box);

  // An item of a plot menu chosen for the selected box; "Animate this plot"
  // slides the window through the animation host (plot_box_animation.cpp).
  void ChooseItem(PlotMenu menu, const PlotMenuItem& item);
  // The animation items of the zoom popups, and "Animate APs" of the spike
  // panel's popup (plot_box_animation.cpp).
  void AnimateZoom(ZoomCommand c);
  void AnimateSpikePanel();
  // The animation items (of the plot menus and the zoom popups) are enabled
  // only when the animation program and its frame folder were found at
  // start-up.
  void EnableAnimationItems(bool ready);
  // The "Func" buttons of the trace panels and "+", "-", "Full": always
  // enabled; a click where they have nothing to do does nothing.
  void SyncFuncButtons();

  // ---- PlotBoxView ----
  void SetPlotBoxTitle(int box, const std::string& text) override;
  void SetPlotBoxStatus(int box, const std::string& text) override;
  void RepaintPlotBox(int box) override;
  bool PlotBoxVisible(int box) override;
  void RepaintTracePanels() override;
  void PopupMenu(PlotMenu menu, int box, float x, float y) override;
  void SetCursor(PlotCursor cursor) override;
  void ShowCorrCount(int count) override;
  void ExportPlotData() override;
  PlotStat MepscStat(int block) override;
  bool MepscZoomRectOn() override;
  PlotStat SpTStat(int block) override;
  float SpTFiringRate() override;
  bool SpTZoomRectOn() override;
  void ShowPlateOverview() override;
  void ShowElectrodeTrain() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static constexpr int kStatusFontPx = 11;
  void SyncExportItem(QMenu* q, int box);
  QMenu* BuildMenu(PlotMenu m, const char* name);
  void PopupAtButton(int panel);

  Tmainform& w_;
  QLabel* status_[5] = {};
  QMenu *popup_iv_ = nullptr, *popup_mepsc_ = nullptr, *popup_spt_ = nullptr, *popup_vc_ = nullptr;
};

}  // namespace ovn

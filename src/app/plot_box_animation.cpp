// The animations on the Qt side ("Animate this plot" of the plot menus, the
// animation items of the zoom popups and "Animate APs"): the window's
// repaints, its event loop, the panels' bitmaps as frame files and the start
// of the animation program, for the Qt-free animation routines. Also the
// answer to whether the spike-train zoom rectangle is drawn (the panels'
// state, which the rest of the plot-box bridge does not include).
#include <QAction>

#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "panels/panel_state.h"
#include "platform/panel_bitmaps.h"
#include "platform/program_start.h"
#include "plots/animation.h"
#include "plots/plot_menus.h"
#include "shell/refresh.h"
#include "shell/shell_state.h"

namespace ovn {

namespace {

class WindowAnimationHost : public AnimationHost {
 public:
  explicit WindowAnimationHost(Tmainform& w) : w_(w) {}
  void RepaintPanel(int panel) override { w_.RepaintPanel(panel); }
  // The window's pump: its input is dropped meanwhile, the busy cursor shown.
  void ProcessPendingEvents() override { w_.ProcessPendingEvents(); }
  void RefreshStatistics() override { RefreshZoomStatistics(); }
  bool SaveFrame(int panel, const std::string& path) override {
    QtBitmap* b = PanelBitmap(panel);
    return b && b->SaveToFile(path);
  }
  void StartProgram(const std::string& program, const std::vector<std::string>& args) override {
    StartDetachedProgram(program, args);
  }

 private:
  Tmainform& w_;
};

}  // namespace

bool PlotBoxBridge::SpTZoomRectOn() {
  return panels.SpTZoomRectOn != 0;
}

namespace {

// A run that ended at a frame it could not write says so.
void ReportRun(Tmainform& w, const AnimationRun& r) {
  if (r.saveFailed && !r.error.empty()) w.ShowWarning(r.error);
}

}  // namespace

void PlotBoxBridge::ChooseItem(PlotMenu m, const PlotMenuItem& item) {
  WindowAnimationHost host(w_);
  const AnimationSetup setup = CurrentAnimationSetup();
  const PlotAnimation animation{host, setup, shell.AnimHelperReady != 0};
  ReportRun(w_, ChoosePlotItem(*this, m, item, &animation));
}

void PlotBoxBridge::AnimateZoom(ZoomCommand c) {
  WindowAnimationHost host(w_);
  ReportRun(w_, ZoomAnimationCommand(host, *this, c));
}

void PlotBoxBridge::AnimateSpikePanel() {
  WindowAnimationHost host(w_);
  ReportRun(w_, SpikePanelAnimation(host));
}

void PlotBoxBridge::EnableAnimationItems(bool ready) {
  for (PlotMenu m : {PlotMenu::Mepsc, PlotMenu::SpT}) {
    QMenu* q = menu(m);
    if (!q) continue;
    for (const PlotMenuItem& it : PlotMenuItems(m))
      if (it.kind == PlotItemKind::Animation)
        if (QAction* a =
                q->findChild<QAction*>(QString::fromUtf8(it.name.data(), it.name.size()))) {
          a->setEnabled(ready);
        }
  }
  // The zoom popups' items too: the popups are built before the program is
  // looked for.
  for (const char* name :
       {"m_animivtrace", "m_animmepsctrace", "m_vcanimtraces", "m_ivanimatespikes"})
    if (QAction* a = w_.findChild<QAction*>(name)) {
      a->setEnabled(ready);
    }
}

}  // namespace ovn

/*
 * Builds the I-V spike popup from a fixed table and routes every click to m_ivdraw1stClick. Each
 * action carries its SpikeMenuItem value as data. A click runs inside the window's Guarded wrapper
 * with a WindowSpikeHost made just for that call, which gives the handler export, animation and
 * repaint. Sync then reads the check marks and the enabled state of the two commands back from the
 * shared flags, after each click and each time the menu is about to open. The animation hook is a
 * function-local static, so SetAnimateAPsHook works before or after the menu is built.
 */
#include "app/spike_menus.h"

#include <QAction>
#include <QMenu>
#include <filesystem>

#include "app/form_widgets.h"
#include "app/main_window.h"
#include "drawing/panel_coords.h"
#include "panels/spike_iv.h"
#include "readers/open/open_recording.h"
#include "results/trace_exports.h"
#include "shell/shell_state.h"
#include "shell/zoom_commands.h"

namespace ovn {

namespace {

// The static is made on first use, so there is no ordering problem with other statics. An empty
// hook makes AnimateAPs do nothing.
std::function<void()>& AnimateHook() {
  static std::function<void()> hook;
  return hook;
}

// An adapter holding only a reference to the window; one is built on the stack for each click and
// dropped when the handler returns.
class WindowSpikeHost : public SpikeMenuHost {
 public:
  explicit WindowSpikeHost(Tmainform& w) : w_(w) {}
  // The file goes beside the recording, named after it (".APS").
  void ExportAPs(int sweep, int count) override {
    ExportAPWaveforms(ResultsFolder(), open_state.DataFileName, sweep, count);
  }
  // Ready means the shared AnimHelperReady flag is nonzero; Sync uses the same test to enable the
  // item.
  bool AnimationReady() override { return shell.AnimHelperReady != 0; }
  void AnimateAPs() override {
    if (AnimateHook()) AnimateHook()();
  }
  void RepaintSpikePanel() override { w_.RepaintPanel(kSpikePanel); }

 private:
  Tmainform& w_;
};

struct ItemDef {
  const char* name;
  const char* caption;
  SpikeMenuItem item;
  bool checkable;
};

const ItemDef kIVItems[] = {
    {"m_ivdrawvm", "Draw membrane potential", SpikeMenuItem::DrawVm, true},
    {"m_ivdraw1st", "1st derivative", SpikeMenuItem::FirstDer, true},
    {"m_ivdraw2nd", "2nd derivative", SpikeMenuItem::SecondDer, true},
    {"m_ivvmasx", "Plot as function of Vm", SpikeMenuItem::VmAsX, true},
    {"m_ivphaseslopeplot", "Phase slope plot", SpikeMenuItem::PhaseSlope, true},
    {"m_ivspikelineplot", "Draw APs in line plot", SpikeMenuItem::LinePlot, true},
    {"m_spk1stonly", "Show only first spikes", SpikeMenuItem::FirstOnly, true},
    {"m_ivspikeexport", "Export APs", SpikeMenuItem::ExportAPs, false},
    {"m_ivanimatespikes", "Animate APs", SpikeMenuItem::AnimateAPs, false},
};

void Sync(QMenu* menu) {
  for (QAction* a : menu->actions()) {
    // Recovers the item from the int stored by BuildSpikeMenus. Only checkable actions take a
    // check mark from SpikeMenuChecked.
    const auto item = static_cast<SpikeMenuItem>(a->data().toInt());
    if (a->isCheckable()) a->setChecked(SpikeMenuChecked(item));
    if (item == SpikeMenuItem::ExportAPs) a->setEnabled(spikeiv.ExportAPsEnabled != 0);
    // Without the animation program the item stays disabled.
    if (item == SpikeMenuItem::AnimateAPs) a->setEnabled(shell.AnimHelperReady != 0);
  }
}

}  // namespace

void SetAnimateAPsHook(std::function<void()> hook) {
  AnimateHook() = std::move(hook);
}

void BuildSpikeMenus(Tmainform& w) {
  QMenu* menu = w.popup_ivspike;
  for (const ItemDef& d : kIVItems) {
    QAction* a = MenuItem(menu, d.name, d.caption, d.checkable);
    // The enum travels as an int in the action's data, so Sync and the handler can tell the
    // actions apart without comparing names.
    a->setData(static_cast<int>(d.item));
    // The item is captured by value for each loop pass, so every action keeps its own
    // SpikeMenuItem.
    QObject::connect(a, &QAction::triggered, &w, [&w, menu, item = d.item] {
      w.Guarded([&w, item] {
        WindowSpikeHost host(w);
        m_ivdraw1stClick(host, item);
      });
      // Sync runs after the guarded handler, so the check marks show whatever flags the handler
      // just changed.
      Sync(menu);
    });
  }
  // The menu is synced again when it opens, so flags changed elsewhere are shown before the user
  // sees it.
  QObject::connect(menu, &QMenu::aboutToShow, &w, [menu] { Sync(menu); });
  // This first sync sets the marks and enabled states before the menu is ever opened.
  Sync(menu);
}

}  // namespace ovn

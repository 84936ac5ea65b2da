// The plot-type menus of the plot boxes as a model the window shows: the
// items of popup_iv, popup_mepsc, popup_spt and popup_vc in menu order with
// their captions, submenus and plot codes, what choosing an item does, and
// which menu each "Func" button opens. GUI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "plots/animation.h"
#include "plots/plot_box.h"

namespace ovn {

enum class PlotItemKind : uint8_t { Code, Animation, Export };

struct PlotMenuItem {
  std::string_view name;     // the item's control name ("m_ivvi")
  std::string_view caption;  // its text ("Voltage vs. current")
  int16_t code = 0;          // plot code; 0 for animation and export items
  std::string_view submenu;  // caption of the submenu holding it; empty at top level
  PlotItemKind kind = PlotItemKind::Code;
  bool multiUnitOnly = false;  // stores its code only in the multi-unit view
};

// The items of a plot-type menu (IV, Mepsc, SpT, VC) in menu order; empty for
// the other menus.
std::span<const PlotMenuItem> PlotMenuItems(PlotMenu menu);
// The item named `name` in `menu`; nullptr when there is none.
const PlotMenuItem* FindPlotMenuItem(PlotMenu menu, std::string_view name);

// The control name of a submenu ("m_ivspikeshape" for "Spike shape
// parameters"); empty for other captions.
std::string_view PlotSubmenuName(std::string_view caption);
// Whether an item or submenu is enabled when the window is created: the
// biexponential mEPSC items and the "Correlations" submenu start disabled.
bool PlotMenuEnabledAtStart(std::string_view name);

// The plot-type menu of a task: 1 IV, 2 Mepsc, 3 and 5 SpT, 4 VC, else None.
PlotMenu PlotMenuOfTask(int task);

// What the animation items of the plot menus need from the window: its
// repaints and frame files, where the frames go, and whether the animation
// program was found at start-up.
struct PlotAnimation {
  AnimationHost& host;
  const AnimationSetup& setup;
  bool helperReady = false;
};

// Choosing `item` of `menu` for box cfg.SelectedPbox, in this order:
// 1. the box scales anew (Autoscale := 1);
// 2. where plot types are stored with the recordings, the task's settings
//    are marked changed (not by the voltage-clamp menu);
// 3. an item's code is stored in the row of the task shown (a
//    multi-unit-only item only in the multi-unit view), and the spike-train
//    items that need data of their own compute it for the zoom window;
// 4. "Animate this plot", when the animation program is ready and a
//    recording is loaded (the mEPSC one with 1,000 samples or more): the
//    box keeps its y range over the frames (Autoscale := 0), the window
//    slides and the choice ends with the run;
// 5. "Export plot data" exports and ends there;
// 6. the box is retitled with its code, repainted from the data of step 3
//    and its status line rewritten.
// Without `animation` the animation items go on with step 6 at once.
AnimationRun ChoosePlotItem(PlotBoxView& v, PlotMenu menu, const PlotMenuItem& item,
                            const PlotAnimation* animation = nullptr);

// The "Func" button of panel 1..7 was clicked: sets SelectedPbox for a plot
// box and returns the menu to pop up at the button's bottom left corner
// (None: nothing to show).
PlotMenu FuncButtonClick(int panel);
// The menu the "Func" button of panel 1..7 opens now, without choosing the
// box; None where a click shows nothing (the button stays enabled).
PlotMenu FuncButtonMenu(int panel);

}  // namespace ovn

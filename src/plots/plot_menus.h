// The plot-type menus of the plot boxes as a model the window shows: the
// items of popup_iv, popup_mepsc, popup_spt and popup_vc in menu order with
// their captions, submenus and plot codes, what choosing an item does, and
// which menu each "Func" button opens. GUI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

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

// Choosing `item` of `menu` for box cfg.SelectedPbox: asks for autoscaling,
// marks the task's settings changed when plot types are stored with the
// recordings (not for the voltage-clamp menu), stores the item's code in the
// row of the task shown, then retitles, repaints and re-states the box.
// "Export plot data" exports and ends there.
void ChoosePlotItem(PlotBoxView& v, PlotMenu menu, const PlotMenuItem& item);

// The "Func" button of panel 1..7 was clicked: sets SelectedPbox for a plot
// box and returns the menu to pop up at the button's bottom left corner
// (None: nothing to show).
PlotMenu FuncButtonClick(int panel);
// The menu the "Func" button of panel 1..7 opens now, without choosing the
// box; None where a click shows nothing. The window enables the button
// exactly when it opens a menu.
PlotMenu FuncButtonMenu(int panel);
// Why the "Func" button of `panel` opens no menu now; empty when it opens
// one.
std::string_view FuncButtonHint(int panel);

}  // namespace ovn

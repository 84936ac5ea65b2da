// The spike panel's popup menu of the I-V task, popup_ivspike: the seven
// display options (checkable, in the order of the flags) and the commands
// "Export APs" and "Animate APs", all served by m_ivdraw1stClick. The check
// marks follow the flags and "Export APs" the painter's enabled state each
// time the menu opens or an item is clicked. GUI thread only.
#pragma once

#include <functional>

namespace ovn {

class Tmainform;

// Fills the window's popup_ivspike and connects its items.
void BuildSpikeMenus(Tmainform& window);

// What "Animate APs" starts when the animation program is there; without a
// hook the command does nothing.
void SetAnimateAPsHook(std::function<void()> hook);

}  // namespace ovn

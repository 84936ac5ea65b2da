// The tooltips of the window's controls, by control name, in one table: the
// settings edits (name, allowed range and unit), the check boxes whose
// caption recurs on a page (naming the row they belong to), the "Func",
// "+", "-" and "Full" buttons, and the animation items while no animation
// program was found (saying why they are disabled). GUI thread only.
#pragma once

#include <string>
#include <string_view>

namespace ovn {

// The tooltip of a control named as the window names it ("ed_ivresistlimit",
// "cb_ampth", "but_pbox1func", "m_animsptplot"); empty when it has none.
std::string ControlTip(std::string_view control);

}  // namespace ovn

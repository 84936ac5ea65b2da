// The mouse button of a press or release in a panel or plot box, as the
// window hands it to the handlers of panels/ and plots/ (None for a move).
// One type for both, so that a program linking both sees one definition.
#pragma once

#include <cstdint>

namespace ovn {

enum class MouseButton : uint8_t { None, Left, Right, Middle };

}  // namespace ovn

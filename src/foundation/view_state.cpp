#include "foundation/view_state.h"

namespace ovn {

ViewState view;

}  // namespace ovn

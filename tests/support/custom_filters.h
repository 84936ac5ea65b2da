// The custom file filters of a task, set as the settings file would give
// them.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "foundation/settings.h"

namespace ovn::testing {

// The custom file filters of `task`: a description and a pattern each.
inline void SetCustomFilters(int task,
                             std::initializer_list<std::pair<std::string, std::string>> filters) {
  cfg.CustomFilterCount[task] = static_cast<int32_t>(filters.size());
  int k = 0;
  for (const auto& [description, pattern] : filters) {
    cfg.CustomFilterDesc[task][k] = description;
    cfg.CustomFilterPattern[task][k] = pattern;
    ++k;
  }
}

}  // namespace ovn::testing

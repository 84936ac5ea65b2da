// Text of a fixed-width name or units field of a recording header. Programs
// pad such fields with NUL bytes or with blanks (and some leave garbage after
// a terminating NUL); the text is what stands before the first NUL, without
// the blanks around it.
#pragma once

#include <string_view>

namespace ovn {

inline std::string_view FixedFieldText(std::string_view raw) {
  raw = raw.substr(0, raw.find('\0'));
  while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
  while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
  return raw;
}

}  // namespace ovn

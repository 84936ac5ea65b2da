// Fields of the fixed-width text tables that the exports write.
#pragma once

#include <string>

#include "foundation/text.h"

namespace ovn {

// x right-aligned in w characters with d decimals. A value that fills its
// width or more gets one blank before it, so that it never runs into the
// field before it and every line keeps as many whitespace-separated fields
// as its header names.
inline std::string FixedField(double x, int w, int d) {
  std::string text = FormatFixed(x, w, d);
  if (text.empty() || text.front() != ' ') text.insert(text.begin(), ' ');
  return text;
}

// x right-aligned in w characters with d decimals, as the first field of a
// line or after a TAB: no field before it to run into, so nothing is added.
inline std::string FirstField(double x, int w, int d) {
  return FormatFixed(x, w, d);
}

}  // namespace ovn

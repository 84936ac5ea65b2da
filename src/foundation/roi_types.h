// The types of ranges of interest and their names.
#pragma once

#include <string>

// Ranges of interest are typed by the items of the ROI menu, which offer the
// acute-treatment names after the first (the placeholder "* Empty *"): type
// t (1, 2, ...) is AcuteTreatNames[t + 1], and its menu item carries the tag
// 100 + t. Type 0 has no name.

namespace ovn {

inline constexpr int kRoiTagBase = 100;
inline int RoiTypeOfTag(int tag) {
  return tag - kRoiTagBase;
}
inline int RoiTagOfType(int type) {
  return type + kRoiTagBase;
}
// The name of type t; empty outside 1 .. AcuteTreatCount - 1.
std::string RoiTypeName(int type);

}  // namespace ovn

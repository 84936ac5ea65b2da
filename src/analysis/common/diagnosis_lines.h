// The lines of a task's diagnosis text: each line starts with a marker, a
// filled square for a warning or a circle for a note, and ends with CR LF.
#pragma once

#include <string>

namespace ovn {

inline constexpr const char* kDiagnosisWarn = "\u25A0";  // ■
inline constexpr const char* kDiagnosisNote = "\u25CB";  // ○

// Appends lines to a diagnosis text: line(kDiagnosisWarn, " Some text.").
struct DiagnosisLines {
  std::string& text;
  void operator()(const char* marker, const std::string& s) const {
    text += marker;
    text += s;
    text += "\r\n";
  }
};

}  // namespace ovn

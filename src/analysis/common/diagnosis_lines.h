// The lines of a task's diagnosis text: each line starts with a marker, a
// filled square for a warning or a circle for a note, and ends with CR LF.
#pragma once

#include <string>

#include "readers/open/open_recording.h"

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

// The evaluation of the loaded recording: a warning line when its file was
// cut short (open_state.Shortfall), a note line for each of the reader's
// notes (open_state.Notes), then the task's diagnosis. Every runner and
// correction that shows a diagnosis shows it through this.
inline std::string EvaluationText(const std::string& diagnosis) {
  if (open_state.Shortfall.empty() && open_state.Notes.empty()) return diagnosis;
  std::string text;
  if (!open_state.Shortfall.empty()) DiagnosisLines{text}(kDiagnosisWarn, open_state.Shortfall);
  for (const std::string& note : open_state.Notes) DiagnosisLines{text}(kDiagnosisNote, " " + note);
  return text + diagnosis;
}

}  // namespace ovn

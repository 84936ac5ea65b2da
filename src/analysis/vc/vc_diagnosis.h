// Diagnosis lines of the voltage-clamp task for the evaluation box.
//
// Each line is "■" (warning) or "○" (normal), a text that begins with a
// blank, and CR LF; the last line keeps its CR LF. Potentials are written
// with one decimal and no leading blanks. GUI thread only.
#pragma once

#include <string>

namespace ovn {

// Replaces `text` with the lines: the number of test steps ("○" from 10
// on), "No leakage steps found." without leak pulses, the holding potential
// (from the first to the last step when it varies; "■" outside -120..0 mV)
// and, with more than four leak pulses paired with test steps, a warning
// when the resistances of pulses 2 and 3 and of the last two differ by more
// than 30 %.
void MakeVCDiagnosis(std::string& text);

}  // namespace ovn

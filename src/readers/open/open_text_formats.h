// The open-sequence rows of the ATF, DDF, CNT, SND and text-table formats
// (TextFormatRows, open_steps.h), and their readers alone for ovn-probe.
//
// Refusals whose row names the cause (after "Error opening " + name):
//   I-V ATF mode not 5; mEPSC and spike-train ATF mode 1, 2 or 5
//                                             CR "Wrong ABF operation mode: " + mode name
//   I-V ATF not 2 signals, no header steps    CR "Both Vm and Im channels are required."
//   mEPSC ATF more than 2 signals             CR "Up to 2 channels are required."
//   mEPSC ATF one voltage signal              CR "Voltage trace is detected instead of current."
//   spike-train ATF one current signal        CR "Current trace is detected instead of voltage."
// A reader that failed (whose row guesses "The file might be open by
// another application" or gives no reason) and a missing channel view
// give CR + the cause the open knows (NameTheCause, open_recording.h).
// The step refusals are "No current steps found in " + name + CR (I-V DDF,
// SND, CSV and ATF without a usable step table) and "No voltage steps
// found in " + name + CR (voltage clamp without level-4 markers). Voltage-clamp DDF files must have
// three channels: the marker channel is slot 2 of the three-channel layout.
#pragma once

#include "readers/open/open_recording.h"

namespace ovn {

// The reader alone, for ovn-probe's "read" command (format by extension:
// ATF, DDF, CNT, SND, TXT, CSV); the task decides how a text table is read.
OpenResult ReadTextFormatOnly(const std::filesystem::path& path, int task);

}  // namespace ovn

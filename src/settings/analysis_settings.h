// The analysis settings file of a recording: one file per recording and
// task, "<recording file name>.DAT" in the task's folder of the program data
// folder ("Data IV", "Data mEPSC", "Data SpT", "Data VCl", "Data MEA"). It
// keeps the cell-type classification, the task's analysis settings, the plot
// types, the channel roles set by hand, the ignored sections, the ranges of
// interest and the manual corrections.
//
// Layout (little-endian):
//   bytes 0 .. HeadSize-1   header text of key=value lines ended by CR LF,
//                           from "** Ovantrellium <version>" to a line "**",
//                           then zero bytes. HeadSize is 1024; a header
//                           that does not fit (many channels, long names)
//                           gets the next multiple of 1024, written in its
//                           HeadSize= line, so readers that seek to HeadSize
//                           stay valid.
//   from HeadSize           float32 sections in the order of the Data= line,
//                           without gaps; each one's length follows from a
//                           header count. Integer quantities (sample
//                           positions, steps, types) are floats read back as
//                           floor(x + 0.1).
// Header text is written as UTF-8; each line is read as UTF-8, or as
// Latin-1 when that line is not valid UTF-8. The header ends only at a line
// that is exactly "**".
//
// Writers run when the user leaves a recording (SaveSettings on) and write
// only while the task's settings-changed flag is set; they write through a
// temporary file, so a failed write leaves the previous file intact.
// Readers run after a recording was opened (LoadSettings on). A file that
// cannot be read as an analysis settings file at all (unreadable, not one,
// or cut inside its header) applies nothing: the window shows one message
// naming it. Otherwise the header lines are applied as far as the file's
// own task, and the sections. Values are taken as read; one that does not
// parse, or that an analysis cannot run with (not finite, a bin width or a
// step of 0 or less), is passed over without a word (the setting keeps its
// value; LsubAlg and MAlgorithm fall back to 1, WellNum and ElNum to 0, a
// check box reads False for anything but "True"). The sections are applied
// only when the header's counts announce exactly the data the file holds;
// otherwise none is. A section that would write outside its table, and the
// entries that lie outside the loaded recording, are left out alone. Each
// section or entry left out is named once in one message, and the file is
// kept as "<name>.damaged" beside it (the newest such copy) before a save
// can replace it, since the save would lose them.
//
// GUI thread only; no worker may run (the readers rewrite result arrays).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_view.h"

namespace ovn {

enum class SettingsFileOutcome : uint8_t {
  Missing,        // no file: nothing changed
  NotRecognised,  // not an analysis settings file, or its header has no end line
  OtherTask,      // Task= of another task: the lines above it were applied
  HeaderOnly,     // header applied; no sections to restore (label black)
  Restored,       // ignored sections, ranges or corrections restored (label blue)
  Damaged,        // not readable as an analysis settings file: nothing applied (label black)
};

struct SettingsFileReport {
  SettingsFileOutcome outcome = SettingsFileOutcome::Missing;
  // What was left out of the sections, one line each (for logs and
  // ovn-probe), or why a Damaged file is not read at all; the view got one
  // message naming the file when not empty.
  std::vector<std::string> faults;
  // Kept for the probe's output; the readers add none.
  std::vector<std::string> notes;
  std::string message;
  // The copy of a file with faults ("<name>.damaged" beside it, the newest
  // such copy), kept before any save can replace the file; empty when none
  // was kept.
  std::filesystem::path damagedCopy;
};

enum class SettingsWrite : uint8_t { Unchanged, Written, Failed };

// Writers: write the file of the loaded recording when the task's
// settings-changed flag is set; they never clear the flag.
SettingsWrite SaveIVSettings();
SettingsWrite SaveMEPSCSettings();
SettingsWrite SaveSpTSettings();
SettingsWrite SaveVCSettings();
SettingsWrite SaveMEASettings();

// Readers of the loaded recording's file.
SettingsFileReport LoadIVSettings(SettingsView& view);
SettingsFileReport LoadMEPSCSettings(SettingsView& view);
SettingsFileReport LoadSpTSettings(SettingsView& view);
SettingsFileReport LoadVCSettings(SettingsView& view);
SettingsFileReport LoadMEASettings(SettingsView& view);

// The reader of `task` on bytes in memory in place of the recording's file
// (tests and fuzzing); a recording name must be known as for the file.
SettingsFileReport LoadAnalysisSettingsFromBytes(int task, std::string_view bytes,
                                                 SettingsView& view);

// By task number 1..5 (Unchanged / Missing for another number).
SettingsWrite SaveAnalysisSettings(int task);
// The same, and a file that could not be written is reported through the
// view (ReportSettingsWriteFailure: which file, and why).
SettingsWrite SaveAnalysisSettings(int task, SettingsView& view);
// Reads the analysis settings file of `task` (1..5); afterwards every edit of
// a setting that two pages show and the file changed shows the new value,
// whichever page's file set it.
SettingsFileReport LoadAnalysisSettings(int task, SettingsView& view);

// SettingsFolder / task folder / (DataFileName + ".DAT"); empty when no
// recording name is known or the task is not 1..5.
std::filesystem::path AnalysisSettingsPath(int task);

// The open sequence's part, at the start of every open of `recording` for
// `task`: the task's settings-changed flag is cleared (a recording that is
// only looked at keeps its file) and DataFileDate is taken from the file.
void BeginRecordingSettings(int task, const std::filesystem::path& recording);
// Leaving a recording: the current task's writer when DataLoaded and
// SaveSettings are both set.
SettingsWrite LeaveRecordingSettings();

// Result stores of the voltage-clamp and MEA analyses that the files carry.
// Their modules aim these at their arrays; while a pointer is null the
// writer stores nothing of it (counts 0, thresholds 0) and the reader skips
// its sections.
struct VCCorrectionLinks {
  // Flags [step 1..320]: VCCorrIhold, VCCorrIholdLsub, VCCorrImmax,
  // VCCorrImmaxLsub, VCCorrImend, VCCorrImendLsub, VCCorrIleakhold, VCCorrIleak.
  uint8_t* flags[8] = {};
  // Values [step 1..320]: VCIhold, VCIholdLsub (pA), VCImaxT, VCImaxTLsub (s),
  // VCImax, VCImaxLsub, VCIend, VCIendLsub, VCIleakHold, VCIleak (pA).
  float* values[10] = {};
  int32_t* stepCount = nullptr;  // Level4Count, 0..320
  int32_t* corrTotal = nullptr;  // VCCorrTotal
};
struct MEAThresholdLinks {
  float* thresholds1 = nullptr;   // MEAThresholds1 [64], µV
  float* thresholds24 = nullptr;  // MEAThresholds24 [24 x 16], well by well
  float* thresholds48 = nullptr;  // MEAThresholds48 [48 x 16]
};
struct SettingsFileLinks {
  VCCorrectionLinks vc;
  MEAThresholdLinks mea;
};
extern SettingsFileLinks file_links;

// Aims file_links at the stores of the analyses: the threshold tables of
// the MEA store, the corrected values and flags of the voltage-clamp store
// and its step count (Level4Count); `vcCorrTotal` is the count shown as
// "Corr.: N" (nullptr: none). Called before a voltage-clamp or MEA file is
// read or written (the open sequence, the probe).
void LinkAnalysisStores(int32_t* vcCorrTotal);

}  // namespace ovn

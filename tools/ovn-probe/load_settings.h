// ovn-probe open --task N FILE --load-settings: the settings part of the
// open sequence, headless. The program data folder is the program's own
// ($XDG_DATA_HOME/Ovantrellium): Ovantrellium.ini is read as at start-up
// (the task of the command line and LoadSettings on stay), then the
// recording's analysis settings file of the task, after the task's
// clearing that the open sequence does before it.
#pragma once

#include <filesystem>

#include "json.h"

namespace ovn::probe {

// Before the reader: the settings folders, the settings file, and the
// task's settings-changed flag and recording date.
void BeginSettingsForOpen(int task, const std::filesystem::path& file);

// After a successful open: clears what the open sequence clears (for the
// voltage-clamp task its preparation, PrepareVCAfterOpen), links the stores
// the voltage-clamp and MEA files are read into, reads the
// analysis settings file and writes "settings" into the open object: the
// file, its outcome, the faults and notes, the copy kept of a refused file
// ("damagedCopy"), the messages the settings file gave at the start
// ("startMessages"), and what it restored (settings of the task, ignored
// sections, ranges of interest, corrections, plot codes).
void LoadSettingsAfterOpen(JsonWriter& j, int task);

}  // namespace ovn::probe

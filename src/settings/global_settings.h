// The settings file "Ovantrellium.ini" in the program data folder: the
// global options, recent files, custom file-name filters, plot types, the
// cell-type lists, the analysis settings of the settings tab and the colours
// of the colour dialog, as key=value lines under section lines ("** ...").
//
// LoadGlobalSettings runs once while the main window is created, after
// SetDefaults and before the task tab is selected; every value it reads
// overwrites its setting and is shown in its control through the view.
// SaveGlobalSettings runs on every close and rewrites the whole file (through
// a temporary file, so a failed write leaves the previous file intact).
//
// Value forms: booleans "True"/"False" (only "True" reads as true); integers
// in plain decimal; reals fixed-point with the decimals of their key, '.' as
// separator, refused unless the whole value parses; colours as eight hex
// digits AARRGGBB. A line whose number does not parse is ignored alone.
// Values out of range (tasks, list indexes, plot boxes, combo items) are
// ignored, so a file written by SaveGlobalSettings always reads back as it was.
//
// Text is written as UTF-8 and read as UTF-8, or as Latin-1 when the file is
// not valid UTF-8 (files written in a Windows ANSI code page).
// GUI thread only.
#pragma once

#include <string>
#include <string_view>

#include "settings/settings_view.h"

namespace ovn {

inline constexpr const char* kSettingsFileName = "Ovantrellium.ini";

// Reads SettingsFolder/Ovantrellium.ini when it exists; nothing changes when
// it does not, cannot be read, or its first line does not begin with
// "** Ovantrellium".
void LoadGlobalSettings(SettingsView& view);
// Rewrites SettingsFolder/Ovantrellium.ini. False when it could not be written.
bool SaveGlobalSettings(SettingsView& view);

// The same on text in memory (what the file holds, bytes as read).
void ApplyGlobalSettingsText(std::string_view bytes, SettingsView& view);
std::string BuildGlobalSettingsText(SettingsView& view);

// The effects of MBiExponent that the settings file and the mEPSC analysis
// settings file share: MFitExpCount, the bi-exponential plot menu items, and
// the swap of plot codes 105 <-> 106/107 in the mEPSC plot boxes (a box that
// changes gets its autoscale flag).
void ApplyBiExponentEffects(SettingsView& view);

}  // namespace ovn

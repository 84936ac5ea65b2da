// The settings file "Ovantrellium.ini" in the program data folder: the
// global options, recent files, custom file-name filters, plot types, the
// cell-type lists and the analysis settings of the settings tab, as
// key=value lines under section lines ("** ...").
//
// LoadGlobalSettings runs once while the main window is created, after
// SetDefaults and before the task tab is selected; every value it reads
// overwrites its setting and is shown in its control through the view.
// SaveGlobalSettings runs on every close and rewrites the whole file (through
// a temporary file, so a failed write leaves the previous file intact).
//
// Value forms: booleans "True"/"False" (only "True" reads as true); integers
// in plain decimal; reals fixed-point with the decimals of their key, '.' as
// separator. A line whose number does not parse is ignored alone, without
// a word. Values are taken as read (the analyses cope with a bin width or
// a step of 0, or a value beyond the edits' limits), except indexes or
// items beyond the program's lists, plot codes and combos, which leave
// their line unused.
//
// Text is written as UTF-8 and read as UTF-8, or as Latin-1 when the file is
// not valid UTF-8 (files written in a Windows ANSI code page).
// GUI thread only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_view.h"

namespace ovn {

inline constexpr const char* kSettingsFileName = "Ovantrellium.ini";
// The most of a settings file that is read. SaveGlobalSettings writes at
// most about 4.7 MB (every list full, every name 255 four-byte characters;
// a real file holds a few KB); the bound keeps a huge file from stalling
// the start or filling the memory.
inline constexpr size_t kMaxSettingsFileBytes = 16u << 20;

// Reads SettingsFolder/Ovantrellium.ini when it exists; nothing changes when
// it does not, cannot be read (only regular files are opened, without
// waiting), or its first line does not begin with "** Ovantrellium".
// Every line is read, an unended last one too; when that line is a list
// line (or the start of one), the list keeps the entries it had before
// reading beyond it. Of a file larger than kMaxSettingsFileBytes, the lines
// up to the bound are read.
void LoadGlobalSettings(SettingsView& view);
// Rewrites SettingsFolder/Ovantrellium.ini. False when it could not be
// written (reported once through the view: which file, and why).
bool SaveGlobalSettings(SettingsView& view);

// What LoadGlobalSettings applies, on text in memory (what the file holds,
// bytes as read).
void ApplyGlobalSettingsText(std::string_view bytes, SettingsView& view);
std::string BuildGlobalSettingsText(SettingsView& view);

// The effects of MBiExponent that the settings file and the mEPSC analysis
// settings file share: MFitExpCount, the bi-exponential plot menu items, and
// the swap of plot codes 105 <-> 106/107 in the mEPSC plot boxes (a box that
// changes gets its autoscale flag).
void ApplyBiExponentEffects(SettingsView& view);

}  // namespace ovn

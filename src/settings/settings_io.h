// Helpers the settings file and the analysis settings files share: the
// folders, the value forms, and the safe rewrite of a file.
//
// Files are written to a temporary file in the target's folder and renamed
// over the target only when every byte was written, so a crash, a full disk
// or a read-only folder leaves the previous file byte for byte intact.
// GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_view.h"

namespace ovn {

// Where the settings files live, and what the window-less callers keep of
// the window between reading and writing the settings file.
struct SettingsPaths {
  // The program data folder ($XDG_DATA_HOME/Ovantrellium); set at start-up,
  // tests point it at a folder of their own.
  std::filesystem::path SettingsFolder;
  // Modification date-time of the loaded recording, "yyyy-mm-dd hh:mm:ss"
  // (FileCreated= of the analysis settings files).
  std::string DataFileDate;
  // Window bounds last read from the settings file; written back when the
  // view has none of its own.
  WindowBounds Desk;
  uint8_t DeskKnown = 0;
  // The file and the reason of the last settings file that could not be
  // written, and the folder and reason of every failure reported so far
  // (each is reported once in a run).
  std::filesystem::path FailedFile;
  std::string FailedReason;
  std::vector<std::string> ReportedFailures;
};
extern SettingsPaths settings_paths;

// SettingsFolder := ProgramDataFolder(), and creates it with the five task
// folders. False when a folder cannot be made (the files then fail quietly).
bool InitSettingsFolders();

// "Data IV", "Data mEPSC", "Data SpT", "Data VCl", "Data MEA" for tasks 1..5;
// empty for another number.
std::string_view TaskFolderName(int task);

// "yyyy-mm-dd hh:mm:ss" of the file's modification time (local time); empty
// when the file has none.
std::string FileDateText(const std::filesystem::path& path);

// A real as the files write it: fixed-point with `decimals` decimals in a
// field of `width`, leading blanks removed ("10.00", "-70.0", "0.500").
std::string FormatSetting(double x, int width, int decimals);
// Boolean value forms: written "True"/"False"; read true only for "True".
inline const char* BoolText(bool b) {
  return b ? "True" : "False";
}
inline bool IsTrueText(std::string_view v) {
  return v == "True";
}

// A line of a settings file as text. Each line is decoded on its own, so
// that a byte of one entry never changes another: a line that is UTF-8
// (every line the program writes) stays as it is, any other (a file written
// one byte per character) is read as Latin-1. A recent file's line
// ("File_1=" .. "File_5=") is kept byte for byte: it names a file, and a
// name that is not UTF-8 must still open.
std::string DecodeSettingsLine(std::string_view line);

// The first `n` characters (UTF-8 code points) of s.
std::string CutChars(std::string_view s, int n);

// Writes `bytes` to `path` through a temporary file in the same folder, then
// renames it over `path`. False, with `path` untouched and no temporary file
// left, when any step fails; `reason` then holds the system's reason
// ("Permission denied", "No space left on device", "Is a directory").
bool WriteSettingsFile(const std::filesystem::path& path, std::string_view bytes,
                       std::string& reason);
// The same without the reason.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// Shows "The settings could not be saved: cannot write <file>: <reason>."
// through the view, unless a failure of the same folder and reason was
// shown before in this run (a read-only folder is reported once, not at
// every recording).
void ReportSettingsWriteFailure(const std::filesystem::path& file, const std::string& reason,
                                SettingsView& view);
// Keeps `bytes`, what a damaged settings file held, beside it as
// "<file>.damaged" and returns that path; empty when it cannot be written.
// The copy replaces an older one (only the newest is kept); nothing is
// written when the copy holds these bytes already.
std::filesystem::path KeepDamagedCopy(const std::filesystem::path& file, std::string_view bytes);
// The temporary file WriteFileAtomically uses for `path`.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& path);

}  // namespace ovn

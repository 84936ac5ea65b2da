// Text, number, path and folder helpers.
//
// Strings are UTF-8 std::string. Character positions are 1-based and 0 means
// "not found", as everywhere in the program; they count bytes, which equals
// characters for the ASCII separators and names they are used with. Pad widths
// count characters (UTF-8 code points), not bytes.
//
// Numbers never depend on the locale: '.' is the decimal separator, and a text
// parses only when the whole text (after trimming blanks) is a number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ovn {

// floor(x + 0.5): halves go up for both signs (2.5 -> 3, -2.5 -> -2).
// Defined for every double: values beyond the int64_t range (and the
// infinities) give INT64_MAX or INT64_MIN, NaN gives 0.
int64_t RoundHalfUp(double x);

// A blank is U+0020 only; tabs are kept.
std::string TrimLeadingBlanks(std::string_view s);
std::string TrimBlanks(std::string_view s);
std::string PadLeft(std::string_view s, int n);
std::string PadRight(std::string_view s, int n);
// Number of characters (UTF-8 code points) of s.
int CharLength(std::string_view s);

int CharPos(std::string_view s, char c);
int CharPosLast(std::string_view s, char c);
int SubstrPos(std::string_view s, std::string_view sub);

// Backslash helpers for texts that name Windows-style paths (stored file
// names, batch lists). Linux paths are split with std::filesystem instead.
std::string ExtractNameAfterBackslash(std::string_view path);
std::string ExtractPathToBackslash(std::string_view path);
// Text after the last '.', in upper case; empty when there is no '.'.
std::string ExtractExtUpper(std::string_view path);
std::string UpperCase(std::string_view s);  // ASCII letters only

// Whole-field parsing: leading and trailing blanks (and tabs) are allowed,
// anything else that is not part of the number makes it fail. A leading '+'
// is accepted. "nan" and "inf" are refused.
bool ParseDouble(std::string_view s, double& out);
bool ParseFloat(std::string_view s, float& out);
bool ParseInt(std::string_view s, int64_t& out);
bool ParseInt32(std::string_view s, int32_t& out);

// Fixed-point formatting like Pascal's Str(x:width:decimals): `decimals`
// digits after the point, rounded half away from zero, padded with leading
// blanks to `width` characters (never cut). Non-finite values give "NAN",
// "+INF" or "-INF" padded the same way.
std::string FormatFixed(double x, int width, int decimals);
// Shortest text that reads back to the same double ("0.1", "1e-07").
std::string FormatShortest(double x);
// A real as the settings edits show it: width 6 with 0 decimals when
// |x| >= 100, 1 when >= 10, 2 when >= 1, else 3, rounded half away from
// zero, leading blanks removed (100, 12.5, 9.80, 0.500).
std::string RealDisplayText(float x);
// A value an analysis or a drag writes into its edit (the estimated mEPSC
// threshold, the MEA electrode threshold, the mean leak resistance): one
// decimal, rounded half away from zero, leading blanks removed ("5.2",
// "-110.0", "0.1").
std::string OneDecimalText(double x);

// Splits text into lines at CR LF, LF or CR. A final line end does not start
// an empty line.
std::vector<std::string_view> SplitLines(std::string_view text);
// Returns text as UTF-8: valid UTF-8 is kept, anything else is read as Latin-1.
std::string DecodeText(std::string_view bytes);
// Each byte 0..255 becomes the character of the same code (binary header fields).
std::string Latin1ToUtf8(std::string_view bytes);

// Reads a whole regular file into `out`. False (and `out` empty) when it
// cannot be opened or read, or is not a regular file (a FIFO, a folder, a
// device): those are refused without waiting.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out);
// Reads `size` bytes from the open file descriptor `fd` into `out` (reads cut
// short by a signal are resumed). False (and `out` empty) when fewer came.
bool ReadFromDescriptor(int fd, size_t size, std::string& out);

// Folders of the program on Linux.
// $XDG_DATA_HOME/Ovantrellium (default ~/.local/share/Ovantrellium): settings
// file, task data folders, batch list, binary spike-time files.
std::filesystem::path ProgramDataFolder();
// $XDG_CACHE_HOME/Ovantrellium/OVnGIF/Temp (default ~/.cache/...): animation frames.
std::filesystem::path AnimationTempFolder();
// The folder of the running executable (the animation program lives beside it).
std::filesystem::path ExecutableFolder();

}  // namespace ovn

/*
 * Locale-free helpers for numbers, text, files and folders. Parsers trim a field with
 * TrimNumberField and then require std::from_chars to consume all of it. FormatFixed builds padded
 * fixed-point text, rounding exact ties outward on the digit string, and RealDisplayText and
 * OneDecimalText trim its result. ReadWholeFile goes through ReadFileStart, which opens and checks
 * the file, to ReadFromDescriptor, which reads until the byte count is met.
 */
#include "foundation/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "foundation/file_start.h"

namespace ovn {

// The checks come before the cast because converting a double outside the int64_t range is
// undefined. Both infinities land in them.
int64_t RoundHalfUp(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::floor(x + 0.5);
  // 2^63 is exact as a double; every double below it converts.
  constexpr double kLimit = 9223372036854775808.0;
  if (r >= kLimit) return INT64_MAX;
  if (r < -kLimit) return INT64_MIN;
  return static_cast<int64_t>(r);
}

std::string TrimLeadingBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

// Counts bytes that are not continuation bytes (10xxxxxx), so 'é', stored as C3 A9, counts 1.
int CharLength(std::string_view s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Never cuts: "ab" padded to width 5 gains 3 blanks, and n at or below the length returns s
// unchanged.
std::string PadLeft(std::string_view s, int n) {
  int len = CharLength(s);
  if (len >= n) return std::string(s);
  return std::string(n - len, ' ') + std::string(s);
}

std::string PadRight(std::string_view s, int n) {
  int len = CharLength(s);
  if (len >= n) return std::string(s);
  return std::string(s) + std::string(n - len, ' ');
}

int CharPos(std::string_view s, char c) {
  size_t p = s.find(c);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int CharPosLast(std::string_view s, char c) {
  size_t p = s.rfind(c);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int SubstrPos(std::string_view s, std::string_view sub) {
  if (sub.size() > s.size()) return 0;
  size_t p = s.find(sub);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// p is the 1-based position of the last backslash, so substr(p) starts after it: "C:\a\b.txt"
// gives "b.txt", and the path part keeps "C:\a\". With no backslash, p is 0.
std::string ExtractNameAfterBackslash(std::string_view path) {
  int p = CharPosLast(path, '\\');
  return std::string(path.substr(p));
}

std::string ExtractPathToBackslash(std::string_view path) {
  int p = CharPosLast(path, '\\');
  return std::string(path.substr(0, p));
}

// The last '.' may sit in a folder name: "d.v\file" gives "V\FILE".
std::string ExtractExtUpper(std::string_view path) {
  int p = CharPosLast(path, '.');
  if (p == 0) return {};
  return UpperCase(path.substr(p));
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

namespace {

// Drops one leading '+' because std::from_chars refuses a plus sign: " +5\t" becomes "5".
std::string_view TrimNumberField(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  s = s.substr(b, e - b);
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    // "+-5" is no number: a second sign after the plus is refused.
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) return {};
  }
  return s;
}

// The whole of s read as a T (nothing left over); out untouched on failure.
template <class T>
bool ParseWhole(std::string_view s, T& out) {
  T v = 0;
  // Out-of-range values return an error code and fail. Stopping early, as in "12abc", fails the
  // end-pointer check.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = v;
  return true;
}

}  // namespace

bool ParseDouble(std::string_view s, double& out) {
  s = TrimNumberField(s);
  if (s.empty()) return false;
  // from_chars accepts "inf"/"nan" and hex-free general format; refuse the former.
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+'))
      return false;
  // Texts such as "1-2" pass the filter, but from_chars stops at the second '-' and the whole-text
  // check refuses them.
  return ParseWhole(s, out);
}

bool ParseFloat(std::string_view s, float& out) {
  double v;
  if (!ParseDouble(s, v)) return false;
  out = static_cast<float>(v);
  return true;
}

bool ParseInt(std::string_view s, int64_t& out) {
  s = TrimNumberField(s);
  if (s.empty()) return false;
  return ParseWhole(s, out);
}

bool ParseInt32(std::string_view s, int32_t& out) {
  int64_t v;
  // Parsing as 64 bits first makes "3000000000" fail instead of wrapping.
  if (!ParseInt(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

std::string RealDisplayText(float x) {
  const double a = std::fabs(static_cast<double>(x));
  // Decimals follow the unrounded value, so 99.96 takes 1 decimal and shows "100.0".
  const int decimals = a >= 100 ? 0 : a >= 10 ? 1 : a >= 1 ? 2 : 3;
  return TrimLeadingBlanks(FormatFixed(x, 6, decimals));
}

std::string OneDecimalText(double x) {
  return TrimLeadingBlanks(FormatFixed(x, 6, 1));
}

std::string FormatFixed(double x, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  std::string s;
  if (std::isnan(x)) {
    s = "NAN";
  } else if (std::isinf(x)) {
    s = x > 0 ? "+INF" : "-INF";
  } else {
    // to_chars rounds the exact binary value half to even; only an exact tie
    // can differ from rounding half away from zero. Detect ties from the exact
    // expansion (a double's decimal expansion is finite) and round them
    // outward on the digit string, which holds at every magnitude.
    char buf[1600];
    // Printing one extra digit exposes a possible tie as a trailing '5'. Only then is the exact
    // expansion checked, and 1100 digits always hold it because a double has at most 1074
    // fractional digits.
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals + 1);
    std::string_view longer(buf, r.ptr - buf);
    std::string rounded;
    if (!longer.empty() && longer.back() == '5') {
      auto e = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 1100);
      std::string_view exact(buf, e.ptr - buf);
      const size_t dot = exact.find('.');
      const size_t pos = dot + 1 + decimals;  // the first dropped digit
      bool tie = pos < exact.size() && exact[pos] == '5';
      for (size_t i = pos + 1; tie && i < exact.size(); ++i)
        if (exact[i] != '0') tie = false;
      if (tie) {
        // The kept digits are bumped by one unit in the last place: 0.125 at 2 decimals gives
        // "0.12", then "0.13"; -0.5 at 0 decimals gives "-0", then "-1".
        rounded.assign(exact.substr(0, decimals == 0 ? dot : pos));
        bool carry = true;
        for (size_t i = rounded.size(); carry && i-- > 0;) {
          char& c = rounded[i];
          if (c == '.' || c == '-') continue;
          if (c == '9') {
            c = '0';
          } else {
            ++c;
            carry = false;
          }
        }
        // A carry through every digit adds a leading 1 after any sign: 9.5 at 0 decimals goes "9",
        // "0", "10".
        if (carry) rounded.insert(rounded[0] == '-' ? 1 : 0, 1, '1');
      }
    }
    if (rounded.empty()) {
      r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
      rounded.assign(buf, r.ptr);
    }
    s = std::move(rounded);
    // "-0.00" is shown as "0.00", as Pascal does.
    bool allZero = true;
    // -0.001 at 2 decimals prints "-0.00", which becomes "0.00", while "-0.01" keeps its sign.
    for (char c : s)
      if (c >= '1' && c <= '9') allZero = false;
    if (allZero && !s.empty() && s[0] == '-') s.erase(0, 1);
  }
  return PadLeft(s, width);
}

std::string FormatShortest(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// The views point into text, which must outlive them. "a\r\nb\n" gives "a" and "b", while "a\n\nb"
// keeps an empty middle line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
    ++i;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

namespace {

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above
// U+10FFFF, no cut sequence.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n;
    // lo and hi narrow the second byte: after E0 it must be A0..BF, after ED 80..9F, after F0
    // 90..BF and after F4 80..8F. C0, C1, F5..FF and stray continuation bytes reach the else
    // branch.
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c < 0x80) {
      n = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // Fewer than n bytes after the lead byte is a cut sequence, so a final lone C3 fails.
    if (n > 0 && s.size() - i <= static_cast<size_t>(n)) return false;
    for (int k = 1; k <= n; ++k) {
      const unsigned char b = static_cast<unsigned char>(s[i + k]);
      if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

}  // namespace

// Each high byte becomes two bytes carrying its top 2 and low 6 bits, so E9 gives C3 A9.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      r.push_back(static_cast<char>(c));
    } else {
      r.push_back(static_cast<char>(0xC0 | (c >> 6)));
      r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return r;
}

// A single invalid sequence makes the whole text be read as Latin-1.
std::string DecodeText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Latin1ToUtf8(bytes);
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& out) {
  return ReadFileStart(path, SIZE_MAX, out);
}

// fstat gives the size, capped at maxBytes. A file that shrinks during the read fails, and one
// that grows is read only to that size. The descriptor is closed on each return after the open.
bool ReadFileStart(const std::filesystem::path& path, size_t maxBytes, std::string& out) {
  out.clear();
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; only
  // regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return false;
  }
  const size_t size = std::min(static_cast<size_t>(st.st_size), maxBytes);
  const bool ok = ReadFromDescriptor(fd, size, out);
  ::close(fd);
  return ok;
}

// read may return fewer bytes than asked, so it loops. End of file, or an error other than EINTR,
// ends the loop, and a short result is discarded.
bool ReadFromDescriptor(int fd, size_t size, std::string& out) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t r = ::read(fd, out.data() + done, size - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  if (done != size) {
    out.clear();
    return false;
  }
  return true;
}

namespace {

// Only an absolute value is used. An empty or relative one falls back to HOME, or to the temp
// folder when HOME is missing. With XDG_DATA_HOME unset and HOME set to /h, ProgramDataFolder
// gives /h/.local/share/Ovantrellium.
std::filesystem::path XdgFolder(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && *v == '/') return std::filesystem::path(v);
  const char* home = std::getenv("HOME");
  std::filesystem::path base =
      (home && *home) ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
  return base / fallback;
}

}  // namespace

std::filesystem::path ProgramDataFolder() {
  return XdgFolder("XDG_DATA_HOME", ".local/share") / "Ovantrellium";
}

std::filesystem::path AnimationTempFolder() {
  return XdgFolder("XDG_CACHE_HOME", ".cache") / "Ovantrellium" / "OVnGIF" / "Temp";
}

// If /proc/self/exe cannot be read, the current folder is returned, or an empty path when that
// fails too.
std::filesystem::path ExecutableFolder() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return p.parent_path();
}

}  // namespace ovn

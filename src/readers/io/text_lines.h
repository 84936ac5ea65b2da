// Line-by-line reading of a text file held in memory, for the text readers
// (ATF, DDF header, SND header, text tables). A line ends at CR LF, LF or CR;
// the line end is not part of the line. A final line end does not start an
// empty line. The lines are views into the caller's buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace ovn {

// Position of the first CR or LF of `data` at or after `from`; data.size()
// when there is none. Searches with memchr in windows that start small and
// double, so the cost stays linear in the bytes up to the line end for short
// lines, for lines of many megabytes and for files whose lines end in CR
// alone (one search for LF over the rest of the file per line would make
// those quadratic).
inline size_t FindLineEnd(std::string_view data, size_t from) {
  const char* b = data.data();
  const size_t n = data.size();
  for (size_t w = from, win = 64; w < n; w += win, win = std::min<size_t>(win * 2, 1 << 16)) {
    const size_t e = std::min(n, w + win);
    const void* lf = std::memchr(b + w, '\n', e - w);
    const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - b) : e;
    if (const void* cr = std::memchr(b + w, '\r', end - w))
      return static_cast<size_t>(static_cast<const char*>(cr) - b);
    if (lf) return end;
  }
  return n;
}

// `data` without a UTF-8 byte-order mark in front of its first line (a
// spreadsheet's "CSV UTF-8" save writes one): the mark is not text of the
// file. Every text reader reads its file through this.
inline std::string_view WithoutByteOrderMark(std::string_view data) {
  if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  return data;
}

class LineCursor {
 public:
  explicit LineCursor(std::string_view data) : data_(data) {}

  // The next line, or false at the end of the data.
  bool Next(std::string_view& line) {
    if (pos_ >= data_.size()) return false;
    const size_t start = pos_;
    size_t i = FindLineEnd(data_, start);
    const size_t n = data_.size();
    line = data_.substr(start, i - start);
    if (i < n) {
      if (data_[i] == '\r' && i + 1 < n && data_[i + 1] == '\n') ++i;
      ++i;
    }
    pos_ = i;
    return true;
  }

  // The first line, read into `line`: the reason the data is not a file that
  // begins with `magic` ("empty file", "the first line does not begin with
  // \"" + magic + "\""), or empty when its first line does.
  std::string FirstLine(std::string_view& line, std::string_view magic) {
    if (!Next(line) || !line.starts_with(magic))
      return data_.empty() ? "empty file"
                           : "the first line does not begin with \"" + std::string(magic) + "\"";
    return {};
  }

  bool AtEnd() const { return pos_ >= data_.size(); }
  size_t Position() const { return pos_; }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

}  // namespace ovn

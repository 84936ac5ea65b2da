// Line-by-line reading of a text file held in memory, for the text readers
// (ATF, DDF header, SND header, text tables). A line ends at CR LF, LF or CR;
// the line end is not part of the line. A final line end does not start an
// empty line. The lines are views into the caller's buffer.
#pragma once

#include <cstddef>
#include <string_view>

namespace ovn {

class LineCursor {
 public:
  explicit LineCursor(std::string_view data) : data_(data) {}

  // The next line, or false at the end of the data.
  bool Next(std::string_view& line) {
    if (pos_ >= data_.size()) return false;
    const size_t start = pos_;
    size_t i = start;
    const size_t n = data_.size();
    while (i < n && data_[i] != '\n' && data_[i] != '\r') ++i;
    line = data_.substr(start, i - start);
    if (i < n) {
      if (data_[i] == '\r' && i + 1 < n && data_[i + 1] == '\n') ++i;
      ++i;
    }
    pos_ = i;
    return true;
  }

  bool AtEnd() const { return pos_ >= data_.size(); }
  size_t Position() const { return pos_; }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

}  // namespace ovn

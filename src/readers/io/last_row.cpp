#include "readers/io/last_row.h"

#include <charconv>
#include <utility>

#include "readers/io/shortfall.h"

namespace ovn {

namespace {

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r';
}

bool IsSeparator(char c, const RowFields& rule) {
  return rule.separators.find(c) != std::string_view::npos ||
         (rule.mergeRuns && (c == ' ' || c == '\t'));
}

// The fields of `row` under `rule` and the last of them.
int64_t CountFields(std::string_view row, const RowFields& rule, std::string_view& last) {
  int64_t n = 0;
  if (rule.mergeRuns) {
    size_t i = 0;
    while (i < row.size()) {
      while (i < row.size() && IsSeparator(row[i], rule)) ++i;
      if (i >= row.size()) break;
      const size_t start = i;
      while (i < row.size() && !IsSeparator(row[i], rule)) ++i;
      last = row.substr(start, i - start);
      ++n;
    }
    return n;
  }
  size_t start = 0;
  for (size_t i = 0; i <= row.size(); ++i)
    if (i == row.size() || IsSeparator(row[i], rule)) {
      last = row.substr(start, i - start);
      ++n;
      start = i + 1;
    }
  return n;
}

// Seven significant digits ("0.0001275", "1.2e-05", "12.5"): a time read
// from text, without the binary digits of its conversion.
std::string TimeText(double x) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 7);
  return std::string(buf, r.ptr);
}

// Start of the line that ends just before `end` (a line end or the data's end).
size_t LineStart(std::string_view data, size_t end) {
  while (end > 0 && !IsLineEnd(data[end - 1])) --end;
  return end;
}

}  // namespace

bool IsBlankRow(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t') return false;
  return true;
}

LastRow CheckLastRow(std::string_view data, const RowFields& rule) {
  LastRow r;
  r.rows = data;
  // The last line that is not blank (blank lines after it do not count); it
  // has no line end when it runs to the end of the data.
  size_t end = data.size();
  size_t start = LineStart(data, end);
  while (IsBlankRow(data.substr(start, end - start))) {
    if (start == 0) return r;
    end = start;
    while (end > 0 && IsLineEnd(data[end - 1])) --end;
    start = LineStart(data, end);
  }
  if (end < data.size()) return r;
  const std::string_view row = data.substr(start, end - start);
  r.unended = true;
  r.rowStart = start;
  std::string_view last;
  const int64_t found = CountFields(row, rule, last);
  int64_t wanted = rule.fields;
  if (wanted == 0 && start > 0) {
    // The row above: the nearest line before this one that is not blank.
    size_t e = start;
    while (e > 0) {
      while (e > 0 && IsLineEnd(data[e - 1])) --e;
      const size_t s = LineStart(data, e);
      const std::string_view above = data.substr(s, e - s);
      if (!IsBlankRow(above)) {
        std::string_view unused;
        wanted = CountFields(above, rule, unused);
        break;
      }
      e = s;
    }
  }
  const bool ragged = rule.fields < 0;
  if (!ragged && wanted > 0 && found < wanted) {
    r.why = "it holds " + std::to_string(found) + " of " + std::to_string(wanted) + " fields";
  } else if (!ragged && !rule.mergeRuns && !row.empty() && IsSeparator(row.back(), rule)) {
    r.why = "it ends with a separator";
  } else if (!last.empty()) {
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
    const char c = last.empty() ? '0' : last.back();
    if (c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')
      r.why = "its last number \"" +
              std::string(last.substr(last.size() > 20 ? last.size() - 20 : 0)) + "\" stops short";
  }
  if (!r.why.empty()) {
    r.cut = true;
    r.rows = data.substr(0, start);
  }
  return r;
}

bool IsUnendedLastRow(const LastRow& last, std::string_view data, std::string_view line) {
  return last.unended && !last.cut && line.data() >= data.data() + last.rowStart &&
         line.data() <= data.data() + data.size();
}

void CutLastRow(LastRow& last, std::string_view data, std::string why) {
  if (!last.unended || last.cut) return;
  last.cut = true;
  last.why = std::move(why);
  last.rows = data.substr(0, last.rowStart);
  last.dropped.reset();
}

std::string TimeBeforeAboveWhy(double t, double above, const std::string& where) {
  return "its time" + where + ", " + TimeText(t) + " s, is before the " + TimeText(above) +
         " s above it";
}

void NoteLastRow(const LastRow& last, int64_t kept) {
  if (!last.unended || (!last.cut && !last.dropped)) return;
  NoteUnendedRow(kept, !last.cut, last.why);
  if (!last.cut) NoteUnendedRowDropped(*last.dropped);
}

}  // namespace ovn

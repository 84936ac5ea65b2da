// The .xlsx writer of the result workbook, over Debian's libxlsxwriter.
#include <locale.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>

#include "foundation/text.h"
#include "results/workbook.h"

namespace ovn {

namespace {

// libxlsxwriter takes 0 as "no colour": black has its own value.
lxw_color_t LxwColor(uint32_t excelColor) {
  const uint32_t rgb = ExcelColorToRgb(excelColor);
  return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

using FormatKey = std::tuple<bool, uint32_t, bool, uint32_t>;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// libxlsxwriter writes its numbers (cell values, column widths, margins)
// with printf, which takes the decimal separator of the numeric locale: a
// decimal comma makes the file unreadable. The numeric locale "C" holds for
// this thread while the guard lives, whatever the process's locale is.
class DecimalPointNumbers {
 public:
  DecimalPointNumbers() {
    const locale_t base = duplocale(uselocale(static_cast<locale_t>(nullptr)));
    if (base) own_ = newlocale(LC_NUMERIC_MASK, "C", base);
    if (!own_) {
      if (base) freelocale(base);
      return;
    }
    previous_ = uselocale(own_);
  }
  ~DecimalPointNumbers() {
    if (!own_) return;
    uselocale(previous_);
    freelocale(own_);
  }
  DecimalPointNumbers(const DecimalPointNumbers&) = delete;
  DecimalPointNumbers& operator=(const DecimalPointNumbers&) = delete;
  bool ok() const { return own_ != nullptr; }

 private:
  locale_t own_ = static_cast<locale_t>(nullptr);
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace

std::string XlsxStoredText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const bool run = text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' &&
                     IsHexDigit(text[i + 2]) && IsHexDigit(text[i + 3]) &&
                     IsHexDigit(text[i + 4]) && IsHexDigit(text[i + 5]) && text[i + 6] == '_';
    if (run)
      out += "_x005F_";
    else
      out += text[i];
  }
  return out;
}

bool WriteXlsxFile(const Workbook& book, const std::filesystem::path& path, std::string& error,
                   int32_t shownSheet) {
  std::optional<DecimalPointNumbers> numbers(std::in_place);
  if (!numbers->ok()) {
    error = "not enough memory";
    return false;
  }
  lxw_workbook* wb = workbook_new(path.c_str());
  if (!wb) {
    error = "cannot create the file";
    return false;
  }
  std::map<FormatKey, lxw_format*> formats;
  auto format = [&](const WorkbookCell& c) -> lxw_format* {
    if (!c.hasFont && !c.hasFill) return nullptr;
    const FormatKey key{c.hasFont, c.hasFont ? c.fontColor : 0, c.hasFill,
                        c.hasFill ? c.fillColor : 0};
    auto it = formats.find(key);
    if (it != formats.end()) return it->second;
    lxw_format* f = workbook_add_format(wb);
    if (c.hasFont) format_set_font_color(f, LxwColor(c.fontColor));
    if (c.hasFill) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, LxwColor(c.fillColor));
    }
    formats.emplace(key, f);
    return f;
  };

  std::set<std::string> names;
  int32_t sheetNumber = 0;  // of the sheet being written, from 1
  bool ok = true;
  for (const WorkbookSheet& s : book.sheets) {
    // Sheet names must differ: a repeated name gets a number.
    std::string name = s.name.empty() ? "Sheet" : s.name;
    for (int n = 2; names.count(UpperCase(name)); ++n)
      name = s.name.substr(0, 27) + " (" + std::to_string(n) + ")";
    names.insert(UpperCase(name));
    lxw_worksheet* ws = workbook_add_worksheet(wb, name.c_str());
    if (!ws) {
      ok = false;
      break;
    }
    if (++sheetNumber == shownSheet) worksheet_activate(ws);
    for (const auto& [col, width] : s.columnWidths)
      worksheet_set_column(ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1),
                           width, nullptr);
    for (const auto& [rc, c] : s.cells) {
      const lxw_row_t r = static_cast<lxw_row_t>(rc.first - 1);
      const lxw_col_t k = static_cast<lxw_col_t>(rc.second - 1);
      lxw_format* f = format(c);
      double number = 0;
      if (c.text.empty())
        worksheet_write_blank(ws, r, k, f);
      else if (c.numeric && ParseDouble(c.text, number))
        worksheet_write_number(ws, r, k, number, f);
      else
        worksheet_write_string(ws, r, k, XlsxStoredText(c.text).c_str(), f);
      if (!c.comment.empty()) worksheet_write_comment(ws, r, k, c.comment.c_str());
    }
  }
  errno = 0;
  const lxw_error err = workbook_close(wb);
  const int sys = errno;
  numbers.reset();  // the messages below in the user's own locale
  if (!ok) {
    error = "cannot add a sheet";
    return false;
  }
  if (err != LXW_NO_ERROR) {
    error = lxw_strerror(err);
    // The library's text ("Zip generic error") hides why: a full disk, a
    // file-size limit, a quota or an input-output error says so.
    if (sys == ENOSPC || sys == EFBIG || sys == EDQUOT || sys == EIO || sys == EROFS)
      error += " (" + std::error_code(sys, std::generic_category()).message() + ")";
    return false;
  }
  return true;
}

}  // namespace ovn

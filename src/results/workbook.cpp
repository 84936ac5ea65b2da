#include "results/workbook.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string_view>
#include <system_error>

#include "foundation/file_writes.h"
#include "foundation/text.h"
#include "results/export_file.h"
#include "results/results_host.h"

namespace ovn {

namespace fs = std::filesystem;

ExcelSessionState excel;

namespace {

Workbook* CurrentBook() {
  if (excel.ExcelBook < 1 || excel.ExcelBook > static_cast<int32_t>(excel.Workbooks.size()))
    return nullptr;
  return &excel.Workbooks[static_cast<size_t>(excel.ExcelBook - 1)];
}

WorkbookSheet* Sheet(int32_t sheet) {
  if (!excel.ExcelRunning) return nullptr;
  Workbook* b = CurrentBook();
  if (!b || sheet < 1 || sheet > static_cast<int32_t>(b->sheets.size())) return nullptr;
  return &b->sheets[static_cast<size_t>(sheet - 1)];
}

WorkbookCell* Cell(int32_t sheet, int32_t row, int32_t column) {
  WorkbookSheet* s = Sheet(sheet);
  if (!s || row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) return nullptr;
  return &s->cells[{row, column}];
}

std::string Stamp() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H%M%S", &tm);
  return buf;
}

// A file name in the folder that neither exists nor was given to another
// workbook of this session.
fs::path FreshWorkbookFile() {
  const std::string base = "Ovantrellium results " + Stamp();
  for (int n = 1;; ++n) {
    const std::string name = n == 1 ? base + ".xlsx" : base + " (" + std::to_string(n) + ").xlsx";
    const fs::path p = excel.Folder / name;
    std::error_code ec;
    if (fs::exists(p, ec)) continue;
    bool taken = false;
    for (const Workbook& b : excel.Workbooks) taken = taken || b.file == p;
    if (!taken) return p;
  }
}

// Cell texts, comments and sheet names go into the workbook's XML: valid
// UTF-8 (a name that is not, such as a Latin-1 file name, read as Latin-1)
// and no character that XML 1.0 forbids (control characters other than
// tab, LF and CR; U+FFFE, U+FFFF), which becomes U+FFFD.
std::string SheetText(const std::string& raw) {
  const std::string s = DecodeText(raw);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out += "\xEF\xBF\xBD";
    } else if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(s[i + 2]) == 0xBE ||
                static_cast<unsigned char>(s[i + 2]) == 0xBF)) {
      out += "\xEF\xBF\xBD";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string SystemReason(int err) {
  return std::error_code(err, std::generic_category()).message();
}

}  // namespace

void ExcelResetState() {
  for (int s = 0; s <= kMaxSheets; ++s) {
    excel.ExcelRowCounter[s] = 1;
    excel.ExcelColCounter[s] = 1;
  }
  excel.ExcelCellError = 0;
  excel.ExcelRunning = 0;
  excel.ExcelBookCount = 0;
  excel.ExcelSheetCount = 0;
}

void ExcelStart() {
  ExcelResetState();
  // The workbook goes to the results folder (the loaded recording's); a tool
  // that set none keeps it under its own folder.
  std::error_code ec;
  fs::path folder = ResultsFolder();
  if (folder.empty()) folder = fs::absolute(".", ec).parent_path();
  if (ec) {
    excel.ExcelLastError = "no results folder: " + ec.message();
    return;
  }
  // The folder must take new files: the workbook is written there after
  // every change.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    const int err = errno;
    excel.ExcelLastError = "cannot write into " + folder.string() + ": " + SystemReason(err);
    return;
  }
  excel.Folder = folder;
  excel.ExcelApp = true;
  excel.ExcelRunning = 1;
  excel.ExcelLastError.clear();
}

bool ExcelIsAlive() {
  if (excel.ExcelRunning && !CurrentBook()) excel.ExcelRunning = 0;
  return excel.ExcelRunning != 0;
}

void ExcelNewWorkbook() {
  if (!excel.ExcelRunning) return;
  Workbook b;
  b.file = FreshWorkbookFile();
  const int n = std::max(1, std::min(excel.NewBookSheets, kMaxSheets));
  for (int s = 1; s <= n; ++s) b.sheets.push_back({"Sheet" + std::to_string(s), {}, {}});
  excel.Workbooks.push_back(std::move(b));
  excel.ExcelBookCount = static_cast<int32_t>(excel.Workbooks.size());
  excel.ExcelBook = excel.ExcelBookCount;
  excel.ExcelSheetCount = n;
  for (int k = 0; k < 3 - n; ++k) ExcelAddSheet();
  excel.ExcelCurSheet = 1;
}

void ExcelAddSheet() {
  if (!excel.ExcelRunning || excel.ExcelSheetCount == kMaxSheets) return;
  Workbook* b = CurrentBook();
  if (!b) return;
  b->sheets.push_back({"Sheet" + std::to_string(b->sheets.size() + 1), {}, {}});
  excel.ExcelSheetCount = static_cast<int32_t>(b->sheets.size());
  excel.ExcelCurSheet = 1;
}

void ExcelSelectSheet(int32_t sheet) {
  if (Sheet(sheet)) excel.ExcelCurSheet = sheet;
}

void ExcelRenameSheet(int32_t sheet, const std::string& name) {
  WorkbookSheet* s = Sheet(sheet);
  if (!s) return;
  std::string n;
  for (char c : SheetText(name))
    n += std::string_view("[]:*?/\\").find(c) == std::string_view::npos ? c : '_';
  // Cut at a character boundary (31 characters at most).
  size_t chars = 0, at = 0;
  while (at < n.size() && chars < 31) {
    ++at;
    while (at < n.size() && (static_cast<unsigned char>(n[at]) & 0xC0) == 0x80) ++at;
    ++chars;
  }
  s->name = n.substr(0, at);
}

void ExcelSetColumnWidth(int32_t sheet, int32_t column, int32_t width) {
  WorkbookSheet* s = Sheet(sheet);
  if (s && column >= 1 && column <= kMaxColumns) s->columnWidths[column] = width;
}

void ExcelSetCellColors(int32_t sheet, int32_t row, int32_t column, uint32_t fontColor,
                        uint32_t fillColor) {
  if (WorkbookCell* c = Cell(sheet, row, column)) {
    c->hasFont = c->hasFill = true;
    c->fontColor = fontColor;
    c->fillColor = fillColor;
  }
}

void ExcelSetFontColor(int32_t sheet, int32_t row, int32_t column, uint32_t color) {
  if (WorkbookCell* c = Cell(sheet, row, column)) {
    c->hasFont = true;
    c->fontColor = color;
  }
}

void ExcelAddComment(int32_t sheet, int32_t row, int32_t column, const std::string& text) {
  if (WorkbookCell* c = Cell(sheet, row, column)) c->comment = SheetText(text);
}

void ExcelClose(bool /*alerts*/) {
  if (!excel.ExcelApp) return;
  excel.ExcelRunning = 0;
}

std::string ExcelCellRef(int32_t row, int32_t column) {
  if (column < 1 || column > 676) return {};
  std::string s;
  const int32_t q = (column - 1) / 26;
  if (q > 0) s += static_cast<char>('A' + q - 1);
  s += static_cast<char>('A' + (column - 1) % 26);
  return s + std::to_string(row);
}

bool ExcelSetCellText(int32_t sheet, int32_t row, int32_t column, const std::string& text,
                      bool numeric) {
  WorkbookCell* c = Cell(sheet, row, column);
  if (!c) return false;
  c->text = SheetText(text);
  c->numeric = numeric && !text.empty();
  return true;
}

const WorkbookCell* ExcelCell(int32_t sheet, int32_t row, int32_t column) {
  const Workbook* b = CurrentBook();
  if (!b || sheet < 1 || sheet > static_cast<int32_t>(b->sheets.size())) return nullptr;
  const auto& cells = b->sheets[static_cast<size_t>(sheet - 1)].cells;
  const auto it = cells.find({row, column});
  return it == cells.end() ? nullptr : &it->second;
}

const Workbook* ExcelCurrentBook() {
  return CurrentBook();
}

bool ExcelSaveWorkbook() {
  if (!excel.ExcelRunning) return true;
  Workbook* b = CurrentBook();
  if (!b) return true;
  // False, with the file and the reason in ExcelLastError.
  const auto fail = [b](const std::string& why) {
    excel.ExcelLastError = "cannot write " + b->file.string() + ": " + why;
    return false;
  };
  std::string reason;
  // What took the saved file's name since is named, as every export names it.
  if (b->saved && (IsNoRegularFile(b->file, reason) || IsReadOnlyFile(b->file, reason)))
    return fail(reason);
  // The new version is written into a file of its own (never through a
  // link planted in the folder) and then put in place whole.
  NewFile f;
  int err = 0;
  if (!f.Create(b->file, err)) return fail(SystemReason(err));
  if (!WriteXlsxFile(*b, f.ReopenPath(), reason, excel.ExcelCurSheet)) return fail(reason);
  if (b->saved) {
    if (!f.Publish(b->file, true, FileModeOr(b->file, kNewFileMode), err))
      return fail(SystemReason(err));
  } else {
    // The first save never replaces a file: another program (a second
    // window, a batch run) may have taken the name since it was chosen.
    for (int attempt = 0;; ++attempt) {
      if (f.Publish(b->file, false, kNewFileMode, err)) break;
      if (err != EEXIST || attempt == 1000) return fail(SystemReason(err));
      b->file = FreshWorkbookFile();
    }
  }
  b->saved = true;
  return true;
}

uint32_t ExcelColorToRgb(uint32_t c) {
  const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return (r << 16) | (g << 8) | b;
}

}  // namespace ovn

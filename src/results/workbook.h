// The result workbook: what the parameter and list writers write into in
// place of a spreadsheet program. It keeps the workbooks of one session in
// memory (sheets by number from 1, cells by (row, column) from 1, texts,
// fonts, fill colours, comments, column widths) and writes the current one
// as an .xlsx file after each Send, List or Del (ExcelSaveWorkbook).
//
// A session starts with ExcelStart, which takes the results folder (the
// loaded recording's, results_host.h) as the workbook folder; every
// ExcelNewWorkbook names a new file there,
// "Ovantrellium results YYYY-MM-DD HHMMSS.xlsx" (" (2)", " (3)" .. added
// when that name exists), so a session never overwrites an existing file.
// The session ends with ExcelClose (task switch, exit).
//
// Colours are spreadsheet colour values: blue x 65536 + green x 256 + red.
// Every operation except ExcelStart, ExcelIsAlive, ExcelClose and
// ExcelCellRef does nothing while ExcelRunning is false; operations on a
// sheet, row or column that does not exist do nothing. GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovn {

inline constexpr int kMaxSheets = 16;
inline constexpr int kMaxRows = 1'048'576;
inline constexpr int kMaxColumns = 16'384;

struct WorkbookCell {
  std::string text;
  bool numeric = false;  // written by a number writer: saved as a number
  bool hasFont = false, hasFill = false;
  uint32_t fontColor = 0, fillColor = 0;  // spreadsheet colour values
  std::string comment;
};

struct WorkbookSheet {
  std::string name;
  std::map<std::pair<int32_t, int32_t>, WorkbookCell> cells;  // (row, column)
  std::map<int32_t, double> columnWidths;                     // characters
};

struct Workbook {
  std::vector<WorkbookSheet> sheets;  // sheet s at index s - 1
  std::filesystem::path file;         // where ExcelSaveWorkbook writes it
  bool saved = false;                 // written at least once
};

struct ExcelSessionState {
  bool ExcelApp = false;  // a session was started
  int32_t ExcelColCounter[kMaxSheets + 1] = {};
  int32_t ExcelRowCounter[kMaxSheets + 1] = {};
  int32_t ExcelBookCount = 0;
  int32_t ExcelSheetCount = 0;
  int32_t ExcelBook = 0;  // 1-based index into Workbooks
  int32_t ExcelCurSheet = 0;
  uint8_t ExcelRunning = 0;
  uint8_t ExcelCellError = 0;
  std::vector<Workbook> Workbooks;
  std::filesystem::path Folder;  // the results folder at ExcelStart
  std::string ExcelLastError;    // why the last start or save failed
  int NewBookSheets = 1;         // worksheets of a freshly created workbook
};

extern ExcelSessionState excel;

// The text shown when the workbook cannot be started.
inline constexpr const char* kExcelProblem = "Problem starting Excel";
// A workbook that was started but could not be saved after a change.
inline constexpr const char* kWorkbookSaveProblem = "The result workbook could not be saved";

// Every row and column counter := 1; ExcelCellError, ExcelRunning := false;
// ExcelBookCount, ExcelSheetCount := 0.
void ExcelResetState();
// Resets the state, takes the results folder as the folder and checks that
// a file can be created there; ExcelRunning := true on success, else false with
// the reason in ExcelLastError.
void ExcelStart();
// ExcelRunning, and false when the current workbook does not exist.
bool ExcelIsAlive();
// A new workbook with NewBookSheets sheets, filled up to three; it becomes the
// current one and sheet 1 is selected.
void ExcelNewWorkbook();
// Adds a sheet unless there are 16.
void ExcelAddSheet();
void ExcelSelectSheet(int32_t sheet);
// Sheet names are cut to 31 characters; []:*?/\ become '_'.
void ExcelRenameSheet(int32_t sheet, const std::string& name);
void ExcelSetColumnWidth(int32_t sheet, int32_t column, int32_t width);
void ExcelSetCellColors(int32_t sheet, int32_t row, int32_t column, uint32_t fontColor,
                        uint32_t fillColor);
void ExcelSetFontColor(int32_t sheet, int32_t row, int32_t column, uint32_t color);
// A second comment on a cell replaces the first.
void ExcelAddComment(int32_t sheet, int32_t row, int32_t column, const std::string& text);
// Ends the session (the workbook was saved after its last change);
// nothing before any start.
void ExcelClose(bool alerts);
// "A4" for (4, 1): letters A..Z, AA..YZ for columns 1..676, then the row;
// empty for a column outside 1..676.
std::string ExcelCellRef(int32_t row, int32_t column);

// Sets the text of a cell of the current workbook; false (cell unchanged)
// when the sheet, row or column does not exist. An empty text empties the
// cell and keeps its colours and comment.
bool ExcelSetCellText(int32_t sheet, int32_t row, int32_t column, const std::string& text,
                      bool numeric);
// The cell, or nullptr when it was never written.
const WorkbookCell* ExcelCell(int32_t sheet, int32_t row, int32_t column);
// The current workbook, or nullptr.
const Workbook* ExcelCurrentBook();

// Writes the current workbook as .xlsx: into a new file in the same folder
// (NewFile), then put in place whole, so an earlier version stays whole
// when writing fails. The first save of a workbook never replaces a file:
// when its name was taken meanwhile (another program saving in the same
// second) it takes the next free name. A saved workbook the user made
// read-only, or whose name a symbolic link, a folder or another file that
// is not a regular file took since, is not replaced. False, with the reason
// in ExcelLastError, when it cannot be written. Nothing to do (true) when no session is running.
bool ExcelSaveWorkbook();

// The .xlsx writer itself: writes `book` to `path` (replaced if present;
// libxlsxwriter opens the path itself). The reason of a failure includes
// the system's (a full disk) where there is one. The file opens on sheet
// `shownSheet` (1-based: the sheet selected last, as a spreadsheet program
// shows the sheet selected in it; the first when there is no such sheet).
bool WriteXlsxFile(const Workbook& book, const std::filesystem::path& path, std::string& error,
                   int32_t shownSheet);

// A cell text as the file stores it: spreadsheets read "_xHHHH_" (four hex
// digits) in a stored text as the character U+HHHH, so the underscore that
// begins such a run in the text is stored as "_x005F_"; a name holding
// "_x0041_" then reads back as itself, not with an "A" in its place.
std::string XlsxStoredText(std::string_view text);

// Colour value blue x 65536 + green x 256 + red as 0xRRGGBB.
uint32_t ExcelColorToRgb(uint32_t excelColor);

}  // namespace ovn

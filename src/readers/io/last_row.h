// The last row of a text table when no line end follows it. Such a row is
// read, as numpy, pandas and spreadsheets read it, when it holds every
// field, and nothing is said about it: a whole file without a final line end
// is common. A file cut short may end inside a row, so a row that visibly
// stops short is left out and named (NoteLastRow, shortfall.h): it holds
// fewer fields than a whole row, ends with a separator, or its last field
// ends in a sign, a point or an exponent mark ("-22.", "1.5e", "3e-"). Every
// text reader (ATF, text tables, spike-time and spike-list files) uses this
// rule.
//
// Spike times stand in time order, so a spike-time reader also takes an
// unended last row whose time is before the one above it as cut ("12" of
// "127.0368" after 12.5): CutLastRow leaves it out as the rule above does.
// A reader that reads a kept row without a short last field (a spike list
// reads a trailing field only when it is long enough) says so in `dropped`,
// and the note names the field it left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovn {

// How a reader splits a row into fields.
struct RowFields {
  // The characters that separate fields ("\t", ",", " \t;,").
  std::string_view separators = "\t";
  // Runs of separators and blanks count as one, and leading ones are no
  // field (tables aligned with blanks).
  bool mergeRuns = false;
  // The fields of a whole row; 0: as many as the row above it; -1: rows have
  // any number of fields (spike lists by column, where a row ends after the
  // last column that still has a spike), and a trailing separator is an
  // empty cell, not a cut.
  int64_t fields = 0;
};

struct LastRow {
  // The data without the last row when that row stops short; else all of it.
  std::string_view rows;
  bool unended = false;  // the last row that is not blank has no line end
  bool cut = false;      // ... and visibly stops short: it is left out
  std::string why;       // why it is taken as cut ("it holds 2 of 3 fields")
  size_t rowStart = 0;   // where the unended last row begins in the data
  // Set by the reader: the last field of the kept row that it left out
  // (empty when the row ends with a separator).
  std::optional<std::string> dropped;
};

LastRow CheckLastRow(std::string_view data, const RowFields& rule);

// True when `line` (a view into `data`, as LineCursor gives it) is the
// unended last row of `last` and that row is not already left out.
bool IsUnendedLastRow(const LastRow& last, std::string_view data, std::string_view line);

// Leaves the unended last row out for `why`, as a row that stops short is.
void CutLastRow(LastRow& last, std::string_view data, std::string why);

// Why a last row is taken as cut when its time `t` is before the time
// `above` of its list: "its time, 1 s, is before the 12.5 s above it";
// `where` names the column (" in column 2") or is empty.
std::string TimeBeforeAboveWhy(double t, double above, const std::string& where);

// True when the line holds nothing but blanks and tabs.
bool IsBlankRow(std::string_view line);

// Notes (reader_shortfall) what the reader did with the last row of `last`
// when it was left out or lost a short last field; nothing otherwise.
// `kept` rows of data in all.
void NoteLastRow(const LastRow& last, int64_t kept);

}  // namespace ovn

// The last row of a text table when no line end follows it. Such a row is
// read, as numpy, pandas and spreadsheets read it, when it holds every
// field; a file cut short may end inside a row, so a row that visibly stops
// short is left out and named: it holds fewer fields than a whole row, ends
// with a separator, or its last field ends in a sign, a point or an exponent
// mark ("-22.", "1.5e", "3e-"). A cut that leaves a whole number ("126" of
// "126.9656") cannot be seen: the reader keeps the row and the note says
// that the file's last row has no line end (NoteLastRow, shortfall.h), so
// that a user whose file may have been cut knows where to look. Every text
// reader (ATF, text tables, spike-time and spike-list files) uses this rule.
#pragma once

#include <cstdint>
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
};

LastRow CheckLastRow(std::string_view data, const RowFields& rule);

// True when the line holds nothing but blanks and tabs.
bool IsBlankRow(std::string_view line);

// Notes (reader_shortfall) what the reader did with the last row of `last`:
// nothing when it had a line end; `kept` rows of data in all.
void NoteLastRow(const LastRow& last, int64_t kept);

}  // namespace ovn

/*
 * Records in the single global reader_shortfall how a file fell short of its samples, and turns
 * that record into the sentence that the open sequence shows. Most Note functions overwrite the
 * whole record when their counts are valid. NoteUnendedRowDropped instead adds to a kept unended
 * row, and NoteAlso folds the current text into a NoteCut. ShortfallText tests the cases in a
 * fixed order: own words, unended row, nothing missing, incomplete DDF round, episodic, then the
 * plain count. The remaining functions build the spike-list sentences that readers pass to NoteCut
 * or NoteAlso.
 */
#include "readers/io/shortfall.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ovn {

SampleShortfall reader_shortfall;

namespace {

SampleShortfall Counts(int64_t present, int64_t expected, bool declared) {
  SampleShortfall s;
  s.present = present;
  s.expected = expected;
  s.declared = declared;
  return s;
}

// Picks the singular tail only for exactly 1: Count(1, " row is", " rows are") gives "1 row is",
// and Count(0, ...) gives "0 rows are".
std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

void ClearShortfall() {
  reader_shortfall = SampleShortfall{};
}

void NoteShortfall(int64_t present, int64_t expected, bool declared) {
  // !(expected > present) also refuses equal counts; a refused call leaves the previous note as it
  // was.
  if (!(expected > present) || present < 0) return;
  reader_shortfall = Counts(present, expected, declared);
}

void NoteEpisodicShortfall(int64_t present, int64_t partial, int64_t expected,
                           int64_t episodeSamples, int64_t episodes) {
  // ShortfallText divides present by episodeSamples, so a note with episodeSamples below 1 is not
  // made.
  if (!(expected > present) || present < 0 || episodeSamples < 1) return;
  reader_shortfall = Counts(present, expected, true);
  reader_shortfall.episodeSamples = episodeSamples;
  reader_shortfall.episodes = episodes;
  // A negative partial is stored as 0, so that no partial-episode wording appears.
  reader_shortfall.partial = partial > 0 ? partial : 0;
}

void NoteBlockShortfall(int64_t present, int64_t leftOut) {
  if (leftOut < 0 || present < 0) return;
  // expected is set to present + 1 only so that ShortfallText's expected > present test passes;
  // the true length stays unknown through lengthUnknown.
  reader_shortfall = Counts(present, present + 1, false);
  reader_shortfall.leftOut = leftOut;
  reader_shortfall.lengthUnknown = true;
}

void NoteUnendedRow(int64_t present, bool kept, std::string why) {
  if (present < 0) return;
  // A kept row sets expected equal to present and a left-out row sets present + 1, but
  // ShortfallText tests unendedRow before it compares the counts.
  reader_shortfall = Counts(present, kept ? present : present + 1, false);
  reader_shortfall.unendedRow = true;
  reader_shortfall.rowKept = kept;
  reader_shortfall.rowCut = std::move(why);
}

void NoteUnendedRowDropped(std::string field) {
  // Takes effect only after NoteUnendedRow with kept true; in any other state the field is
  // ignored.
  if (!reader_shortfall.unendedRow || !reader_shortfall.rowKept) return;
  reader_shortfall.rowDropped = std::move(field);
}

void NoteCut(std::string text) {
  reader_shortfall = SampleShortfall{};
  reader_shortfall.text = std::move(text);
}

void NoteAlso(const std::string& text) {
  // Renders the current record first, so a plain count followed by an added sentence becomes one
  // own-words note, and the counts are no longer kept separately.
  if (!text.empty()) NoteCut(ShortfallText(reader_shortfall) + text);
}

std::string PlateSpikesLeftOutText(int64_t leftOut, int64_t capacity) {
  if (leftOut < 1) return {};
  // PlateSpikesLeftOutText(3, 1000) gives " The file holds 3 spike times beyond the 1000 that an
  // electrode's list holds: they are left out."
  return " The file holds " + Count(leftOut, " spike time", " spike times") + " beyond the " +
         std::to_string(capacity) +
         " that an electrode's list holds: " + (leftOut == 1 ? "it is" : "they are") + " left out.";
}

std::string PlateSpikesWithoutPlaceText(int64_t leftOut, const std::string& where) {
  if (leftOut < 1) return {};
  return " The file holds " + Count(leftOut, " spike time ", " spike times ") + where + ": " +
         (leftOut == 1 ? "it is" : "they are") + " left out.";
}

std::string NumberedSpan(const std::string& noun, int64_t first, int64_t last) {
  if (first == last) return noun + " " + std::to_string(first);
  return noun + "s " + std::to_string(first) + " to " + std::to_string(last);
}

std::string SpikeTimesLeftOutText(int64_t kept, int64_t total, double lastKept) {
  // Empty when nothing is left out or when nothing is kept.
  if (!(total > kept) || kept < 1) return {};
  // Seven significant digits: the time as the store holds it (a float).
  char time[32];
  std::snprintf(time, sizeof time, "%.7g", lastKept);
  return " The file holds " + std::to_string(total) + " spike times, more than the " +
         std::to_string(kept) + " that the spike store holds: the first " + std::to_string(kept) +
         " (up to " + std::string(time) + " s) are kept and " + std::to_string(total - kept) +
         " are left out.";
}

double SpikeStoreFullTime(int64_t leftOut, double lastKept, double firstLeftOut) {
  if (leftOut < 1) return 0;
  // Returns the later of the two times, so a first left-out time that lies before the last kept
  // one reports the last kept one.
  return firstLeftOut > lastKept ? firstLeftOut : lastKept;
}

std::string SpikeListStopsText(int64_t line, std::string_view text, int64_t numbersAfter) {
  // An empty text also counts as blank; only spaces and tabs are skipped.
  const bool blank = text.find_first_not_of(" \t") == std::string_view::npos;
  if (blank && numbersAfter < 1) return {};
  // A line may begin with a number and still hold no time ("1.5ms").
  std::string t = " The list of spike times stops at line " + std::to_string(line) + ", ";
  const std::string after =
      Count(numbersAfter, " line after it that holds a time", " lines after it that hold a time");
  if (blank)
    return t + "which is empty: the " + after + (numbersAfter == 1 ? " is" : " are") + " left out.";
  // At most 20 characters of the line are quoted.
  t += "whose first field is not a time (\"" + std::string(text.substr(0, 20)) +
       "\"): it is left out";
  if (numbersAfter > 0)
    t += ", and so " + std::string(numbersAfter == 1 ? "is" : "are") + " the " + after;
  return t + ".";
}

std::string ShortfallText(const SampleShortfall& s) {
  // Own words override every count in the record.
  if (!s.text.empty()) return s.text;
  if (s.unendedRow && s.rowKept && s.rowDropped)
    return " The last row of the file (row " + std::to_string(s.present) +
           ") has no line end, and its last field \"" + s.rowDropped->substr(0, 20) +
           "\" is too short to be a value: the field is left out and the fields before it are "
           "kept, but a file cut short may end the same way.";
  // A kept unended row without a dropped field gives no note.
  if (s.unendedRow && s.rowKept) return {};
  if (s.unendedRow)
    return " The file ends inside its last row, which has no line end and stops short (" +
           s.rowCut + "): the row is left out and " + Count(s.present, " row is", " rows are") +
           " kept.";
  if (!(s.expected > s.present)) return {};
  // leftOut 0 means the file ended inside the header of the first block of the round.
  if (s.lengthUnknown && s.leftOut == 0)
    return " The file ends inside a round of blocks: " + std::to_string(s.present) +
           " samples per channel are kept; the file does not declare its length.";
  if (s.lengthUnknown)
    return " The file ends inside a round of blocks: " + std::to_string(s.present) +
           " samples per channel are kept and the " + Count(s.leftOut, " sample", " samples") +
           " of the incomplete round are left out; the file does not declare its length.";
  if (s.episodeSamples > 0) {
    // With present 30000, episodeSamples 10000, partial 4000 and expected 50000: whole is 3, the
    // note says "inside episode 4", and missing is 50000 − 30000 − 4000 = 16000.
    const int64_t whole = s.present / s.episodeSamples;
    // Clamped at 0 so that inconsistent counts never print a negative number missing.
    const int64_t missing = std::max<int64_t>(s.expected - s.present - s.partial, 0);
    std::string t = " The file ends ";
    if (s.partial > 0)
      t += "inside episode " + std::to_string(whole + 1) + " of a declared " +
           std::to_string(s.episodes) + ": " +
           (whole == 1 ? std::string("episode 1") : "episodes 1 to " + std::to_string(whole)) +
           " (" + std::to_string(s.present) + " samples per channel) " +
           (whole == 1 ? "is" : "are") + " kept and the " + std::to_string(s.partial) + " of " +
           std::to_string(s.episodeSamples) + " samples per channel of episode " +
           std::to_string(whole + 1) + " are left out; ";
    else
      t += "after episode " + std::to_string(whole) + " of a declared " +
           std::to_string(s.episodes) + " (" + std::to_string(s.present) +
           " samples per channel); ";
    return t + std::to_string(missing) + " of a declared " + std::to_string(s.expected) +
           " samples per channel " + (missing == 1 ? "is" : "are") + " missing.";
  }
  const int64_t missing = s.expected - s.present;
  return " The file ends after " + std::to_string(s.present) + " samples of " +
         (s.declared ? "a declared " : "an expected ") + std::to_string(s.expected) +
         " per channel; " + std::to_string(missing) + (missing == 1 ? " is" : " are") + " missing.";
}

}  // namespace ovn

// A recording whose file ends before the samples that its header declares
// (ABF) or that its own structure expects (the block of a DDF file, the row
// of an ATF file or a text table): the readers store what is there and note
// here how much that is. The open sequence turns the note into one line of
// the evaluation of the recording it loaded, and adds it to the reason of a
// refusal. GUI thread only, like the readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovn {

struct SampleShortfall {
  int64_t present = 0;    // samples per channel stored
  int64_t expected = 0;   // samples per channel the file declares or expects; 0 = nothing missing
  bool declared = false;  // the count is the header's (ABF), not inferred (ATF, DDF)
  // Episodic files: samples per channel of one episode and the episodes the
  // header declares; `partial` samples per channel of the episode the file
  // ends in are there but not stored (only whole episodes are kept).
  int64_t episodeSamples = 0;
  int64_t episodes = 0;
  int64_t partial = 0;
  // DDF: samples of the channels whose block of the last round came in
  // before the file ended, left out so that every channel has as many; the
  // file names no length, so what is missing after that is not known.
  int64_t leftOut = 0;
  bool lengthUnknown = false;
  // Text files: the last row has no line end and visibly stops short
  // (last_row.h): it is left out (`present` rows kept) and `rowCut` says why
  // it is taken as cut. A kept row is noted only with `rowDropped`.
  bool unendedRow = false;
  bool rowKept = false;
  std::string rowCut;
  // A kept row whose last field the reader leaves out as too short to be a
  // value ("7" of "4000000,7", or nothing after a last separator); the
  // fields before it are kept.
  std::optional<std::string> rowDropped;
  // Files whose cut is told in words of their own (the spike times of an
  // OSF file after its last complete unit); the whole note when not empty.
  std::string text;
};

// The note of the last sample reader; every reader clears it when it starts.
extern SampleShortfall reader_shortfall;

void ClearShortfall();
// Notes that the file ends after `present` of `expected` samples per
// channel; nothing when `expected` is not above `present`.
void NoteShortfall(int64_t present, int64_t expected, bool declared);
// An episodic file of `expected` samples per channel in `episodes` declared
// episodes of `episodeSamples` that ends after `present` samples of whole
// episodes per channel and `partial` samples of the next episode (left out).
void NoteEpisodicShortfall(int64_t present, int64_t partial, int64_t expected,
                           int64_t episodeSamples, int64_t episodes);
// A DDF file whose last round of blocks is incomplete: `present` samples per
// channel kept, `leftOut` samples of the channels that got their block of
// that round left out (0 when the file ends inside the header of the
// round's first block).
void NoteBlockShortfall(int64_t present, int64_t leftOut);
// A text file whose last row of data has no line end: `present` rows
// stored; `kept` when that row is among them, else `why` it was left out.
void NoteUnendedRow(int64_t present, bool kept, std::string why);
// The unended last row just noted as kept lacks its last field `field`,
// which the reader leaves out as too short to be a value.
void NoteUnendedRowDropped(std::string field);
// A cut that the file's reader tells in its own words (a sentence that
// begins with a blank).
void NoteCut(std::string text);

// Adds `text` (a sentence that begins with a blank) to the note already
// made, which then reads as the reader's own words; nothing for empty text.
void NoteAlso(const std::string& text);

// The words of a plate spike list that holds `leftOut` spike times beyond
// the `capacity` that an electrode's list holds (empty when none).
std::string PlateSpikesLeftOutText(int64_t leftOut, int64_t capacity);

// The words of a plate spike list that holds `leftOut` spike times that have
// no place in the plate views, `where` telling which and why ("in columns
// 65 to 100, which name no electrode from 0 to 63"); empty when none.
std::string PlateSpikesWithoutPlaceText(int64_t leftOut, const std::string& where);

// "column 7" for `first` == `last`, else "columns 65 to 100": the numbers
// as a user counts them; `noun` is the singular, the plural adds "s".
std::string NumberedSpan(const std::string& noun, int64_t first, int64_t last);

// The words of a spike-time file that holds `total` times, more than the
// `kept` that the spike store holds: the first `kept` (the last of them at
// `lastKept` s) are kept, the rest are left out (for NoteCut; empty when
// nothing is left out).
std::string SpikeTimesLeftOutText(int64_t kept, int64_t total, double lastKept);
// What ev.SpikeStoreFullAt says of such a list: the time of the first spike
// left out (never before the last one kept), up to which the kept spikes
// cover the train; 0 when `leftOut` is 0.
double SpikeStoreFullTime(int64_t leftOut, double lastKept, double firstLeftOut);

// The words of a list of spike times, one a line, that stops at line
// `line` (1-based), whose text `text` holds no time: that line is left out
// (an empty one says nothing), and so are the `numbersAfter` lines after it
// that hold a time. Empty when nothing but blank lines
// is left out.
std::string SpikeListStopsText(int64_t line, std::string_view text, int64_t numbersAfter);

// " The file ends after 30000 samples of a declared 50000 per channel;
// 20000 are missing." ("an expected" for a count the reader inferred), with
// the episodes of an episodic file and the samples left out; empty when
// nothing is missing; the note of an unended last row that was left out or
// lost a short last field, or the reader's own words. The text of a diagnosis line, without its
// marker.
std::string ShortfallText(const SampleShortfall& s);

}  // namespace ovn

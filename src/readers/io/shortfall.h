// A recording whose file ends before the samples that its header declares
// (ABF) or that its own structure expects (the block of a DDF file, the row
// of an ATF file): the readers store what is there and note here how much
// that is. The open sequence turns the note into one line of the evaluation
// of the recording it loaded. GUI thread only, like the readers.
#pragma once

#include <cstdint>
#include <string>

namespace ovn {

struct SampleShortfall {
  int64_t present = 0;    // samples per channel stored
  int64_t expected = 0;   // samples per channel the file declares or expects; 0 = nothing missing
  bool declared = false;  // the count is the header's (ABF), not inferred (ATF, DDF)
};

// The note of the last sample reader; every reader clears it when it starts.
extern SampleShortfall reader_shortfall;

void ClearShortfall();
// Notes that the file ends after `present` of `expected` samples per
// channel; nothing when `expected` is not above `present`.
void NoteShortfall(int64_t present, int64_t expected, bool declared);

// " The file ends after 30000 samples of a declared 50000 per channel;
// 20000 are missing." ("an expected" for a count the reader inferred);
// empty when nothing is missing. The text of a diagnosis line, without its
// marker.
std::string ShortfallText(const SampleShortfall& s);

}  // namespace ovn

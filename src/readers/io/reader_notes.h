// What a reader says about a file it loaded whole but could not store
// quite as the file describes it (channels of a spike-time file whose names
// give no place in the layout, placed by their order instead). The open
// sequence hands the notes to the evaluation of the recording, one note
// line each (open_state.Notes), and ovn-probe lists them among its "notes".
// GUI thread only, like the readers.
#pragma once

#include <string>
#include <vector>

namespace ovn {

// The notes of the last read; the open sequence clears them before it reads.
extern std::vector<std::string> reader_notes;

void ClearReaderNotes();
// One sentence, without a diagnosis marker.
void AddReaderNote(std::string text);

}  // namespace ovn

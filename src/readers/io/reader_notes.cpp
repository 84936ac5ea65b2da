/*
 * Keeps the reader notes in one global list that ClearReaderNotes empties and AddReaderNote
 * appends to.
 */
#include "readers/io/reader_notes.h"

#include <utility>

namespace ovn {

std::vector<std::string> reader_notes;

void ClearReaderNotes() {
  reader_notes.clear();
}

void AddReaderNote(std::string text) {
  reader_notes.push_back(std::move(text));
}

}  // namespace ovn

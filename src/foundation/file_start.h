// Reading the start of a file that may be anything: a regular file is read,
// anything else (a FIFO, a folder, a device) is refused without waiting.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace ovn {

// Reads at most the first `maxBytes` bytes of a regular file into `out`, as
// ReadWholeFile (foundation/text.h) reads all of it. False (and `out` empty)
// when it cannot be opened or read, or is not a regular file.
bool ReadFileStart(const std::filesystem::path& path, size_t maxBytes, std::string& out);

}  // namespace ovn

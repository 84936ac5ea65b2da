// Why a file that a reader was given cannot be read, in words a person can
// act on: "no such file", "a folder, not a file", "empty file", ...
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "readers/io/mapped_file.h"
#include "readers/io/read_status.h"

namespace ovn {

// The reason why `path` is not a readable, non-empty regular file; empty
// when it is one.
std::string FileProblem(const std::filesystem::path& path);

// Reads the whole file and calls parse(text) on it (an unreadable file is an
// empty text); a refusal of a file that could not be read names why, and a
// file that shrank while it was read is refused.
template <class Parse>
ReadStatus ParseFile(const std::filesystem::path& path, Parse parse) {
  const MappedFile file(path);
  ReadStatus status = parse(file.text());
  if (file.shrank()) return ReadStatus::Fail(kShrankReason);
  if (!file.ok() && !status.ok) {
    const std::string why = FileProblem(path);
    if (!why.empty()) status.reason = why;
  }
  return status;
}

}  // namespace ovn

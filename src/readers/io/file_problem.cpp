#include "readers/io/file_problem.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace ovn {

std::string FileProblem(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (st.type() == fs::file_type::not_found) return "no such file";
  if (ec) return "cannot be read (" + ec.message() + ")";
  if (st.type() == fs::file_type::directory) return "a folder, not a file";
  if (st.type() != fs::file_type::regular) return "not a regular file";
  // A file without read permission is there and has a size, but no byte of
  // it can be read.
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    return "cannot be read (" + std::generic_category().message(errno) + ")";
  }
  const auto size = fs::file_size(path, ec);
  if (ec) return "cannot be read (" + ec.message() + ")";
  if (size == 0) return "empty file";
  return {};
}

}  // namespace ovn

// Starting an outside program (the animation program) without a shell: the
// program's path and each argument are passed as they are, so blanks,
// quotes or shell characters in a recording's name reach the program as
// text and are never interpreted. The caller does not wait for it.
#pragma once

#include <string>
#include <vector>

namespace ovn {

// Starts `program` detached with `args`; false when it could not be started
// (missing, not executable, or an empty path).
bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace ovn

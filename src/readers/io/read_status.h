// What every reader returns: whether the file was read, and when it was not,
// one line that names the cause in words a person can act on ("no such
// file", "16 channels; at most 4 are supported", "sampling interval 1e-30 s
// is outside 1e-7..100 s"). The open rows put the reason under their own
// message ("Error opening " + name, ...) and ovn-probe prints it as "detail".
#pragma once

#include <string>
#include <utility>

namespace ovn {

struct ReadStatus {
  bool ok = false;
  std::string reason;  // empty when ok

  static ReadStatus Ok() { return {true, {}}; }
  static ReadStatus Fail(std::string why) { return {false, std::move(why)}; }
};

}  // namespace ovn

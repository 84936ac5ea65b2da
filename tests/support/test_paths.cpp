#include "support/test_paths.h"

#include <cstdlib>

namespace ovn::test {
const char* DataDir() {
  return OVN_DATA_DIR_VALUE;
}
// OVN_TEST_OUT in the environment overrides the configured folder: a test
// run as another user (CI runs the file-mode tests so) writes where it may.
const char* TestOutDir() {
  const char* out = std::getenv("OVN_TEST_OUT");
  return out && *out ? out : OVN_TEST_OUT_VALUE;
}
const char* SourceDir() {
  return OVN_SOURCE_DIR_VALUE;
}
const char* BinaryDir() {
  return OVN_BINARY_DIR_VALUE;
}
}  // namespace ovn::test

/*
 * Returns the four folders, each fixed when the build is configured by a macro compiled here.
 */
#include "support/test_paths.h"

namespace ovn::test {
const char* DataDir() {
  return OVN_DATA_DIR_VALUE;
}
const char* TestOutDir() {
  return OVN_TEST_OUT_VALUE;
}
const char* SourceDir() {
  return OVN_SOURCE_DIR_VALUE;
}
const char* BinaryDir() {
  return OVN_BINARY_DIR_VALUE;
}
}  // namespace ovn::test

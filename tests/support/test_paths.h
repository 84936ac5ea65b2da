// Folders the tests read and write: the real recordings (OVN_DATA_DIR), the
// output for people to look at (OVN_TEST_OUT; the environment variable of
// that name overrides it), the source and build trees.
// They are fixed when the build is configured, in test_paths.cpp alone, and
// this header is included into every test source by the build: the test
// sources then do not depend on where the work tree lies, so a second clone
// or work tree compiles them from the compiler cache.
#pragma once

namespace ovn::test {
const char* DataDir();
const char* TestOutDir();
const char* SourceDir();
const char* BinaryDir();
}  // namespace ovn::test

#define OVN_DATA_DIR (::ovn::test::DataDir())
#define OVN_TEST_OUT (::ovn::test::TestOutDir())
#define OVN_SOURCE_DIR (::ovn::test::SourceDir())
#define OVN_BINARY_DIR (::ovn::test::BinaryDir())

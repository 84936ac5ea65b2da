// The folder of this test process for the files its tests write and read
// back: <test output folder>/run-<process id>, made empty at its first use
// and removed when the process ends with every test passed (a failed run
// keeps it to look at). Two runs of the same tests at once, or two work trees
// sharing a build, so never remove or rewrite each other's files. Pictures
// for people to look at still go to the test output folder itself.
#pragma once

namespace ovn::test {
const char* TestWorkDir();
}  // namespace ovn::test

#define OVN_TEST_WORK (::ovn::test::TestWorkDir())

// The CPU count follows what the process may use: its affinity mask (taskset,
// a container's CPU set) and its control group's CPU quota. The parsers are
// checked on the files' text as the kernel writes it; the quota walk on a
// small copy of the cgroup file systems in a temporary folder.
#include "foundation/cpu_count.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/threads.h"

namespace ovn {
namespace {

namespace fs = std::filesystem;

TEST(CpuCount, CgroupV2CpuMax) {
  struct Case {
    const char* text;
    int32_t cpus;
  };
  const Case cases[] = {
      {"max 100000\n", 0},
      {"max", 0},
      {"600000 100000\n", 6},
      {"100000 100000\n", 1},
      {"150000 100000\n", 2},  // 1.5 CPUs round up
      {"50000 100000\n", 1},
      {"1000 100000\n", 1},
      {"1200000 200000\n", 6},
      {"200000\n", 2},  // the period left out: the kernel's 100 ms
      {"", 0},
      {"\n", 0},
      {"abc 100000\n", 0},
      {"-1 100000\n", 0},
      {"200000 0\n", 0},
      {"200000 100000 7\n", 0},
      {"2e5 100000\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CpusOfCpuMax(c.text), c.cpus) << '"' << c.text << '"';
}

TEST(CpuCount, CgroupV1CfsQuota) {
  struct Case {
    const char *quota, *period;
    int32_t cpus;
  };
  const Case cases[] = {
      {"-1\n", "100000\n", 0},     {"600000\n", "100000\n", 6}, {"250000\n", "100000\n", 3},
      {"100000\n", "100000\n", 1}, {"20000\n", "100000\n", 1},  {"", "100000\n", 0},
      {"50000\n", "", 0},          {"50000\n", "x\n", 0},       {"100000\n", "0\n", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CpusOfCfsQuota(c.quota, c.period), c.cpus) << c.quota << " / " << c.period;
}

TEST(CpuCount, CgroupPathOfController) {
  const char* hybrid =
      "9:name=systemd:/\n8:pids:/\n4:memory:/box/7\n3:cpuset:/\n2:cpuacct:/acct\n1:cpu:/job/"
      "42\n0::/\n";
  const char* docker = "12:cpu,cpuacct:/docker/abc\n11:cpuset:/docker/abc\n";
  const char* v2 = "0::/user.slice/user-1000.slice/session-2.scope\n";
  struct Case {
    const char* text;
    const char* controller;
    const char* path;
    const char* hierarchy;
  };
  const Case cases[] = {
      {hybrid, "cpu", "/job/42", "cpu"},  // not cpuacct's nor cpuset's line
      {hybrid, "", "/", ""},
      {docker, "cpu", "/docker/abc", "cpu,cpuacct"},
      {docker, "", "", ""},
      {v2, "", "/user.slice/user-1000.slice/session-2.scope", ""},
      {v2, "cpu", "", ""},
      {"", "", "", ""},
      {"garbage\n1:cpu\n", "cpu", "", ""},
      {"1:cpu:/a\r\n", "cpu", "/a", "cpu"},
  };
  for (const Case& c : cases) {
    std::string hierarchy = "unset";
    EXPECT_EQ(CgroupPathOf(c.text, c.controller, &hierarchy), c.path) << c.text;
    EXPECT_EQ(hierarchy, c.hierarchy) << c.text;
  }
}

class CpuCountTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("ovn_cgroup_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void Put(const fs::path& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }
  fs::path root_;
};

// The smallest quota on the way from the process's cgroup up to the root.
TEST_F(CpuCountTree, QuotaOfTheCgroupAndItsParents) {
  EXPECT_EQ(CgroupQuotaCpus(root_, "0::/a/b\n"), 0);  // no files: no quota
  Put("a/b/cpu.max", "max 100000\n");
  Put("a/cpu.max", "max 100000\n");
  EXPECT_EQ(CgroupQuotaCpus(root_, "0::/a/b\n"), 0);
  Put("a/b/cpu.max", "300000 100000\n");
  EXPECT_EQ(CgroupQuotaCpus(root_, "0::/a/b\n"), 3);
  Put("a/cpu.max", "200000 100000\n");  // the parent's is tighter
  EXPECT_EQ(CgroupQuotaCpus(root_, "0::/a/b\n"), 2);
  Put("cpu.max", "100000 100000\n");  // a container's own root
  EXPECT_EQ(CgroupQuotaCpus(root_, "0::/\n"), 1);
}

TEST_F(CpuCountTree, QuotaOfCgroupV1AndHybridMounts) {
  Put("cpu,cpuacct/docker/x/cpu.cfs_quota_us", "400000\n");
  Put("cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(CgroupQuotaCpus(root_, "4:cpu,cpuacct:/docker/x\n"), 4);
  // A mount named after the cpu controller alone.
  Put("cpu/job/cpu.cfs_quota_us", "-1\n");
  Put("cpu/job/cpu.cfs_period_us", "100000\n");
  Put("cpu/cpu.cfs_quota_us", "-1\n");
  Put("cpu/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(CgroupQuotaCpus(root_, "2:cpuacct:/\n1:cpu:/job\n0::/\n"), 0);
  Put("cpu/job/cpu.cfs_quota_us", "150000\n");
  EXPECT_EQ(CgroupQuotaCpus(root_, "2:cpuacct:/\n1:cpu:/job\n0::/\n"), 2);
  // Hybrid: cgroup v2 in root/unified with a quota of its own.
  Put("unified/cpu.max", "100000 100000\n");
  EXPECT_EQ(CgroupQuotaCpus(root_, "1:cpu:/job\n0::/\n"), 1);
}

TEST(CpuCount, AffinityMaskCount) {
  const std::vector<std::vector<int>> cases = {
      {}, {0}, {0, 1, 2, 3, 4, 5}, {0, 2, 4, 7}, {5}, {1500}, {0, 63, 64, 1023, 1024, 2047}};
  for (const std::vector<int>& cpus : cases) {
    cpu_set_t* mask = CPU_ALLOC(2048);
    const size_t bytes = CPU_ALLOC_SIZE(2048);
    CPU_ZERO_S(bytes, mask);
    for (int c : cpus) CPU_SET_S(static_cast<size_t>(c), bytes, mask);
    EXPECT_EQ(AffinityCpuCount(mask, bytes), static_cast<int32_t>(cpus.size()));
    CPU_FREE(mask);
  }
  EXPECT_EQ(AffinityCpuCount(nullptr, 0), 0);
}

TEST(CpuCount, CombinedCount) {
  struct Case {
    int32_t online, affinity, quota, cpus;
  };
  const Case cases[] = {
      {8, 6, 0, 6},  // taskset -c 0-5
      {8, 0, 0, 8},  // the mask could not be read
      {8, 6, 4, 4}, {8, 6, 12, 6}, {8, 8, 2, 2}, {0, 0, 0, 0}, {0, 0, 3, 3}, {8, 0, 2, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CombineCpuCounts(c.online, c.affinity, c.quota), c.cpus)
        << c.online << " " << c.affinity << " " << c.quota;
}

// This process: the count is that of its own affinity mask unless a quota
// is tighter.
TEST(CpuCount, ThisProcessCountsItsAffinityMask) {
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  const int32_t n = GetCpuCount();
  EXPECT_GE(n, 1);
  EXPECT_LE(n, CPU_COUNT(&mask));
}

}  // namespace
}  // namespace ovn

// The number of CPUs this process may use: the CPUs of its affinity mask
// (taskset, a container's or a batch system's CPU set), bounded by the CPU
// quota of its control group where one is set (cgroup v2 cpu.max, cgroup v1
// cpu.cfs_quota_us / cpu.cfs_period_us). A quota of 1.5 CPUs counts as 2:
// the workers then share the time the quota gives.
//
// The parsers below are pure functions of the files' text; GetCpuCount
// (threads.h) reads the files and the mask and combines them.
#pragma once

#include <sched.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ovn {

// CPUs set in an affinity mask of `bytes` bytes (as sched_getaffinity fills it).
int32_t AffinityCpuCount(const cpu_set_t* mask, size_t bytes);

// The CPUs a cgroup v2 cpu.max grants ("QUOTA PERIOD" in microseconds),
// rounded up, at least 1; 0 when there is no quota ("max ...") or the text
// cannot be read.
int32_t CpusOfCpuMax(std::string_view text);

// The same for cgroup v1: cpu.cfs_quota_us (-1: no quota) and
// cpu.cfs_period_us.
int32_t CpusOfCfsQuota(std::string_view quota, std::string_view period);

// The process's cgroup path for a controller, from the text of
// /proc/self/cgroup ("ID:CONTROLLERS:PATH" lines). An empty controller
// selects the cgroup v2 line ("0::PATH"); otherwise the v1 line whose
// comma-separated controllers include it. `hierarchy` receives that line's
// controllers (the name of its mount directory). Empty when there is none.
std::string CgroupPathOf(std::string_view procSelfCgroup, std::string_view controller,
                         std::string* hierarchy = nullptr);

// The smallest quota, in CPUs, of the cgroup `path` and of every cgroup
// above it, read from the cgroup file systems mounted under `root`
// (/sys/fs/cgroup on Linux: v2 in root itself or in root/unified, v1 cpu in
// root/CONTROLLERS or root/cpu). 0 when no quota is set.
int32_t CgroupQuotaCpus(const std::filesystem::path& root, std::string_view procSelfCgroup);

// The CPU count from its parts: the affinity mask's count (the online count
// when the mask could not be read), bounded by the quota where one is set.
// 0 when nothing could be read.
int32_t CombineCpuCounts(int32_t online, int32_t affinity, int32_t quota);

}  // namespace ovn

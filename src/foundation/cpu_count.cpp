/*
 * Works out how many CPUs this process may use. It takes the count of the affinity mask, or the
 * online count when the mask cannot be read, and caps it by the smallest CPU quota set on the
 * process's cgroup or on any cgroup above it. The parsers only take text. GetCpuCount reads
 * /proc/self/cgroup, hands it to CgroupQuotaCpus (which reads the quota files under
 * /sys/fs/cgroup) and merges the three counts in CombineCpuCounts.
 */
#include "foundation/cpu_count.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <thread>
#include <vector>

#include "foundation/threads.h"

namespace ovn {

namespace {

std::string_view Trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// A whole decimal integer (an optional minus sign, digits, nothing else).
bool WholeInteger(std::string_view s, int64_t& v) {
  s = Trim(s);
  if (s.empty()) return false;
  // from_chars takes no plus sign and no blanks, and the end check rejects trailing text:
  // "150000abc" fails, as does a value too large for int64_t.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

// CPUs of a quota per period, rounded up; 0 for no quota or nonsense.
int32_t CpusOfQuota(int64_t quota, int64_t period) {
  if (quota <= 0 || period <= 0) return 0;
  // Rounds up without the overflow that quota + period - 1 could cause: 150000 / 100000 gives 1,
  // and the remainder adds 1, so the result is 2.
  const int64_t cpus = quota / period + (quota % period != 0 ? 1 : 0);
  // The cap of 2^20 keeps the cast to int32_t from overflowing on a huge quota.
  return static_cast<int32_t>(std::min<int64_t>(cpus, int64_t{1} << 20));
}

// The file's text, or empty when it cannot be read.
std::string ReadSmallFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::string text;
  char buf[256];
  // A short last read fails the stream but leaves gcount() above 0, so the final partial chunk is
  // still appended.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<size_t>(in.gcount()));
    if (text.size() > 65536) break;  // these files are a line or a few
  }
  return text;
}

// Keeps the smaller positive count.
void KeepSmaller(int32_t& best, int32_t cpus) {
  // A best of 0 means no quota has been seen yet, and counts of 0 or less are ignored.
  if (cpus > 0 && (best == 0 || cpus < best)) best = cpus;
}

// Calls fn(dir) for the cgroup `path` under `mount` and every cgroup above
// it, up to the mount itself.
template <class Fn>
void ForEachLevel(const std::filesystem::path& mount, std::string_view path, Fn fn) {
  // relative_path drops the leading "/", which would otherwise make mount / rel discard the mount.
  // "/a/b" visits mount/a/b, then mount/a, then the mount itself.
  std::filesystem::path rel = std::filesystem::path(std::string(Trim(path))).relative_path();
  for (;;) {
    fn(mount / rel);
    if (rel.empty()) break;
    rel = rel.parent_path();
  }
}

int32_t ReadAffinityCount() {
  // Grows the mask until it holds every CPU the kernel knows of.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    // The loop starts at 1024 CPUs and doubles the mask while the kernel answers EINVAL, which it
    // gives when the mask is too small.
    cpu_set_t* mask = CPU_ALLOC(cpus);
    if (!mask) return 0;
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, mask);
    const int rc = sched_getaffinity(0, bytes, mask);
    // errno is saved before CPU_FREE, which could change it.
    const int err = errno;
    const int32_t n = rc == 0 ? AffinityCpuCount(mask, bytes) : 0;
    CPU_FREE(mask);
    if (rc == 0) return n;
    if (err != EINVAL) return 0;
  }
  return 0;
}

}  // namespace

int32_t AffinityCpuCount(const cpu_set_t* mask, size_t bytes) {
  return mask ? static_cast<int32_t>(CPU_COUNT_S(bytes, mask)) : 0;
}

int32_t CpusOfCpuMax(std::string_view text) {
  text = Trim(text);
  const size_t gap = text.find_first_of(" \t");
  const std::string_view quota = text.substr(0, gap);
  // A cpu.max that holds only a quota uses this period.
  int64_t q = 0, p = 100000;  // the kernel's default period
  if (quota == "max" || !WholeInteger(quota, q)) return 0;
  // substr(gap) keeps the leading blank, which WholeInteger trims away.
  if (gap != std::string_view::npos && !WholeInteger(text.substr(gap), p)) return 0;
  return CpusOfQuota(q, p);
}

int32_t CpusOfCfsQuota(std::string_view quota, std::string_view period) {
  int64_t q = 0, p = 0;
  if (!WholeInteger(quota, q) || !WholeInteger(period, p)) return 0;
  return CpusOfQuota(q, p);
}

std::string CgroupPathOf(std::string_view procSelfCgroup, std::string_view controller,
                         std::string* hierarchy) {
  while (!procSelfCgroup.empty()) {
    const size_t eol = procSelfCgroup.find('\n');
    const std::string_view line = procSelfCgroup.substr(0, eol);
    procSelfCgroup =
        eol == std::string_view::npos ? std::string_view{} : procSelfCgroup.substr(eol + 1);
    const size_t c1 = line.find(':');
    if (c1 == std::string_view::npos) continue;
    const size_t c2 = line.find(':', c1 + 1);
    if (c2 == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, c1);
    const std::string_view list = line.substr(c1 + 1, c2 - c1 - 1);
    const std::string_view path = Trim(line.substr(c2 + 1));
    // A line is skipped when it lacks two colons or its path is not absolute. Only the first two
    // colons split the line, so later colons stay in the path.
    if (path.empty() || path.front() != '/') continue;
    bool match = false;
    if (controller.empty()) {
      match = id == "0" && list.empty();
    } else {
      std::string_view rest = list;
      // For example, the list "cpu,cpuacct" matches the controller "cpu".
      while (!match && !rest.empty()) {
        const size_t comma = rest.find(',');
        match = rest.substr(0, comma) == controller;
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      }
    }
    if (!match) continue;
    if (hierarchy) *hierarchy = std::string(list);
    return std::string(path);
  }
  if (hierarchy) hierarchy->clear();
  return {};
}

int32_t CgroupQuotaCpus(const std::filesystem::path& root, std::string_view procSelfCgroup) {
  int32_t best = 0;
  const std::string v2 = CgroupPathOf(procSelfCgroup, "");
  // The v2 hierarchy is looked for both at the root and at root/unified.
  if (!v2.empty())
    for (const char* mount : {"", "unified"})
      ForEachLevel(root / mount, v2, [&](const std::filesystem::path& dir) {
        KeepSmaller(best, CpusOfCpuMax(ReadSmallFile(dir / "cpu.max")));
      });
  std::string hierarchy;
  const std::string v1 = CgroupPathOf(procSelfCgroup, "cpu", &hierarchy);
  if (!v1.empty()) {
    std::vector<std::string> mounts = {hierarchy};
    // The v1 cpu hierarchy is tried under its controller list (such as "cpu,cpuacct") and also
    // under root/cpu.
    if (hierarchy != "cpu") mounts.emplace_back("cpu");
    for (const std::string& mount : mounts)
      ForEachLevel(root / mount, v1, [&](const std::filesystem::path& dir) {
        // A missing file reads as empty and yields 0, as does a quota of -1, so KeepSmaller leaves
        // best unchanged.
        KeepSmaller(best, CpusOfCfsQuota(ReadSmallFile(dir / "cpu.cfs_quota_us"),
                                         ReadSmallFile(dir / "cpu.cfs_period_us")));
      });
  }
  return best;
}

int32_t CombineCpuCounts(int32_t online, int32_t affinity, int32_t quota) {
  // The affinity count wins over the online count, and a negative online count counts as 0.
  int32_t n = affinity > 0 ? affinity : std::max(online, 0);
  // With online 8, affinity 0 and quota 2, the result is 2. With affinity 4 and quota 0, it is 4.
  if (quota > 0 && (n == 0 || quota < n)) n = quota;
  return n;
}

int32_t GetCpuCount() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // hardware_concurrency is the fallback when sysconf fails. It may return 0, which makes the
  // result 0 when no other count is found.
  const int32_t hardware = online > 0 ? static_cast<int32_t>(online)
                                      : static_cast<int32_t>(std::thread::hardware_concurrency());
  return CombineCpuCounts(hardware, ReadAffinityCount(),
                          CgroupQuotaCpus("/sys/fs/cgroup", ReadSmallFile("/proc/self/cgroup")));
}

}  // namespace ovn

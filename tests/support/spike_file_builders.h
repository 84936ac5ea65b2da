// Builders of small spike-time, spike-list and ovnb files, laid out as the
// writers of those formats lay them out. Each returns the file's bytes; tests
// parse them from memory or write them to the run's work folder (OVN_TEST_WORK).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/stores.h"
#include "support/test_work.h"

namespace ovn::testfiles {

inline void AppendF32(std::string& s, float x) {
  char b[4];
  std::memcpy(b, &x, 4);  // the test machines are little-endian, as the files
  s.append(b, 4);
}

inline void AppendF64(std::string& s, double x) {
  char b[8];
  std::memcpy(b, &x, 8);
  s.append(b, 8);
}

inline std::string Fmt(double x) {
  char b[64];
  std::snprintf(b, sizeof b, "%.9g", x);
  return b;
}

// The text header of an ovnb recording of one well: `electrodes` float32
// traces of `samples` samples, `dt` seconds apart (as written), `extra` key
// lines (each ending in CR LF) before the closing "**"; zero-padded to
// `headSize` bytes.
inline std::string OvnbHeader(int electrodes, int64_t samples, const std::string& dt,
                              const std::string& extra = {}, size_t headSize = 1024) {
  std::string h = "** Ovantrellium 23.9.01\r\nHeadSize=" + std::to_string(headSize) +
                  "\r\nNumChannels=" + std::to_string(electrodes) +
                  "\r\nNumEls=" + std::to_string(electrodes) +
                  "\r\nNumWells=1\r\nNumSamples=" + std::to_string(samples) + "\r\nADCDt=" + dt +
                  "\r\n" + extra + "**\r\n";
  h.resize(headSize, '\0');
  return h;
}

// ovnd spike file: "** Ovantrellium" header of `headSize` bytes (zero-padded,
// CR LF lines), then per channel its (time, class) float32 pairs.
struct OvndChannel {
  std::string name;
  std::vector<float> times;
  int64_t declared = -1;  // count written into NumSpikes; -1: times.size()
};
inline std::string MakeOvnd(const std::string& numColRow, const std::vector<OvndChannel>& chans,
                            int64_t headSize = 4096, bool closeLastName = true) {
  std::string counts, names;
  for (size_t i = 0; i < chans.size(); ++i) {
    const auto& c = chans[i];
    counts +=
        std::to_string(c.declared >= 0 ? c.declared : static_cast<int64_t>(c.times.size())) + ";";
    names += c.name;
    if (closeLastName || i + 1 < chans.size()) names += ";";
  }
  std::string h = "** Ovantrellium 23.9.01\r\n";
  h += "HeadSize=" + std::to_string(headSize) + "\r\n";
  h += "FileCreated=2026-12-13 10:00:00\r\n";
  h += "TaskCreate=5\r\n";
  h += "TaskTarget=3,8\r\n";
  if (!numColRow.empty()) h += "NumColRow=" + numColRow + "\r\n";
  h += "NumChannels=" + std::to_string(chans.size()) + "\r\n";
  h += "NumSpikes=" + counts + "\r\n";
  h += "ChNames=" + names + "\r\n";
  h += "**\r\n";
  if (static_cast<int64_t>(h.size()) < headSize) h.resize(static_cast<size_t>(headSize), '\0');
  for (const auto& c : chans)
    for (float t : c.times) {
      AppendF32(h, t);
      AppendF32(h, 0.0f);
    }
  return h;
}

// OSF file: "Mark" lines in the 2048-byte text part, then float64 spike
// times of each unit closed by -1 (the last one only when closeLast).
inline std::string MakeOSF(const std::vector<std::string>& marks,
                           const std::vector<std::vector<double>>& units, bool closeLast = true) {
  std::string s;
  for (const auto& m : marks) s += m + "\r\n";
  s.resize(2048, '\0');
  for (size_t u = 0; u < units.size(); ++u) {
    for (double t : units[u]) AppendF64(s, t);
    if (closeLast || u + 1 < units.size()) AppendF64(s, -1.0);
  }
  return s;
}

// "Multi Channel" export: a five-line preamble whose line 5 holds "Neural" at
// characters 15..20, a line 6, the names of line 7, then rows of µs values
// (NaN = empty cell).
inline std::string MakeMultiChannel(const std::vector<std::string>& names,
                                    const std::vector<std::vector<double>>& rows) {
  std::string s = "MC_DataTool export\r\nMulti Channel Systems\r\nline 3\r\nline 4\r\n";
  s += "Spike Stream: Neural Spikes\r\n";  // characters 15..20: "Neural"
  s += "t\r\n";
  for (size_t i = 0; i < names.size(); ++i) s += names[i] + (i + 1 < names.size() ? "," : "");
  s += "\r\n";
  for (const auto& r : rows) {
    for (size_t j = 0; j < r.size(); ++j) {
      if (r[j] == r[j]) s += Fmt(r[j]);
      if (j + 1 < r.size()) s += ",";
    }
    s += "\r\n";
  }
  return s;
}

// Axion spike list: header line, line 2, a block of settings with the plate
// type, the spike rows (time in field 3, electrode in field 4), optional footer.
struct AxionRow {
  std::string time;
  std::string electrode;
};
inline std::string MakeAxion(const std::string& line2Label, const std::string& plateType,
                             const std::vector<AxionRow>& rows, bool footer) {
  std::vector<std::string> left = {line2Label + ",",
                                   "Description,",
                                   ",",
                                   "Maestro Settings,",
                                   "   Sampling Frequency,12500 Hz",
                                   "   Plate Type," + plateType,
                                   ","};
  std::string s = "Investigator,,Time (s),Electrode,Amplitude(mV)\r\n";
  size_t n = std::max(left.size(), rows.size());
  for (size_t i = 0; i < n; ++i) {
    std::string l = i < left.size() ? left[i] : ",";
    // Pad the left part to two fields.
    if (std::count(l.begin(), l.end(), ',') < 1) l += ",";
    if (i < rows.size())
      l += "," + rows[i].time + "," + rows[i].electrode + ",0.05";
    else if (std::count(l.begin(), l.end(), ',') < 2)
      l += ",";
    s += l + "\r\n";
  }
  if (footer) s += "Well Information,,,\r\nWell,A1,A2\r\nTreatment,x,y\r\n";
  return s;
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::filesystem::path OutDir() {
  return std::filesystem::path(OVN_TEST_WORK) / "spike_files";
}

// Prepares the stores once per process.
inline void PrepareStores() {
  static bool reserved = ReserveSampleStore();
  (void)reserved;
  ResetRecordingStore();
  ResetEventStore();
}

}  // namespace ovn::testfiles

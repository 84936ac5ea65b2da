// Small synthetic recordings of the text and binary formats, written byte for
// byte as the formats lay them out. Shared by the reader tests, the bogus-input
// table and the fuzz harnesses' seed corpus.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/stores.h"

namespace ovn::fixtures {

inline void PutU16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
inline void PutU32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void AppendU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void AppendF32(std::string& s, float v) {
  AppendU32(s, std::bit_cast<uint32_t>(v));
}
inline void AppendF64(std::string& s, double v) {
  const uint64_t u = std::bit_cast<uint64_t>(v);
  AppendU32(s, static_cast<uint32_t>(u));
  AppendU32(s, static_cast<uint32_t>(u >> 32));
}

// ---- DDF -------------------------------------------------------------------
// Header lines, the marker 0x41 0x12 and 13 further bytes, then blocks of a
// 20-byte block header (bytes 18-19 = S) and S float32 samples. Block j holds
// samples (j div N) x S .. of channel j mod N; sample i of channel c is
// value(c, i).
struct DDFSpec {
  std::string worksheet = "Some worksheet";
  std::string rate = "20000";
  int channels = 2;  // written into "DATA CHANNELS"
  std::vector<std::string> units = {"pA", "mV"};
  int samplesPerBlock = 8;  // S
  int blocks = 6;           // blocks written (any count, rounds may be incomplete)
  std::string eol = "\r\n";
  bool writeChannelCount = true;
  bool writeMarker = true;
  bool flat = false;  // every sample of channel c is DDFValue(c, 0)
};

inline float DDFValue(int c, int i) {
  return static_cast<float>(100 * (c + 1) + 0.25 * i);
}

inline std::string MakeDDF(const DDFSpec& s) {
  std::string f = "DTDF" + s.eol;
  f += "TITLE=synthetic" + s.eol;
  f += "WORKSHEET= " + s.worksheet + s.eol;
  f += "SAMPLE RATE=" + s.rate + s.eol;
  if (s.writeChannelCount) f += "DATA CHANNELS=" + std::to_string(s.channels) + s.eol;
  f += " CHANNEL" + s.eol;
  for (size_t k = 0; k < s.units.size(); ++k)
    f += std::to_string(k) + "\t" + s.units[k] + ";" + s.eol;
  f += "END" + s.eol;
  if (!s.writeMarker) return f;
  f.push_back(static_cast<char>(0x41));
  f.push_back(static_cast<char>(0x12));
  f.append(13, '\0');
  const int n = std::max(s.channels, 1);
  for (int j = 0; j < s.blocks; ++j) {
    std::string head(20, '\0');
    PutU16(head, 18, static_cast<uint16_t>(s.samplesPerBlock));
    f += head;
    const int c = j % n;
    const int base = (j / n) * s.samplesPerBlock;
    for (int k = 0; k < s.samplesPerBlock; ++k) AppendF32(f, DDFValue(c, s.flat ? 0 : base + k));
  }
  return f;
}

// ---- CNT -------------------------------------------------------------------
// Sample i of channel c is the integer CNTRaw(c, i).
inline int32_t CNTRaw(int c, int64_t i) {
  return static_cast<int32_t>((c + 1) * 1000 + (i % 97) - 48);
}

inline std::string MakeCNT(int n, uint16_t rate, int frames, float sensitivity = 0.5f,
                           float calibration = 1.0f, int64_t promisedFrames = -1) {
  const size_t d = 900 + 75 * static_cast<size_t>(n);
  std::string f(d, '\0');
  f[370] = static_cast<char>(n);
  PutU16(f, 376, rate);
  if (promisedFrames < 0) promisedFrames = frames;
  PutU32(f, 886, static_cast<uint32_t>(d + 4 * static_cast<int64_t>(n) * promisedFrames));
  for (int k = 0; k < n; ++k) {
    std::string v;
    AppendF32(v, sensitivity);
    std::memcpy(&f[900 + 75 * k + 59], v.data(), 4);
    v.clear();
    AppendF32(v, calibration);
    std::memcpy(&f[900 + 75 * k + 71], v.data(), 4);
  }
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < n; ++c) AppendU32(f, static_cast<uint32_t>(CNTRaw(c, i)));
  return f;
}

// ---- SND -------------------------------------------------------------------
// Record 2m is the potential SNDVm(m), record 2m + 1 the current SNDIm(m).
inline double SNDVm(int64_t m) {
  return -70.0 + 0.001 * static_cast<double>(m % 1000);
}
inline double SNDIm(int64_t m) {
  return (m / 2000) % 2 == 0 ? 0.0 : 50.0;
}

inline std::string MakeSND(int64_t records, const std::string& dtLine = "Dt: 0.02",
                           const std::string& first = "** Kvaro neuron model",
                           const std::string& eol = "\r\n") {
  std::string f = first + eol + "Model: HH" + eol;
  if (!dtLine.empty()) f += dtLine + eol;
  f += "Cycle: 1" + eol + "*" + eol;
  f.resize(1024, ' ');
  for (int64_t r = 0; r < records; ++r) AppendF64(f, r % 2 == 0 ? SNDVm(r / 2) : SNDIm(r / 2));
  return f;
}

// ---- ATF -------------------------------------------------------------------
// An episodic export of 2 signals ("IN 0" in mV, "IN 1" in pA), `sweeps`
// sweeps of `rows` rows at 20 kHz, with a "SignalsExported" line.
// Sample r of sweep b (1..) of signal i is ATFValue(i, b, r), printed with
// 6 significant digits as the exporting program does.
inline double ATFValue(int i, int b, int r) {
  return i == 0 ? -65.0 + 0.5 * b + 0.001 * r : -20.0 * b + 0.01 * r;
}

inline std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

inline std::string MakeEpisodicATF(int sweeps, int rows, const std::string& eol = "\r\n",
                                   bool signalsExported = true,
                                   const std::string& extraHeader = "") {
  std::string f = "ATF\t1.0" + eol + "8\t" + std::to_string(1 + 2 * sweeps) + eol;
  f += "\"AcquisitionMode=Episodic Stimulation\"" + eol;
  f += "\"Comment=\"" + eol;
  if (signalsExported) f += "\"SignalsExported=IN 0,IN 1\"" + eol;
  f += extraHeader;
  f += "\"Time (s)\"";
  if (signalsExported) {
    for (int b = 1; b <= sweeps; ++b)
      f += "\t\"Trace #" + std::to_string(b) + " (mV)\"\t\"Trace #" + std::to_string(b) + " (pA)\"";
  } else {
    for (int b = 1; b <= sweeps; ++b) f += "\t\"IN 0 (mV)\"";
    for (int b = 1; b <= sweeps; ++b) f += "\t\"IN 1 (pA)\"";
  }
  f += eol;
  for (int r = 0; r < rows; ++r) {
    f += Num(r * 5e-5);
    if (signalsExported) {
      for (int b = 1; b <= sweeps; ++b)
        f += "\t" + Num(ATFValue(0, b, r)) + "\t" + Num(ATFValue(1, b, r));
    } else {
      for (int b = 1; b <= sweeps; ++b) f += "\t" + Num(ATFValue(0, b, r));
      for (int b = 1; b <= sweeps; ++b) f += "\t" + Num(ATFValue(1, b, r));
    }
    f += eol;
  }
  return f;
}

// A voltage-only episodic export whose header carries the step protocol:
// "Dur(I)" 0.5 s, "Inc(I)" 10 pA, "Ini(I)" -50 pA, "Hold(I)" 0, "Step(I)"
// 0.1 s; 10 sweeps of 700 rows at 1/1024 s (exact in binary). cell(b, r) is
// the text of sweep b in row r.
template <typename Cell>
std::string MakeProtocolKeysATF(Cell cell) {
  std::string f =
      "ATF\t1.0\r\n\"AcquisitionMode=Episodic Stimulation\"\r\n\"SignalsExported=Vm\"\r\n"
      "\"Dur(I)=0.5\"\r\n\"Inc(I)=10\"\r\n\"Ini(I)=-50\"\r\n\"Hold(I)=0\"\r\n"
      "\"Step(I)=0.1\"\r\n\"Time (s)\"";
  for (int b = 1; b <= 10; ++b) f += "\t\"Trace #" + std::to_string(b) + " (mV)\"";
  f += "\r\n";
  for (int r = 0; r < 700; ++r) {
    char t[40];
    std::snprintf(t, sizeof t, "%.12g", r / 1024.0);
    f += t;
    for (int b = 1; b <= 10; ++b) f += "\t" + cell(b, r);
    f += "\r\n";
  }
  return f;
}

// A gap-free export of `signals` columns with the given names and units.
inline double ATFGapFreeValue(int k, int r) {
  return (k + 1) * 10.0 + 0.001 * (r % 500) - 0.2 * k;
}

inline std::string MakeGapFreeATF(const std::vector<std::string>& names,
                                  const std::vector<std::string>& units, int rows,
                                  const std::string& mode = "Gap Free",
                                  const std::string& eol = "\r\n") {
  std::string f = "ATF\t1.0" + eol + "7\t" + std::to_string(1 + names.size()) + eol;
  f += "\"AcquisitionMode=" + mode + "\"" + eol;
  f += "\"SignalsExported=";
  for (size_t k = 0; k < names.size(); ++k) f += (k ? "," : "") + names[k];
  f += "\"" + eol + "\"Time (s)\"";
  for (size_t k = 0; k < names.size(); ++k) f += "\t\"" + names[k] + " (" + units[k] + ")\"";
  f += eol;
  for (int r = 0; r < rows; ++r) {
    f += Num(r * 1e-4);
    for (size_t k = 0; k < names.size(); ++k) {
      f += '\t';
      f += Num(ATFGapFreeValue(static_cast<int>(k), r));
    }
    f += eol;
  }
  return f;
}

// ---- text tables -------------------------------------------------------------
inline std::string MakeTextTable(const std::string& header, int rows, const std::string& sep,
                                 int columns, double dt = 0.001, const std::string& eol = "\r\n") {
  std::string f = header + eol;
  for (int r = 0; r < rows; ++r) {
    f += Num(r * dt);
    if (columns >= 2) f += sep + Num(-70.0 + 0.01 * r);
    if (columns >= 3) f += sep + Num(5.0 * (r % 7));
    f += eol;
  }
  return f;
}

}  // namespace ovn::fixtures

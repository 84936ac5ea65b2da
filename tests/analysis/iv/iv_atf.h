// Episodic two-signal ATF text, as an acquisition program exports a step
// protocol: per sweep a potential (mV) and a current (pA) column.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

namespace ovn::ivtest {

// `sweeps` sweeps of `rows` rows sampled every dt s, the signals named
// `signals` ("Vm,Im"); sample(r, b) gives the potential and the current of
// row r of sweep b (from 1), asked row by row, sweep by sweep.
template <typename Sample>
std::string EpisodicATFText(int sweeps, int rows, double dt, const char* signals, Sample sample) {
  std::string f = "ATF\t1.0\r\n8\t" + std::to_string(1 + 2 * sweeps) + "\r\n";
  f += "\"AcquisitionMode=Episodic Stimulation\"\r\n\"Comment=\"\r\n";
  f += std::string("\"SignalsExported=") + signals + "\"\r\n\"Time (s)\"";
  for (int b = 1; b <= sweeps; ++b)
    f += "\t\"Trace #" + std::to_string(b) + " (mV)\"\t\"Trace #" + std::to_string(b) + " (pA)\"";
  f += "\r\n";
  char field[64];
  for (int r = 0; r < rows; ++r) {
    std::snprintf(field, sizeof field, "%.5f", r * dt);
    f += field;
    for (int b = 1; b <= sweeps; ++b) {
      const std::pair<double, double> v = sample(r, b);
      std::snprintf(field, sizeof field, "\t%.4f\t%.4f", v.first, v.second);
      f += field;
    }
    f += "\r\n";
  }
  return f;
}

}  // namespace ovn::ivtest

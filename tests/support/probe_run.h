// The command-line probe run as a program of its own, as an independent
// reader of what the program wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace ovn::testing {

// `s` as one word of the shell, in single quotes.
inline std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The probe run with `arguments` (file names quoted by the caller) after the
// assignments `environment` ("NAME=value ..."), its JSON read on standard
// input by `script` under the system's Python; what the script prints.
inline std::string ProbeThroughPython(const std::string& arguments, const std::string& script,
                                      const std::string& environment = {}) {
  const std::string command = (environment.empty() ? std::string() : environment + " ") +
                              ShellQuoted(std::string(OVN_BINARY_DIR) + "/tools/ovn-probe") + " " +
                              arguments + " | /usr/bin/python3 -c " + ShellQuoted(script);
  std::string got;
  FILE* out = popen(command.c_str(), "r");
  EXPECT_NE(out, nullptr) << command;
  if (!out) return got;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) got.append(buffer, n);
  EXPECT_EQ(pclose(out), 0) << command;
  return got;
}

}  // namespace ovn::testing

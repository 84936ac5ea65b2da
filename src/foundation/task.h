// The five analysis tasks, and the descriptor of one column of a task's
// parameter table. Each task keeps one table of these descriptors; the
// probe, the result tables, the plot titles and the settings files all
// read that one table, so a column's text, unit and meaning exist once.
#pragma once

#include <cstdint>
#include <string_view>

namespace ovn {

// Numbered as the task tabs and the settings file number them
// (cfg.CurrentTask holds the number).
enum class Task : uint8_t { None = 0, IV = 1, Mepsc = 2, SpT = 3, VC = 4, MEA = 5 };

constexpr int TaskNumber(Task t) {
  return static_cast<int>(t);
}
// Task of a number 1..5; Task::None for any other number.
constexpr Task TaskFromNumber(int n) {
  return n >= 1 && n <= 5 ? static_cast<Task>(n) : Task::None;
}

// One column of a parameter table. `value` gives the column's value for one
// row of the recording analysed now: the row is 0 for tasks that send one
// row per recording, and the task's own row number (an electrode, a step)
// where a task sends several; NaN where the column has no value.
struct ParamColumn {
  std::string_view text;     // header text, as the tables print it
  std::string_view unit;     // "mV", "pA", "ms", "" for counts and ratios
  std::string_view comment;  // what the column means (the header cell's note)
  double (*value)(int row);
};

}  // namespace ovn

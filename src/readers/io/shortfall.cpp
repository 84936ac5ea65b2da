#include "readers/io/shortfall.h"

namespace ovn {

SampleShortfall reader_shortfall;

void ClearShortfall() {
  reader_shortfall = SampleShortfall{};
}

void NoteShortfall(int64_t present, int64_t expected, bool declared) {
  if (!(expected > present) || present < 0) return;
  reader_shortfall = {present, expected, declared};
}

std::string ShortfallText(const SampleShortfall& s) {
  if (!(s.expected > s.present)) return {};
  const int64_t missing = s.expected - s.present;
  return " The file ends after " + std::to_string(s.present) + " samples of " +
         (s.declared ? "a declared " : "an expected ") + std::to_string(s.expected) +
         " per channel; " + std::to_string(missing) + (missing == 1 ? " is" : " are") + " missing.";
}

}  // namespace ovn

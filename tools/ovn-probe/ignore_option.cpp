/*
 * Collects --ignore sections in file-level state across calls and later writes them into the
 * view's ignored sections. TakeIgnoreOption parses and stores each value, or marks the whole set
 * invalid. ApplyIgnoreOptions has to run after the open, because converting to samples uses
 * rec.SampleInterval, and it finishes by merging the sections in the view.
 */
#include "ignore_option.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/mepsc/mepsc_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"

namespace ovn::probe {

namespace {

struct Section {
  double a = 0, b = 0;
};
std::vector<Section> sections;
// Once any value is bad this stays false, however many good values follow.
bool valid = true;

bool ParseSection(const std::string& text, Section& s) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  // "1.5:3" gives a = 1.5 and b = 3. "3:3" and "-1:2" are rejected, because b must exceed a and a
  // must not be negative.
  return ParseDouble(text.substr(0, colon), s.a) && ParseDouble(text.substr(colon + 1), s.b) &&
         s.a >= 0 && s.b > s.a;
}

// The sample nearest to t (the trace of an MEA electrode may not be read
// yet: its length does not limit the section).
int32_t SampleOf(double t) {
  const double dt = rec.SampleInterval;
  if (!(dt > 0)) return 0;
  // Rounds to the nearest sample: t = 0.00025 at dt = 0.0001 gives floor(3.0) = 3. The upper clamp
  // keeps the cast within int32. An interval that is not positive gives sample 0.
  return static_cast<int32_t>(std::clamp(std::floor(t / dt + 0.5), 0.0, 2'147'483'000.0));
}

}  // namespace

bool TakeIgnoreOption(int argc, char** argv, int& i) {
  if (std::string(argv[i]) != "--ignore" || i + 1 >= argc) return false;
  Section s;
  // A section beyond kMaxSections marks the set invalid instead of being dropped silently.
  if (!ParseSection(argv[++i], s) || sections.size() >= static_cast<size_t>(kMaxSections))
    valid = false;
  else
    sections.push_back(s);
  return true;
}

bool IgnoreOptionsValid() {
  return valid;
}

bool HasIgnoreOptions() {
  return !sections.empty();
}

void ApplyIgnoreOptions() {
  if (sections.empty()) return;
  const int n = static_cast<int>(sections.size());
  const bool samples = IgnoredSectionsInSamples();
  // The view's section arrays are 1-based, so entry k holds sections[k-1].
  for (int k = 1; k <= n; ++k) {
    const Section& s = sections[static_cast<size_t>(k - 1)];
    if (samples)
      view.IgnoredSections[k] = {SampleOf(s.a), SampleOf(s.b)};
    else
      view.IgnoredTimeSections[k] = {static_cast<float>(s.a), static_cast<float>(s.b)};
  }
  view.IgnoredCount = static_cast<uint8_t>(n);
  if (samples)
    MergeIgnoreSections(n);
  else
    MergeIgnoreSectionsTime(n);
}

}  // namespace ovn::probe

// libFuzzer harness: the settings file reader and the analysis settings file
// readers of the five tasks, each of which checks the whole file before it
// applies any of it. Built with
// -DOVN_BUILD_FUZZ=ON (clang) and run by scripts/fuzz; every input starts from
// the same state (fuzz_state.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "fuzz/fuzz_state.h"
#include "readers/open/open_recording.h"
#include "settings/analysis_settings.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The task stores the analysis settings files write into, fresh per input.
  static float thresholds[48 * 16];
  static uint8_t flags[8][321];
  static float values[10][321];
  static int32_t steps, total;
  std::fill(std::begin(thresholds), std::end(thresholds), 0.0f);
  std::memset(flags, 0, sizeof flags);
  std::memset(values, 0, sizeof values);
  steps = 320;
  total = 0;
  if (!ovn::fuzz::FreshState(true)) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ovn::SetDefaultColors();
  ovn::NoWindowSettingsView none;
  ovn::ApplyGlobalSettingsText(bytes, none);

  ovn::open_state.DataFileName = "fuzz.abf";
  ovn::rec.TraceLength = 1'000'000;
  ovn::rec.ChannelCount = 2;
  ovn::rec.EpisodeCount = 320;
  ovn::rec.TraceHasSamples = size % 2;
  ovn::rec.SampleInterval = 1e-4;
  ovn::rec.RecordingDuration = 100;
  ovn::rec.PlateWells = 48;
  ovn::file_links.mea = {thresholds, thresholds, thresholds};
  for (int k = 0; k < 8; ++k) ovn::file_links.vc.flags[k] = flags[k];
  for (int k = 0; k < 10; ++k) ovn::file_links.vc.values[k] = values[k];
  ovn::file_links.vc.stepCount = &steps;
  ovn::file_links.vc.corrTotal = &total;
  for (int task = 1; task <= 5; ++task) ovn::LoadAnalysisSettingsFromBytes(task, bytes, none);
  return 0;
}

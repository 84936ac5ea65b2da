/*
 * Adds the stored spikes' count, the recording duration, the first three spike times and the last
 * one to a JSON answer.
 */
#include <algorithm>

#include "foundation/stores.h"
#include "printers.h"

namespace ovn::probe {

void PrintSpikeTimes(JsonWriter& j, const OpenResult& r, bool opened) {
  // Clamped to the store's capacity, so a negative count gives 0 and a null "last".
  const int32_t n = std::clamp(ev.SpikeCount, 0, kEventCapacity);
  j.Key("spike_count");
  j.Int(n);
  j.Key("recording_duration_s");
  j.Float(rec.RecordingDuration);
  j.Key("first3");
  j.BeginArray();
  for (int32_t i = 0; i < 3 && i < n; ++i) j.Float(ev.SpikeTimes[i]);
  j.EndArray();
  j.Key("last");
  if (n > 0)
    j.Float(ev.SpikeTimes[n - 1]);
  else
    j.Null();
}

}  // namespace ovn::probe

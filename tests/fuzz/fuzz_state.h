// The state every fuzz input starts from, so that an input behaves the same
// alone and in a run (nothing of the previous input survives): default
// settings, fresh zero sample stores, empty recording and event stores and
// the readers' own states at their initial values.
#pragma once

#include <sys/mman.h>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/formats/abf.h"
#include "readers/formats/atf.h"
#include "readers/formats/cnt_snd.h"
#include "readers/formats/ddf.h"
#include "readers/formats/ovnb.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"

namespace ovn::fuzz {

// False when the sample stores cannot be reserved (the input is then skipped).
// `events`: also clear the event store (about 9 MB; only the spike readers
// write it).
inline bool FreshState(bool events = false) {
  ResetRecordingStore();
  // New anonymous mappings: zero pages, and the previous input's samples gone.
  ReleaseSampleStore();
  if (!ReserveSampleStore()) return false;
  // Small pages: an input that writes a few samples then clears a few 4 KiB
  // pages instead of 2 MiB ones (most of the time of a run otherwise).
  madvise(rec.TraceStore, sizeof(float) * kTraceStoreSize, MADV_NOHUGEPAGE);
  madvise(rec.WorkStore, sizeof(float) * kWorkStoreSize, MADV_NOHUGEPAGE);
  madvise(rec.SweepStore, sizeof(float) * kSweepStoreSize, MADV_NOHUGEPAGE);
  SetDefaults();
  if (events) ResetEventStore();
  abf = ABFReaderState{};
  atf = ATFReaderState{};
  cntsnd = CNTSNDReaderState{};
  ddf = DDFReaderState{};
  ovnb = OvnbState{};
  open_state = OpenState{};
  markers = StimMarkerState{};
  return true;
}

}  // namespace ovn::fuzz

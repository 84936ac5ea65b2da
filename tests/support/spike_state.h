// The start state the spike-train, multi-unit and MEA tests share: the shared
// tables built, the recording, event and spike-train stores and the windows
// fresh.
#pragma once

#include "analysis/spt/spt_store.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"

namespace ovn::testing {

inline void FreshSpikeStores() {
  InitShared();
  ResetRecordingStore();
  ResetEventStore();
  ResetSpTStore();
  view = ViewState{};
}

}  // namespace ovn::testing

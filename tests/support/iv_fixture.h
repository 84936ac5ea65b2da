// The start state of every I-V test: stores reserved and cleared, the I-V
// results zeroed, every setting at its start value and the view reset.
#pragma once

#include <gtest/gtest.h>

#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace ovn::ivtest {

inline void ResetIVTestState() {
  ASSERT_TRUE(ReserveSampleStore());
  ResetRecordingStore();
  ResetIVStore();
  SetDefaults();
  view = ViewState{};
}

// Fixture for tests that fill the stores themselves.
class IVStoresTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetIVTestState(); }
};

}  // namespace ovn::ivtest

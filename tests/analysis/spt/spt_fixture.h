// Start state of every spike-train test: fresh stores, settings and windows,
// the shared tables built.
#pragma once

#include <gtest/gtest.h>

#include "analysis/spt/spt_store.h"
#include "foundation/settings.h"
#include "support/spike_state.h"

namespace ovn::testing {

class SpTTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshSpikeStores();
    cfg.CurrentTask = 3;
  }
};

// The same with the sample blocks reserved.
class SpTStoreTest : public SpTTest {
 protected:
  void SetUp() override {
    SpTTest::SetUp();
    ASSERT_TRUE(ReserveSampleStore());
  }
};

}  // namespace ovn::testing

// The start state of every I-V test (ResetIVStores), asserted.
#pragma once

#include <gtest/gtest.h>

#include "support/iv_synth.h"

namespace ovn::ivtest {

inline void ResetIVTestState() {
  ASSERT_TRUE(ResetIVStores());
}

// Fixture for tests that fill the stores themselves.
class IVStoresTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetIVTestState(); }
};

}  // namespace ovn::ivtest

// Start state of every multi-unit test: the blocks reserved, fresh stores,
// settings and windows, the shared tables built; helpers that put spike
// trains into the plate views.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "support/spike_state.h"

namespace ovn::testing {

class MUATest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool reserved = ReserveSampleStore();
    ASSERT_TRUE(reserved);
    FreshSpikeStores();
    ResetMUAStore();
    cfg.CurrentTask = 3;
    cfg.MultiUnitMode = 1;
    workers.RunningWorkers = 0;
    SetGuiDispatcher(&dispatcher);
  }
  void TearDown() override {
    WaitForWorkers();
    SetGuiDispatcher(nullptr);
  }

  // An empty plate of `wells` wells with `duration` s.
  static void Plate(int wells, double duration) {
    rec.PlateWells = wells;
    rec.ElectrodesInUse = MEAElectrodesPerWell(wells);
    rec.RecordingDuration = static_cast<float>(duration);
    for (int w = 0; w < wells; ++w)
      for (int e = 0; e < MEAElectrodesPerWell(wells); ++e)
        *MEASpikeCountRef(wells, w, e, 0) = *MEASpikeCountRef(wells, w, e, 1) = 0;
  }
  // Puts train t into (well, electrode, sub) of the current plate.
  static void Put(int well, int e, const std::vector<float>& t, int sub = 0) {
    const int wells = rec.PlateWells;
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(t.size()), MEASpikesPerSub(wells));
    std::copy_n(t.begin(), n, rec.TraceStore + MEASpikeIndex(wells, well, e, sub, 0));
    *MEASpikeCountRef(wells, well, e, sub) = n;
  }
  // Shows `code` in plot box 1 of task 3 and `code2` in box 2.
  static void Show(int16_t code, int16_t code2 = 0) {
    SetPlotCode(3, 1, code);
    SetPlotCode(3, 2, code2);
    mua.PlotBox2Visible = code2 != 0;
  }

  QueueDispatcher dispatcher;
};

}  // namespace ovn::testing

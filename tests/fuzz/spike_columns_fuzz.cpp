// libFuzzer harness for the spike-column list (a CSV header of electrode
// names, then one column of spike times per electrode) and what the
// multi-unit view computes from it: the list is parsed from the bytes, and
// when it loads, the multi-unit chain of its well runs with the interval
// histograms. Built with -DOVN_BUILD_FUZZ=ON (clang) and run by
// scripts/fuzz; every input starts from the same state (fuzz_state.h).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/mua/mua_chain.h"
#include "analysis/mua/mua_histograms.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "fuzz/fuzz_state.h"
#include "readers/formats/spike_list.h"

namespace ovn::fuzz {

// The multi-unit stores and windows, fresh per input.
inline void FreshMultiUnitState() {
  static bool shared = (InitShared(), true);
  (void)shared;
  ResetSpTStore();
  ResetMUAStore();
  static const ViewState fresh{};
  view = fresh;
  static QueueDispatcher dispatcher;
  SetGuiDispatcher(&dispatcher);
  SetCPUCount(1);
}

}  // namespace ovn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ovn::fuzz::FreshState(true)) return 0;
  ovn::fuzz::FreshMultiUnitState();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!ovn::ParseSpikeColumnsCSV(bytes).ok) return 0;
  ovn::cfg.CurrentTask = 3;
  ovn::cfg.MultiUnitMode = 1;
  ovn::rec.CurrentWell = 0;
  ovn::RunMUAAnalysisHeadless(0);
  ovn::WaitForWorkers();
  ovn::CalcMUAISIHist(ovn::cfg.MaxISIH, ovn::cfg.BinISIH / 1000);
  ovn::CalcMUAJointISIHist(ovn::cfg.MaxISIH, ovn::cfg.BinISIH / 1000, 1);
  ovn::WaitForWorkers();
  return 0;
}

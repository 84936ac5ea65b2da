// libFuzzer harness for the ABF reader's byte entry point, followed by the I-V
// episode road on whatever was read. Built with -DOVN_BUILD_FUZZ=ON (clang) and
// run by scripts/fuzz; every input starts from the same state (fuzz_state.h).
#include <cstddef>
#include <cstdint>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "fuzz/fuzz_state.h"
#include "readers/formats/abf.h"
#include "readers/protocol/episodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ovn::fuzz::FreshState()) return 0;
  ovn::ABFHeader h;
  const ovn::ByteSpan bytes(data, size);
  ovn::ReadABFHeader(bytes, h, 1);
  if (ovn::abf.ABFReadError) return 0;
  ovn::ReadABFData(bytes, h);
  ovn::DetectVmImChannels(1);
  if (ovn::rec.VmChannel[0] == ovn::kNoChannel) ovn::rec.VmChannel[0] = 1;
  if (ovn::rec.ImChannel[0] == ovn::kNoChannel) ovn::rec.ImChannel[0] = 0;
  ovn::SetChannelBuffers();
  if (!ovn::rec.VmTrace || !ovn::rec.ImTrace) return 0;
  ovn::SplitABFEpisodes(h);
  ovn::BuildSweeps();
  return 0;
}

// libFuzzer harness for the ABF reader's byte entry point, followed by the
// I-V episode road on whatever was read. Not built by default; build by hand:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/fuzz/abf_fuzz.cpp src/readers/*/*.cpp src/foundation/*.cpp \
//     -o abf_fuzz && ./abf_fuzz -max_len=65536 ../shared/data/recordings
//
// (The recordings folder serves as the seed corpus.)
#include <cstddef>
#include <cstdint>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/formats/abf.h"
#include "readers/protocol/episodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    ovn::SetDefaults();
    return ovn::ReserveSampleStore();
  }();
  if (!ready) return 0;
  ovn::ResetRecordingStore();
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

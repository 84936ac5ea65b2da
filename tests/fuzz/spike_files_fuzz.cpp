// libFuzzer harness over the byte entry points of the spike-time, spike-list
// and ovnb header readers. The first byte picks the reader; the rest is the
// file. Built with -DOVN_BUILD_FUZZ=ON (clang) and run by scripts/fuzz; every
// input starts from the same state (fuzz_state.h).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/stores.h"
#include "fuzz/fuzz_state.h"
#include "readers/formats/ovnb.h"
#include "readers/formats/spike_list.h"
#include "readers/formats/spike_times.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || !ovn::fuzz::FreshState(true)) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  uint8_t a, b, c, d;
  switch (data[0] % 9) {
    case 0:
      ovn::DetectCSVKindText(bytes, a, b, c, d);
      break;
    case 1:
      ovn::ParseASCSpikes(bytes);
      break;
    case 2:
      ovn::ParseOSFUnit(bytes, 1 + data[0] / 9 % 8);
      break;
    case 3:
      ovn::ParseOSFFile(bytes);
      break;
    case 4:
      ovn::ParseOvndSpikes(bytes);
      break;
    case 5:
      ovn::ParseMultiChannelCSV(bytes);
      break;
    case 6:
      ovn::ParseSpikeColumnsCSV(bytes);
      break;
    case 7:
      ovn::ParseAxionCSV(bytes);
      break;
    default:
      ovn::ParseOvnbHeader(bytes);
      break;
  }
  return 0;
}

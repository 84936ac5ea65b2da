// libFuzzer harness over the byte entry points of the spike-time, spike-list
// and ovnb header readers. Not built by default; build it with clang:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/fuzz/spike_files_fuzz.cpp src/readers/spike_times.cpp \
//     src/readers/spike_list.cpp src/readers/ovnb.cpp src/readers/mapped_file.cpp \
//     src/foundation/*.cpp \
//     -o spike_files_fuzz
// The first byte picks the reader; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/stores.h"
#include "readers/formats/ovnb.h"
#include "readers/formats/spike_list.h"
#include "readers/formats/spike_times.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool reserved = ovn::ReserveSampleStore();
  if (!reserved || size == 0) return 0;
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

// libFuzzer harness: the CNT and SND readers on the same bytes. Not part of
// the normal build:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/fuzz/cnt_snd_fuzz.cpp src/readers/cnt_snd.cpp src/readers/mapped_file.cpp \
//     src/readers/channel_units.cpp src/foundation/*.cpp -o cnt_snd_fuzz
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/stores.h"
#include "readers/formats/cnt_snd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool reserved = ovn::ReserveSampleStore();
  if (!reserved) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ovn::CNTHeader h;
  ovn::ParseCNTFile(bytes, h);
  ovn::ParseSNDFile(bytes);
  return 0;
}

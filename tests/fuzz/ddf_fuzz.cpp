// libFuzzer harness: the DDF header and data readers. Not part of the normal build:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/fuzz/ddf_fuzz.cpp src/readers/ddf.cpp src/readers/mapped_file.cpp \
//     src/readers/channel_units.cpp src/foundation/*.cpp -o ddf_fuzz
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/stores.h"
#include "readers/formats/ddf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool reserved = ovn::ReserveSampleStore();
  if (!reserved) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ovn::DDFHeader h;
  ovn::ParseDDFHeader(bytes, h);
  ovn::ParseDDFData(bytes, h);  // also when refused: the data reader must stay in bounds
  return 0;
}

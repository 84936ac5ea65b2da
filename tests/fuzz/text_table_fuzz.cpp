// libFuzzer harness: the text-table reader in its three modes. Not part of
// the normal build:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/fuzz/text_table_fuzz.cpp src/readers/text_table.cpp src/readers/mapped_file.cpp \
//     src/readers/channel_units.cpp src/foundation/*.cpp -o table_fuzz
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/stores.h"
#include "readers/formats/text_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool reserved = ovn::ReserveSampleStore();
  if (!reserved) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (int mode = 1; mode <= 3; ++mode) {
    ovn::ParseTextTable(bytes, mode);
  }
  return 0;
}

// libFuzzer harness: the ATF header reader, then the episodic and both
// continuous data readers on the same bytes. Not part of the normal build:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/fuzz/atf_fuzz.cpp src/readers/atf.cpp src/readers/mapped_file.cpp \
//     src/readers/channel_units.cpp src/foundation/*.cpp -o atf_fuzz
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/stores.h"
#include "readers/formats/atf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool reserved = ovn::ReserveSampleStore();
  if (!reserved) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ovn::ATFHeader h;
  ovn::ParseATFHeader(bytes, h);
  if (ovn::atf.ATFReadError) return 0;
  ovn::ParseATFSweeps(bytes, h);
  ovn::ParseATFCurrent(bytes, h);
  ovn::ParseATFVoltage(bytes, h);
  return 0;
}

// libFuzzer harness: the ATF header reader, then the episodic and both
// continuous data readers on the same bytes. Built with -DOVN_BUILD_FUZZ=ON
// (clang) and run by scripts/fuzz; every input starts from the same state
// (fuzz_state.h).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/stores.h"
#include "fuzz/fuzz_state.h"
#include "readers/formats/atf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ovn::fuzz::FreshState()) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ovn::ATFHeader h;
  ovn::ParseATFHeader(bytes, h);
  if (ovn::atf.ATFReadError) return 0;
  ovn::ParseATFSweeps(bytes, h);
  ovn::ParseATFCurrent(bytes, h);
  ovn::ParseATFVoltage(bytes, h);
  return 0;
}

// libFuzzer harness: the text-table reader in its three modes. Built with
// -DOVN_BUILD_FUZZ=ON (clang) and run by scripts/fuzz; every input starts from
// the same state (fuzz_state.h).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/stores.h"
#include "fuzz/fuzz_state.h"
#include "readers/formats/text_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ovn::fuzz::FreshState()) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (int mode = 1; mode <= 3; ++mode) {
    ovn::ParseTextTable(bytes, mode);
  }
  return 0;
}

// Decoding of the little-endian fields of the binary recording formats (ABF,
// DDF, CNT, SND, OSF, ovnd, ovnb). One policy for every reader: the program
// runs on little-endian hosts only (checked at compile time), so a field is
// decoded by copying its bytes, whatever their alignment.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace ovn {

static_assert(std::endian::native == std::endian::little,
              "the readers decode little-endian fields by copying their bytes");

// The value of type T stored little-endian at p (any alignment).
template <class T>
T LoadLE(const void* p) {
  static_assert(std::is_trivially_copyable_v<T>);
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace ovn

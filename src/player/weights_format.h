// What the weights file and the evaluation layout's digest share: the file's format number, its
// word size and the 32-bit FNV-1a hash of both its checksum and the digest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pattern_eval {

inline constexpr std::size_t kWordSize = 4;
inline constexpr int kFileFormat = 1;

// 32-bit FNV-1a.
inline constexpr std::uint32_t kFnvBasis = 0x811C9DC5;
inline constexpr std::uint32_t kFnvPrime = 0x01000193;
inline std::uint32_t fnv(std::uint32_t hash, const char* data, std::size_t size) {
  for (std::size_t k = 0; k < size; ++k) {
    hash = (hash ^ static_cast<unsigned char>(data[k])) * kFnvPrime;
  }
  return hash;
}
inline std::uint32_t fnv_int(std::uint32_t hash, int value) {
  const auto word = static_cast<std::uint32_t>(value);
  for (std::size_t k = 0; k < kWordSize; ++k) {
    hash = (hash ^ ((word >> (8 * k)) & 0xFF)) * kFnvPrime;
  }
  return hash;
}

}  // namespace pattern_eval

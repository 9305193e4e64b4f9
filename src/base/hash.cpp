/*
 * Hashes bytes with 64-bit FNV-1a: each byte is XORed in and then multiplied, wrapping modulo
 * 2^64. Empty input gives the offset basis.
 */
#include "base/hash.h"

namespace port {
namespace {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

}  // namespace

uint64_t Fnv1a64(std::span<const uint8_t> bytes) {
  uint64_t hash = kFnvOffsetBasis;
  for (uint8_t b : bytes) {
    hash ^= b;
    hash *= kFnvPrime;
  }
  return hash;
}

}  // namespace port

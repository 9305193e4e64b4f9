#pragma once

#include <cstdint>
#include <span>

namespace port {

// FNV-1a 64 with the standard offset basis and prime.
uint64_t Fnv1a64(std::span<const uint8_t> bytes);

}  // namespace port

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace varrok {

inline constexpr size_t kPaletteColors = 256;
// tPAL: first index and count (2 bytes each), then 4 bytes per colour (red, green, blue, unused).
inline constexpr size_t kPaletteHeaderSize = 4;
inline constexpr size_t kPaletteEntrySize = 4;

// 256 colours as red, green, blue bytes. Colours a resource does not set are black.
struct Palette {
  std::array<uint8_t, kPaletteColors * 3> rgb{};
  bool valid = false;
};

// Reads a tPAL resource; invalid when it is shorter than its header or its entries, or sets
// colours beyond index 255.
[[nodiscard]] Palette ParsePalette(std::span<const uint8_t> bytes);

}  // namespace varrok

// ParsePalette over arbitrary resources: a palette it calls valid had every colour it declares,
// all inside the 256, and sets no colour outside them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "formats/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  varrok::Palette palette = varrok::ParsePalette(std::span(data, size));
  if (!palette.valid) return 0;
  if (size < varrok::kPaletteHeaderSize) __builtin_trap();
  const size_t first = port::LoadU16BE(data);
  const size_t count = port::LoadU16BE(data + 2);
  if (size < varrok::kPaletteHeaderSize + varrok::kPaletteEntrySize * count) __builtin_trap();
  if (first + count > varrok::kPaletteColors) __builtin_trap();
  for (size_t i = 0; i < palette.rgb.size(); ++i) {
    const size_t colour = i / 3;
    if ((colour < first || colour >= first + count) && palette.rgb[i] != 0) __builtin_trap();
  }
  return 0;
}

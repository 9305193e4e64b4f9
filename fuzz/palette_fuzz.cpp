// ParsePalette over arbitrary resources.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  varrok::Palette palette = varrok::ParsePalette(std::span(data, size));
  if (palette.valid && size < varrok::kPaletteHeaderSize) __builtin_trap();
  return 0;
}

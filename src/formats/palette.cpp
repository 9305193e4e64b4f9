/*
 * Reads a tPAL colour range into a 256-colour palette, marking it valid only when the header is
 * whole and every entry fits.
 */
#include "formats/palette.h"

#include "base/bytes.h"

namespace varrok {

Palette ParsePalette(std::span<const uint8_t> bytes) {
  Palette palette;
  port::ByteReader r(bytes);
  const size_t first = r.U16BE();
  const size_t count = r.U16BE();
  // For example, first 250 and count 10 reach colour 260, so nothing is copied and the palette
  // stays invalid.
  if (!r.Ok() || first + count > kPaletteColors ||
      bytes.size() < kPaletteHeaderSize + kPaletteEntrySize * count) {
    return palette;
  }
  for (size_t i = 0; i < count; ++i) {
    std::span<const uint8_t> entry = r.Bytes(kPaletteEntrySize);
    for (size_t c = 0; c < 3; ++c)
      palette.rgb[(first + i) * 3 + c] = entry[c];
  }
  palette.valid = true;
  return palette;
}

}  // namespace varrok

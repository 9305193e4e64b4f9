#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/palette.h"

namespace varrok {

// A picture read from an image file.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes per pixel, rows top to bottom
  // One byte per pixel when the file has an alpha channel (or a transparent colour); else empty.
  std::vector<uint8_t> alpha;
  // Only for 8-bit palettized files: the indices as stored and the file's palette.
  std::vector<uint8_t> indices;
  std::vector<uint8_t> paletteRgb;  // 3 bytes per palette entry
  [[nodiscard]] bool Indexed() const { return !paletteRgb.empty(); }
};

// Reads any image SDL2_image reads (PNG, BMP, ...). Nothing, with the reason, when it cannot.
[[nodiscard]] std::optional<Image> LoadImage(std::string_view path, std::string* error = nullptr);

// Writes an RGB PNG.
[[nodiscard]] bool SavePngRgb(std::string_view path, uint32_t width, uint32_t height,
                              std::span<const uint8_t> rgb, std::string* error = nullptr);
// Writes an 8-bit palettized PNG with the given palette (3 bytes per entry, at most 256).
[[nodiscard]] bool SavePngIndexed(std::string_view path, uint32_t width, uint32_t height,
                                  std::span<const uint8_t> indices,
                                  std::span<const uint8_t> paletteRgb,
                                  std::string* error = nullptr);

// Each pixel's palette index. Index 0 is transparent wherever the game draws, so a pixel less
// than half opaque (`alpha` below 128; an empty `alpha` means all opaque) becomes 0, and every
// other pixel takes its nearest colour among indices 1 to 255 (squared RGB distance, lowest
// index on ties).
std::vector<uint8_t> MapToPalette(std::span<const uint8_t> rgb, const Palette& palette,
                                  std::span<const uint8_t> alpha = {});

// The pixels' colours through the palette: 3 bytes per index.
std::vector<uint8_t> ColoursOf(std::span<const uint8_t> indices, const Palette& palette);

// The colours of a GIMP palette text (".gpl": a "GIMP Palette" line, then "R G B [name]" lines;
// "Name:", "Columns:" and "#" lines are skipped). Nothing, with the line at fault, when a line
// is not a colour or there are more than 256.
[[nodiscard]] std::optional<std::vector<std::array<uint8_t, 3>>> ParseGimpPalette(
    std::string_view text, std::string* error = nullptr);

// Palette where index i is the grey (i, i, i).
Palette GreyRamp();

}  // namespace varrok

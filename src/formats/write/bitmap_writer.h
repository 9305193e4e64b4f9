#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varrok {

enum class BitmapDrawMode { Raw, Rle8 };

// How EncodeBitmap stores the pixels.
struct BitmapEncoding {
  BitmapDrawMode mode = BitmapDrawMode::Rle8;
  bool lz = false;           // pack the drawing data with LZ
  uint32_t lzWindow = 4096;  // a power of two from 128 to 32768
  uint16_t bytesPerRow = 0;  // raw rows only; 0 means the width
};

// A tBMP resource of width x height indices (rows top to bottom, no padding). Nothing, with
// the reason, for sizes outside 1..16383, a pixel count that does not match, a row stride
// below the width, a window the reader refuses or drawing data above the LZ limit.
[[nodiscard]] std::optional<std::vector<uint8_t>> EncodeBitmap(uint32_t width, uint32_t height,
                                                               std::span<const uint8_t> pixels,
                                                               const BitmapEncoding& encoding,
                                                               std::string* error = nullptr);

// RLE8 drawing data: per row a 2-byte length and run/literal codes.
std::vector<uint8_t> EncodeRle8Rows(uint32_t width, uint32_t height,
                                    std::span<const uint8_t> pixels);

// An LZ stream that UnpackLz with the same window turns back into data. Matches are found
// through hash chains over the window, including the zeros it starts with. Nothing for a
// window UnpackLz refuses.
[[nodiscard]] std::optional<std::vector<uint8_t>> PackLz(std::span<const uint8_t> data,
                                                         uint32_t windowSize);

}  // namespace varrok

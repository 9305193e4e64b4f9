#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace varrok {

// tBMP format word fields.
inline constexpr uint16_t kBitmapDepthMask = 0x0007;
inline constexpr uint16_t kBitmapDepth8 = 2;  // the only pixel depth
inline constexpr uint16_t kBitmapModeMask = 0x00F0;
inline constexpr uint16_t kBitmapModeRaw = 0x00;
inline constexpr uint16_t kBitmapModeRle8 = 0x10;
inline constexpr uint16_t kBitmapPackMask = 0x0F00;
inline constexpr uint16_t kBitmapPackNone = 0x000;
inline constexpr uint16_t kBitmapPackLz = 0x100;

// Width and height keep only their low 14 bits.
inline constexpr uint16_t kBitmapSizeMask = 0x3FFF;
// Largest unpacked LZ length accepted (64 MiB), checked before anything is allocated.
inline constexpr uint32_t kMaxLzUnpacked = 0x4000000;
// Sizes of the tBMP header and of the LZ block header that follows it.
inline constexpr size_t kBitmapHeaderSize = 8;
inline constexpr size_t kLzHeaderSize = 10;
// The write position of a fresh LZ window lies this far before its end; it is also the
// longest copy (6 length bits + 3).
inline constexpr uint32_t kLzMaxCopy = 66;
inline constexpr uint32_t kLzMinCopy = 3;

// A decoded 8-bit bitmap: width x height palette indices, rows top to bottom, no padding.
// An invalid result carries no pixels.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t format = 0;
  std::vector<uint8_t> pixels;
  bool valid = false;
};

// Decodes a tBMP resource (raw or RLE8 rows, optionally LZ-packed). Never reads past the input;
// any rule broken gives an invalid result.
[[nodiscard]] Bitmap DecodeBitmap(std::span<const uint8_t> bytes);

// Unpacks an LZ stream with a window of windowSize bytes (a power of two above 66) into exactly
// wanted bytes. False when the window is not allowed or the stream ends too early; bytes after
// the wanted length are ignored. out holds at most wanted bytes.
[[nodiscard]] bool UnpackLz(std::span<const uint8_t> packed, uint32_t windowSize, size_t wanted,
                            std::vector<uint8_t>& out);

// True for the window sizes UnpackLz accepts.
[[nodiscard]] bool IsValidLzWindow(uint32_t windowSize);

}  // namespace varrok

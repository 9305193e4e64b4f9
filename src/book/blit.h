#pragma once

#include <cstddef>
#include <cstdint>

#include "book/draw_context.h"
#include "formats/bitmap.h"
#include "script/value.h"

namespace bk {

class Engine;

// The distance at which copies of a picture repeat across the world: the world width when the
// engine wraps horizontally and that width is positive, else 0 (no copies).
int32_t WrapWidth(const Engine& engine);

// True when (x, y) lies on the bitmap and its pixel there is not the transparent 0.
inline bool OpaquePixel(const varrok::Bitmap& bitmap, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return false;
  const auto at = static_cast<size_t>(y * bitmap.width + x);
  return at < bitmap.pixels.size() && bitmap.pixels[at] != 0;
}

// Draws the bitmap with its top-left pixel at the world point (x, y); the target shows the world
// point (originX, originY) at its top-left pixel. With a wrapWidth above 0 the copies
// wrapWidth apart are drawn as well, wherever they reach into the target. Pixels are written
// only inside the target, its clip rectangle and, when `clip` is given, that rectangle (world
// coordinates; each copy takes the clip along, as the world repeats with it). Byte 0 is
// transparent; every other byte is copied as a palette index. A bitmap holding fewer pixels
// than its size says draws nothing.
void Blit(const DrawContext& target, const varrok::Bitmap& bitmap, int32_t x, int32_t y,
          int32_t wrapWidth, const Rect* clip = nullptr);

}  // namespace bk

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "book/draw_context.h"
#include "formats/bitmap.h"
#include "script/value.h"

namespace bk {

class WorldView;

// The distance at which copies of a picture repeat across the world: the world width when the
// engine wraps horizontally and that width is positive, else 0 (no copies).
int32_t WrapWidth(const WorldView& view);

// True when (x, y) lies on the bitmap and its pixel there is not the transparent 0.
[[nodiscard]] inline bool OpaquePixel(const varrok::Bitmap& bitmap, int64_t x, int64_t y) {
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

// One recorded Blit: its arguments and its target without the pixels. The bitmap must outlive
// the op (the engine's bitmaps live as long as their page).
struct BlitOp {
  const varrok::Bitmap* bitmap = nullptr;
  int32_t x = 0;
  int32_t y = 0;
  int32_t wrapWidth = 0;
  bool clipped = false;
  Rect clip;
  DrawContext target;
};

// The target pixels an op can write: inside its target's clip and size and, without copies,
// the bitmap's rectangle. {left, top, right, bottom}, empty when left >= right.
Rect BlitBounds(const BlitOp& op);

// Everything that decides the pixels an op writes, as one comparable value: two ops with equal
// identities draw the same pixels (bitmaps are never changed while their engine lives).
std::array<int64_t, 16> BlitIdentity(const BlitOp& op);

// Draws a recorded op into `target` (same size and origin as when recorded), writing only
// inside the target rectangle `within` as well.
void ReplayBlit(const BlitOp& op, uint8_t* pixels, int32_t pitch, const Rect& within);

// The first op to draw into `within` after that rectangle was cleared to 0, when the op alone
// writes every pixel of it (one copy, no clip of its own, its bounds holding `within`): its
// rows are copied as they are, a transparent 0 over the cleared 0 being a 0, so the clearing
// can be left out. Returns false, drawing nothing, for any other op.
bool ReplayBlitOverCleared(const BlitOp& op, uint8_t* pixels, int32_t pitch, const Rect& within);

}  // namespace bk

/*
 * Copies 8-bit palette bitmaps into a DrawContext with byte 0 transparent or, when the context
 * carries a record list, stores the call as a BlitOp. Blit clips against the target, its clip
 * rectangle, the bitmap and any world clip once in 64 bits. It then copies rows sixteen bytes at a
 * time, once per wrapped copy that reaches the target. Recorded ops are measured by BlitBounds and
 * compared through BlitIdentity. They are drawn later by ReplayBlit, which narrows the clip and
 * calls Blit again, or by ReplayBlitOverCleared when plain row copies give the same pixels.
 */
#include "book/blit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "book/engine.h"

namespace bk {
namespace {

// Sixteen pixels at a time: GCC and Clang turn this into the target's vector instructions
// (SSE2 on x86-64, NEON on ARM) and into plain words elsewhere.
using Lanes = uint8_t __attribute__((vector_size(16)));
constexpr size_t kLanes = sizeof(Lanes);

// Copies the non-zero bytes of src over dst. Each block is merged without a branch: where the
// source is 0 the destination byte is kept.
void CopyOpaque(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    Lanes s;
    Lanes d;
    std::memcpy(&s, src + i, kLanes);
    std::memcpy(&d, dst + i, kLanes);
    // Comparing a vector with 0 gives each lane all bits set where true and 0 where false, so keep
    // is 0xFF exactly where the source byte is transparent. Example: s=5, d=9 gives (9&0)|5 = 5,
    // while s=0, d=9 gives (9&0xFF)|0 = 9.
    const Lanes keep = reinterpret_cast<Lanes>(s == 0);
    d = (d & keep) | s;
    std::memcpy(dst + i, &d, kLanes);
  }
  // The last n mod 16 bytes, fewer than a block, take the plain per-byte test.
  for (; i < n; ++i) {
    if (src[i] != 0) dst[i] = src[i];
  }
}

// Rounds the quotient toward minus infinity, not toward zero as "/" does, and b must not be 0.
// Example: FloorDiv(-7, 4) starts at -1, the remainder -3 is non-zero and the signs differ, so it
// returns -2.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

int32_t WrapWidth(const WorldView& view) {
  const int64_t width = view.WrapSpan();
  // A span beyond int32_t cannot serve as a wrap distance for Blit, so it means no copies.
  return width <= INT32_MAX ? static_cast<int32_t>(width) : 0;
}

void Blit(const DrawContext& target, const varrok::Bitmap& bitmap, int32_t x, int32_t y,
          int32_t wrapWidth, const Rect* clip) {
  if (target.record) {
    BlitOp op;
    op.bitmap = &bitmap;
    op.x = x;
    op.y = y;
    op.wrapWidth = wrapWidth;
    op.clipped = clip != nullptr;
    if (clip) op.clip = *clip;
    op.target = target;
    // The stored target keeps no buffer and no record list, so a replay that fills in only the
    // pixels draws instead of recording again.
    op.target.pixels = nullptr;
    op.target.record = nullptr;
    target.record->push_back(op);
    return;
  }
  const int64_t width = bitmap.width;
  const int64_t height = bitmap.height;
  if (!target.pixels || width <= 0 || height <= 0 ||
      bitmap.pixels.size() < static_cast<size_t>(width * height)) {
    return;
  }
  // Everything is clipped once per copy in 64 bits, so the row loop needs no tests at all.
  const int64_t limitLeft = std::max<int64_t>(0, target.clipLeft);
  const int64_t limitRight =
      std::min<int64_t>(target.width, int64_t{target.clipLeft} + target.clipWidth);
  int64_t top = std::max<int64_t>(0, target.clipTop);
  int64_t bottom = std::min<int64_t>(target.height, int64_t{target.clipTop} + target.clipHeight);
  // The bitmap's top-left in target pixels: x=100 with originX=40 puts it at column 60.
  const int64_t screenX = int64_t{x} - target.originX;
  const int64_t screenY = int64_t{y} - target.originY;
  top = std::max(top, screenY);
  bottom = std::min(bottom, screenY + height);
  if (clip) {
    top = std::max(top, int64_t{clip->top} - target.originY);
    bottom = std::min(bottom, int64_t{clip->bottom} - target.originY);
  }
  if (top >= bottom || limitLeft >= limitRight) return;

  auto drawCopy = [&](int64_t copyX) {
    int64_t left = std::max(limitLeft, copyX);
    int64_t right = std::min(limitRight, copyX + width);
    if (clip) {
      // shift is how far this copy lies from the first, so the world clip moves with it. With
      // wrapWidth 1000, a clip starting at world x 50 starts at 1050 - originX for the next copy.
      const int64_t shift = copyX - screenX;
      left = std::max(left, int64_t{clip->left} - target.originX + shift);
      right = std::min(right, int64_t{clip->right} - target.originX + shift);
    }
    if (left >= right) return;
    const auto span = static_cast<size_t>(right - left);
    const uint8_t* src = bitmap.pixels.data() + (top - screenY) * width + (left - copyX);
    uint8_t* dst = target.pixels + top * int64_t{target.pitch} + left;
    for (int64_t row = top; row < bottom; ++row) {
      CopyOpaque(dst, src, span);
      src += width;
      dst += target.pitch;
    }
  };

  if (wrapWidth <= 0) {
    drawCopy(screenX);
    return;
  }
  // The first copy whose right edge lies past the left limit, then every wrapWidth until the
  // right limit.
  const int64_t first = FloorDiv(limitLeft - width - screenX, wrapWidth) + 1;
  for (int64_t copyX = screenX + first * wrapWidth; copyX < limitRight; copyX += wrapWidth)
    drawCopy(copyX);
}

Rect BlitBounds(const BlitOp& op) {
  const DrawContext& t = op.target;
  int64_t left = std::max<int64_t>(0, t.clipLeft);
  int64_t right = std::min<int64_t>(t.width, int64_t{t.clipLeft} + t.clipWidth);
  int64_t top = std::max<int64_t>(0, t.clipTop);
  int64_t bottom = std::min<int64_t>(t.height, int64_t{t.clipTop} + t.clipHeight);
  const int64_t screenX = int64_t{op.x} - t.originX;
  const int64_t screenY = int64_t{op.y} - t.originY;
  top = std::max(top, screenY);
  bottom = std::min(bottom, screenY + op.bitmap->height);
  // The op's clip narrows only the rows here, so the rectangle can be wider than what is written.
  if (op.clipped) {
    top = std::max(top, int64_t{op.clip.top} - t.originY);
    bottom = std::min(bottom, int64_t{op.clip.bottom} - t.originY);
  }
  // Copies spread across the whole width; a single one stays within its own columns.
  if (op.wrapWidth <= 0) {
    left = std::max(left, screenX);
    right = std::min(right, screenX + op.bitmap->width);
  }
  if (left >= right || top >= bottom) return {};
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
          static_cast<int32_t>(bottom)};
}

std::array<int64_t, 16> BlitIdentity(const BlitOp& op) {
  const DrawContext& t = op.target;
  return {static_cast<int64_t>(reinterpret_cast<uintptr_t>(op.bitmap)),
          int64_t{op.bitmap->width} << 32 | static_cast<uint32_t>(op.bitmap->height),
          op.x,
          op.y,
          op.wrapWidth,
          op.clipped,
          op.clipped ? op.clip.left : 0,
          op.clipped ? op.clip.top : 0,
          op.clipped ? op.clip.right : 0,
          op.clipped ? op.clip.bottom : 0,
          t.originX,
          t.originY,
          t.clipLeft,
          t.clipTop,
          int64_t{t.clipWidth} << 32 | static_cast<uint32_t>(t.clipHeight),
          int64_t{t.width} << 32 | static_cast<uint32_t>(t.height)};
}

void ReplayBlit(const BlitOp& op, uint8_t* pixels, int32_t pitch, const Rect& within) {
  DrawContext target = op.target;
  target.pixels = pixels;
  target.pitch = pitch;
  // Example: a recorded clip of columns 0 to 640 and within from 100 to 200 leave a clip 100 wide
  // starting at 100. Blit then also keeps it inside the target.
  const int64_t left = std::max<int64_t>(target.clipLeft, within.left);
  const int64_t top = std::max<int64_t>(target.clipTop, within.top);
  const int64_t right =
      std::min<int64_t>(int64_t{target.clipLeft} + target.clipWidth, within.right);
  const int64_t bottom =
      std::min<int64_t>(int64_t{target.clipTop} + target.clipHeight, within.bottom);
  if (left >= right || top >= bottom) return;
  target.clipLeft = static_cast<int32_t>(left);
  target.clipTop = static_cast<int32_t>(top);
  target.clipWidth = static_cast<int32_t>(right - left);
  target.clipHeight = static_cast<int32_t>(bottom - top);
  Blit(target, *op.bitmap, op.x, op.y, op.wrapWidth, op.clipped ? &op.clip : nullptr);
}

bool ReplayBlitOverCleared(const BlitOp& op, uint8_t* pixels, int32_t pitch, const Rect& within) {
  const varrok::Bitmap& bitmap = *op.bitmap;
  const int64_t width = bitmap.width;
  if (op.wrapWidth > 0 || op.clipped || width <= 0 || bitmap.height <= 0 ||
      bitmap.pixels.size() < static_cast<size_t>(width * bitmap.height)) {
    return false;
  }
  const Rect bounds = BlitBounds(op);
  // With one copy and no clip of its own, the bounds are exactly the bitmap's pixels on the
  // target. A within inside them therefore maps every row and column onto the bitmap.
  if (within.left >= within.right || within.top >= within.bottom || within.left < bounds.left ||
      within.top < bounds.top || within.right > bounds.right || within.bottom > bounds.bottom) {
    return false;
  }
  const int64_t screenX = int64_t{op.x} - op.target.originX;
  const int64_t screenY = int64_t{op.y} - op.target.originY;
  const auto span = static_cast<size_t>(within.right - within.left);
  for (int64_t row = within.top; row < within.bottom; ++row) {
    std::memcpy(pixels + row * pitch + within.left,
                bitmap.pixels.data() + (row - screenY) * width + (within.left - screenX), span);
  }
  return true;
}

}  // namespace bk

#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "book/blit.h"

namespace port {

// A rectangle of canvas pixels: left and top inside, right and bottom outside.
struct CanvasRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  [[nodiscard]] bool Empty() const { return left >= right || top >= bottom; }
  int64_t Area() const { return Empty() ? 0 : int64_t{right - left} * (bottom - top); }
  bool operator==(const CanvasRect&) const = default;
};

// One drawing step of a frame: everything that decides the pixels it writes, compared as a
// whole, and the canvas rectangle those pixels can lie in.
struct DrawnLayer {
  std::array<int64_t, 16> what{};
  CanvasRect bounds;
  bool operator==(const DrawnLayer&) const = default;
};

// Rectangles, inside the canvas, covering every pixel that can differ between the frame drawn
// from `before` and the one drawn from `after` (each drawn in order onto a cleared canvas).
// Layers are compared position by position, so a layer that appears, vanishes or moves in the
// order marks itself and those after it. Overlapping rectangles are merged, and the list is
// kept to at most `maxRects` by merging the pair that adds the least area; rectangles covering
// most of the canvas become the whole canvas.
// Draws the rectangle `r` of an 8-bit canvas (rows of `width` bytes) anew from a frame's blits
// and their layers (one per blit, in the same order): cleared to 0, then every blit that reaches
// it replayed in order. A first blit that covers it whole is copied over it instead, which
// leaves out the clearing.
void RedrawRect(std::span<uint8_t> canvas, int32_t width, std::span<const bk::BlitOp> ops,
                std::span<const DrawnLayer> layers, const CanvasRect& r);

std::vector<CanvasRect> ChangedRects(std::span<const DrawnLayer> before,
                                     std::span<const DrawnLayer> after, int32_t width,
                                     int32_t height, size_t maxRects = 8);

}  // namespace port

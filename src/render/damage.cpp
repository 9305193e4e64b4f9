#include "render/damage.h"

#include <algorithm>
#include <cstring>

namespace port {
namespace {

CanvasRect Union(const CanvasRect& a, const CanvasRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

bool Overlap(const CanvasRect& a, const CanvasRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Beyond this many changed layers (a scroll moves them all) the pairwise merging below costs
// more than converting the whole canvas saves.
constexpr size_t kMaxLayerRects = 64;

}  // namespace

std::vector<CanvasRect> ChangedRects(std::span<const DrawnLayer> before,
                                     std::span<const DrawnLayer> after, int32_t width,
                                     int32_t height, size_t maxRects) {
  const CanvasRect canvas{0, 0, width, height};
  std::vector<CanvasRect> rects;
  bool whole = false;
  auto add = [&](const CanvasRect& bounds) {
    const CanvasRect r{std::max(bounds.left, 0), std::max(bounds.top, 0),
                       std::min(bounds.right, width), std::min(bounds.bottom, height)};
    if (r.Empty()) return;
    // A rectangle over most of the canvas makes the answer the whole canvas (see the end), so
    // the merging is left out: a scroll moves the backdrop first.
    if (rects.size() == kMaxLayerRects || r.Area() * 4 > canvas.Area() * 3) {
      whole = true;
      return;
    }
    rects.push_back(r);
  };
  const size_t common = std::min(before.size(), after.size());
  for (size_t i = 0; i < common && !whole; ++i) {
    if (before[i] == after[i]) continue;
    add(before[i].bounds);
    add(after[i].bounds);
  }
  for (size_t i = common; i < before.size() && !whole; ++i)
    add(before[i].bounds);
  for (size_t i = common; i < after.size() && !whole; ++i)
    add(after[i].bounds);
  if (whole) return canvas.Empty() ? std::vector<CanvasRect>{} : std::vector<CanvasRect>{canvas};

  // Merge until no two overlap and the count fits; each merge takes the cheapest pair.
  for (;;) {
    size_t bestA = 0;
    size_t bestB = 0;
    int64_t bestCost = -1;
    bool mustMerge = false;
    for (size_t a = 0; a < rects.size(); ++a) {
      for (size_t b = a + 1; b < rects.size(); ++b) {
        const bool overlap = Overlap(rects[a], rects[b]);
        if (mustMerge && !overlap) continue;
        const int64_t cost = Union(rects[a], rects[b]).Area() - rects[a].Area() - rects[b].Area();
        if (overlap && !mustMerge) {
          mustMerge = true;
          bestCost = -1;
        }
        if (bestCost < 0 || cost < bestCost) {
          bestCost = cost;
          bestA = a;
          bestB = b;
        }
      }
    }
    if (!mustMerge && (rects.size() <= maxRects || rects.size() < 2)) break;
    rects[bestA] = Union(rects[bestA], rects[bestB]);
    rects.erase(rects.begin() + static_cast<ptrdiff_t>(bestB));
  }
  int64_t area = 0;
  for (const CanvasRect& r : rects)
    area += r.Area();
  if (area * 4 > canvas.Area() * 3) return {canvas};
  return rects;
}

void RedrawRect(std::span<uint8_t> canvas, int32_t width, std::span<const bk::BlitOp> ops,
                std::span<const DrawnLayer> layers, const CanvasRect& r) {
  if (r.Empty()) return;
  const bk::Rect within{r.left, r.top, r.right, r.bottom};
  // Blits before the first that reaches the rectangle draw nothing in it.
  size_t next = 0;
  while (next < ops.size() && next < layers.size() && !Overlap(layers[next].bounds, r))
    ++next;
  if (next < ops.size() && bk::ReplayBlitOverCleared(ops[next], canvas.data(), width, within)) {
    ++next;
  } else {
    const auto rowBytes = static_cast<size_t>(r.right - r.left);
    for (int32_t y = r.top; y < r.bottom; ++y)
      std::memset(&canvas[static_cast<size_t>(y) * width + r.left], 0, rowBytes);
  }
  for (; next < ops.size(); ++next)
    bk::ReplayBlit(ops[next], canvas.data(), width, within);
}

}  // namespace port

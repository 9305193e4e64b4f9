/*
 * Horizontal wrap arithmetic for the view: x values are folded into the world's span, and moves
 * report the shortest way round.
 */
#include "book/world_view.h"

#include "book/item.h"

namespace bk {

int32_t WorldView::Canonical(int32_t x) const {
  const int64_t width = WrapSpan();
  if (width == 0) return x;
  return static_cast<int32_t>(world_.left + PosMod(int64_t{x} - world_.left, width));
}

Point WorldView::ScreenToWorld(Point screen) const {
  return {Canonical(view_.x + screen.x), view_.y + screen.y};
}

Point WorldView::WrapNear(const Item& item, Point p) const {
  const int64_t width = WrapSpan();
  if (width == 0) return p;
  int64_t c = (int64_t{item.rect.left} + item.rect.right) / 2 - p.x;
  // Rounds c to the nearest multiple of width: width 100, centre 250, p.x 30 gives c 220, then
  // 200, so x becomes 230.
  c += c < 0 ? -(width / 2) : width / 2;
  return {static_cast<int32_t>(p.x + c - c % width), p.y};
}

WorldView::Moved WorldView::MoveTo(Point target) {
  const int64_t width = WrapSpan();
  Moved moved{int64_t{target.x} - view_.x, int64_t{target.y} - view_.y};
  if (width > 0) {
    const int32_t x = Canonical(target.x);
    // Width 100, view 95, target 5: dx is 10, not -90.
    moved.dx = ShortestWrapped(int64_t{x} - view_.x, width);
    view_ = {x, target.y};
  } else {
    view_ = target;
  }
  return moved;
}

}  // namespace bk

#pragma once

#include <cstdint>

#include "book/screen.h"
#include "script/value.h"

namespace bk {

class Item;

// Remainder in 0 <= result < width, for a width above 0.
inline int64_t PosMod(int64_t v, int64_t width) {
  return (width + v % width) % width;
}

// The wrapped difference of the smallest magnitude, for a width above 0.
inline int64_t ShortestWrapped(int64_t d, int64_t width) {
  const int64_t half = width / 2;
  return (width + d % width + half) % width - half;
}

// The world rectangle, whether it wraps round horizontally, and the view onto it: where the
// screen's top-left corner is in world coordinates, and the shift the host draws the items
// that do not follow the view with. Plain arithmetic; moving the items that follow the view is
// the engine's (Engine::SetView).
class WorldView {
 public:
  Point View() const { return view_; }
  Rect World() const { return world_; }
  [[nodiscard]] bool Wraps() const { return wrap_; }
  void SetWorld(Rect world, bool wrap) {
    world_ = world;
    wrap_ = wrap;
  }
  // The world's width when it wraps round, else 0.
  int64_t WrapSpan() const {
    const int64_t width = int64_t{world_.right} - world_.left;
    return wrap_ && width > 0 ? width : 0;
  }
  // x brought into the world's canonical range (unchanged without wrap).
  int32_t Canonical(int32_t x) const;
  // A screen point as a world point.
  Point ScreenToWorld(Point screen) const;
  // The point shifted by whole world widths to lie near the item (unchanged without wrap).
  Point WrapNear(const Item& item, Point p) const;

  // Moves the view to the target (its x made canonical when the world wraps) and gives the
  // distance moved, the shortest way round.
  struct Moved {
    int64_t dx = 0;
    int64_t dy = 0;
  };
  Moved MoveTo(Point target);

  // A view set before the page's first phase, applied when phase 0 runs (a target of 0, 0
  // leaves nothing pending).
  void SetPending(Point target) {
    pending_ = target.x != 0 || target.y != 0;
    if (pending_) pendingView_ = target;
  }
  // Takes the pending view, if there is one.
  [[nodiscard]] bool TakePending(Point& target) {
    if (!pending_) return false;
    pending_ = false;
    target = pendingView_;
    return true;
  }

  int32_t DrawShift() const { return drawShift_; }
  void SetDrawShift(int32_t shift) { drawShift_ = shift; }

 private:
  Rect world_{0, 0, kScreenWidth, kScreenHeight};
  bool wrap_ = false;
  Point view_;
  Point pendingView_;
  bool pending_ = false;
  int32_t drawShift_ = 0;
};

}  // namespace bk

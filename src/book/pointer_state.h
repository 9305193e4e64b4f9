#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "script/value.h"

namespace bk {

class Engine;
class Item;

// A hovered item the mouse leaves keeps its hover this long unless the mouse comes back.
inline constexpr uint32_t kHoverGraceMs = 150;

struct DragRecord {
  uint64_t handle = 0;
  int32_t x = 0;  // the mouse world point last seen
  int32_t y = 0;
  int32_t grabDx = 0;  // where the item was grabbed, from its top-left corner
  int32_t grabDy = 0;
};

struct DragBounds {
  Rect rect;
  bool sizeAware = true;  // the item's size is kept inside, not only its corner
};

// The mouse as the book's items see it: where it is, the item that took the button (the
// capture), the hovered items and the grace of those the mouse left, and the items being
// dragged within their bounds. It works on the engine's items, draw order and view, and sends
// the items their pointer events (press and release, hover, capture, drag).
class PointerState {
 public:
  explicit PointerState(Engine& engine) : engine_(engine) {}
  PointerState(const PointerState&) = delete;
  PointerState& operator=(const PointerState&) = delete;

  // Mouse input in screen coordinates (0..639, 0..479).
  void MouseDown(int32_t x, int32_t y);
  void MouseUp(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y);
  // The mouse position in world coordinates.
  Point MouseWorld() const;
  // The first live item from the front whose hit test holds at the point.
  Item* FindItemAt(Point world);

  Item* Captured() const { return captured_; }
  void SetCaptured(Item* item, bool inside) {
    captured_ = item;
    insideCaptured_ = inside;
  }
  // Sends the captured item its enter/leave and move events for the current mouse point.
  void CheckCaptured();

  // Removes the item's hover grace and, when it is hovered, clears that and sends event 13.
  void EndHover(Item& item);
  // Asks for a hover evaluation at the next tick.
  void RequestHover() { hoverRequested_ = true; }

  void StartDrag(Item& item, Point world);
  void EndDrag(Item& item);
  [[nodiscard]] bool IsDragged(const Item& item) const;
  void SetDragBounds(const Item& item, DragBounds bounds);

  // A tick's share: the requested hover evaluation (once phase 2 has begun), the drags following
  // the mouse, and the graces that are due.
  void Tick();
  // The item is going: it no longer holds the capture.
  void Forget(const Item& item);
  // Drops the capture, the graces and the drags (the page is unloaded); the mouse position and
  // the drag bounds stay.
  void Clear();

 private:
  void EvaluateHover(bool moved);
  void EndGraces(bool forced);
  void UpdateDrags(bool withEvents);
  void UpdateDrag(DragRecord& record, Item& item);
  void ClampToDragBounds(Item& item);

  Engine& engine_;
  Point mouse_;
  Item* captured_ = nullptr;
  bool insideCaptured_ = false;
  bool hoverRequested_ = false;
  std::map<uint64_t, uint32_t> graces_;
  std::vector<DragRecord> drags_;
  std::map<uint64_t, DragBounds> dragBounds_;
};

}  // namespace bk

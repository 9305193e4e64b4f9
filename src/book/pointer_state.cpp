/*
 * Routes the mouse to the book's items. A press goes to the frontmost item hit at the mouse's
 * world point, unless input is off with no visible drag or the book's warning rule applies. A
 * release goes only to the captured item. Moves and ticks drive the drags, the hover evaluation
 * and the hover graces. A hovered item the mouse leaves gets a deadline kHoverGraceMs ahead and
 * loses its hover when that deadline passes or when a newcomer is hovered. Events go out through
 * bk::Dispatch, and CheckCaptured rechecks the capture and death between its events.
 */
#include "book/pointer_state.h"

#include <algorithm>

#include "book/engine.h"
#include "book/item.h"
#include "book/script_dispatch.h"

namespace bk {
namespace {

// Names of the book's own rule: pressing a drawer or quest start is ignored while a warning
// item (the tutorial's) plays.
constexpr std::string_view kWarnedPrefixes[] = {"Drw", "QStart"};
constexpr std::string_view kWarningPrefix = "TibWarn";
constexpr std::string_view kCursorGroup = "grpCursor";

}  // namespace

Point PointerState::MouseWorld() const {
  // mouse_ stays in screen coordinates, and the world point is derived on each call.
  return engine_.ViewAndWorld().ScreenToWorld(mouse_);
}

Item* PointerState::FindItemAt(Point world) {
  const WorldView& view = engine_.ViewAndWorld();
  // Walks the draw list from the front, wrapping the point near each item before its hit test.
  for (Item* item : engine_.Layers().Snapshot()) {
    if (!item->dead && item->HitTest(view.WrapNear(*item, world))) return item;
  }
  return nullptr;
}

void PointerState::MouseDown(int32_t x, int32_t y) {
  mouse_ = {x, y};
  const Point world = MouseWorld();
  if (!engine_.Flags().InputEnabled()) {
    // With input off only an item being dragged in plain sight still takes the press.
    bool dragging = std::any_of(drags_.begin(), drags_.end(), [this](const DragRecord& d) {
      // A drag whose handle no longer finds an item doesn't count, and neither does an item pinned
      // to the back.
      const Item* item = engine_.Registry().FindItemByHandle(d.handle);
      return item && item->loaded && item->visible && item->shown &&
             !engine_.Layers().PinnedBack(*item);
    });
    if (!dragging) return;
  }
  // Once a visible drag lets the press through, it goes to whatever item is hit, not only the
  // dragged one.
  Item* hit = FindItemAt(world);
  if (!hit) return;
  const bool warned = std::any_of(std::begin(kWarnedPrefixes), std::end(kWarnedPrefixes),
                                  [&](std::string_view p) { return hit->name.starts_with(p); });
  const std::vector<Item*>& items = engine_.Registry().List();
  if (warned && std::any_of(items.begin(), items.end(), [](const Item* item) {
        return !item->dead && item->name.starts_with(kWarningPrefix) && item->IsPlaying();
      })) {
    // The press is dropped entirely; it does not fall through to items behind the hit one.
    return;
  }
  hit->MouseDown();
}

void PointerState::MouseUp(int32_t x, int32_t y) {
  mouse_ = {x, y};
  Item* item = captured_;
  // The release goes to the captured item wherever the mouse is, with the point wrapped near it.
  // The capture ends either way.
  if (item && !item->dead) item->MouseUp(engine_.ViewAndWorld().WrapNear(*item, MouseWorld()));
  captured_ = nullptr;
}

void PointerState::MouseMove(int32_t x, int32_t y) {
  mouse_ = {x, y};
  // Drags move first, so the hover test and the capture check see items at their new places.
  UpdateDrags(true);
  EvaluateHover(true);
  CheckCaptured();
}

void PointerState::Tick() {
  // A request waits until the phase step passes 3 and is then served once. With no current page it
  // is dropped.
  if (hoverRequested_ && engine_.PhaseStep() > 3) {
    hoverRequested_ = false;
    if (engine_.Pages().Current()) EvaluateHover(false);
  }
  UpdateDrags(false);
  if (!graces_.empty()) EndGraces(false);
}

void PointerState::Forget(const Item& item) {
  if (captured_ != &item) return;
  captured_ = nullptr;
  insideCaptured_ = false;
}

void PointerState::Clear() {
  captured_ = nullptr;
  insideCaptured_ = false;
  graces_.clear();
  drags_.clear();
}

void PointerState::CheckCaptured() {
  Item* item = captured_;
  if (!item || item->dead) return;
  const bool inside = item->HitTest(engine_.ViewAndWorld().WrapNear(*item, MouseWorld()));
  // Enter and leave are sent only on a change. Two moves inside send Entered, Moved, MovedInside,
  // then Moved, MovedInside.
  if (inside != insideCaptured_) {
    insideCaptured_ = inside;
    bk::Dispatch(item, inside ? event::kCaptureEntered : event::kCaptureLeft, 0, 0);
  }
  // If a handler released or replaced the capture or killed the item, the remaining events are not
  // sent.
  if (captured_ != item || item->dead) return;
  bk::Dispatch(item, event::kCaptureMoved, 0, 0);
  if (captured_ != item || item->dead) return;
  bk::Dispatch(item, inside ? event::kCaptureMovedInside : event::kCaptureMovedOutside, 0, 0);
}

void PointerState::EvaluateHover(bool moved) {
  const Point world = MouseWorld();
  const WorldView& view = engine_.ViewAndWorld();
  std::vector<Item*> collected;
  // Candidates are collected from the front. Each must be live, hover-enabled, loaded, enabled,
  // not dragged and hit. An opaque item ends the list after itself, so nothing behind it is
  // hovered.
  for (Item* item : engine_.Layers().Snapshot()) {
    if (item->dead || !item->hoverEnabled || !item->loaded || !item->IsEnabled() ||
        IsDragged(*item) || !item->HitTest(view.WrapNear(*item, world))) {
      continue;
    }
    collected.push_back(item);
    if (item->hoverOpaque) break;
  }
  auto isCollected = [&](const Item* item) {
    return std::find(collected.begin(), collected.end(), item) != collected.end();
  };

  // A newcomer is a collected item that is not yet hovered.
  const bool newcomer =
      std::any_of(collected.begin(), collected.end(), [](const Item* i) { return !i->hovered; });
  // Items under the mouse again lose their grace and keep their hover.
  for (const Item* item : collected)
    graces_.erase(item->handle);
  bool lost = false;
  // A newcomer ends every grace at once. lost records whether any grace holder was still hovered.
  if (newcomer) {
    lost = std::any_of(graces_.begin(), graces_.end(), [this](const auto& grace) {
      const Item* item = engine_.Registry().FindItemByHandle(grace.first);
      return item && item->hovered;
    });
    EndGraces(true);
  }
  for (Item* item : engine_.Registry().Items()) {
    if (item->dead || !item->hovered || isCollected(item)) continue;
    // For a hovered item the mouse left, hover ends at once when there is a newcomer or the item
    // is opaque. Otherwise the item gets a grace, and a due time that wraps to 0 is stored as 1: a
    // Now of 4294967146 plus 150 wraps to 0 and becomes 1.
    if (newcomer || item->hoverOpaque) {
      graces_.erase(item->handle);
      item->hovered = false;
      bk::Dispatch(item, event::kHoverEnded, 0, 0);
      lost = true;
    } else if (!graces_.count(item->handle)) {
      uint32_t due = engine_.Now() + kHoverGraceMs;
      graces_[item->handle] = due == 0 ? 1 : due;
    }
  }
  // Runs back to front. When any hover ended, every collected item hears HoverBegan again, even if
  // it is already hovered. Otherwise a move sends HoverMoved to hovered items, and unhovered ones
  // get HoverBegan.
  for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
    Item* item = *it;
    if (item->dead) continue;
    if (lost) {
      item->hovered = true;
      bk::Dispatch(item, event::kHoverBegan, 0, 0);
    } else if (moved && item->hovered) {
      bk::Dispatch(item, event::kHoverMoved, 0, 0);
    } else if (!item->hovered) {
      item->hovered = true;
      bk::Dispatch(item, event::kHoverBegan, 0, 0);
    }
  }
}

void PointerState::EndGraces(bool forced) {
  std::vector<uint64_t> ending;
  for (auto it = graces_.begin(); it != graces_.end();) {
    // A forced call ends every grace. Otherwise a grace ends once ClockReached holds for Now and
    // its due time.
    if (forced || ClockReached(engine_.Now(), it->second)) {
      ending.push_back(it->first);
      it = graces_.erase(it);
    } else {
      ++it;
    }
  }
  bool lost = false;
  for (uint64_t handle : ending) {
    Item* item = engine_.Registry().FindItemByHandle(handle);
    if (!item || !item->hovered) continue;
    item->hovered = false;
    bk::Dispatch(item, event::kHoverEnded, 0, 0);
    lost = true;
  }
  // Only a timed-out grace that actually ended a hover triggers the re-announce. Forced calls come
  // from EvaluateHover, which sends HoverBegan itself when lost is set.
  if (forced || !lost) return;
  // The items still under the mouse hear again that they are hovered.
  for (Item* item : engine_.Layers().Snapshot()) {
    if (!item->dead && item->hovered && item->hoverEnabled && item->loaded && item->IsEnabled()) {
      bk::Dispatch(item, event::kHoverBegan, 0, 0);
    }
  }
}

void PointerState::EndHover(Item& item) {
  // The grace is dropped even when the item is not hovered.
  graces_.erase(item.handle);
  if (!item.hovered) return;
  item.hovered = false;
  bk::Dispatch(&item, event::kHoverEnded, 0, 0);
}

bool PointerState::IsDragged(const Item& item) const {
  return std::any_of(drags_.begin(), drags_.end(),
                     [&](const DragRecord& d) { return d.handle == item.handle; });
}

void PointerState::SetDragBounds(const Item& item, DragBounds bounds) {
  dragBounds_[item.handle] = bounds;
}

void PointerState::StartDrag(Item& item, Point world) {
  // A second start on the same item replaces its record.
  std::erase_if(drags_, [&](const DragRecord& d) { return d.handle == item.handle; });
  // Shifts the world point by the item's offset from its home corner. Example: home left 100, left
  // 130, world x 140 give e 170. If the item spans 130..160, 170 is outside and 140 inside, so e
  // falls back to 140.
  int32_t e = world.x + item.rect.left - item.homeRect.left;
  int32_t f = world.y + item.rect.top - item.homeRect.top;
  if (!item.rect.Contains(e, f) && item.rect.Contains(world.x, world.y)) {
    e = world.x;
    f = world.y;
  }
  // The grab offset is e minus the item's left, so e 140 and left 130 give grabDx 10.
  drags_.push_back({item.handle, e, f, e - item.rect.left, f - item.rect.top});
  // Applied at once with the current mouse, so any gap between the grab point and the mouse moves
  // the item before DragStarted is sent.
  UpdateDrag(drags_.back(), item);
  bk::Dispatch(&item, event::kDragStarted, 0, 0);
}

void PointerState::EndDrag(Item& item) {
  std::erase_if(drags_, [&](const DragRecord& d) { return d.handle == item.handle; });
  bk::Dispatch(&item, event::kDragEnded, 0, 0);
}

void PointerState::UpdateDrags(bool withEvents) {
  // Iterates over a copy, and each record is looked up again before use. A record whose handle
  // finds no item is dropped.
  const std::vector<DragRecord> records = drags_;
  for (const DragRecord& copy : records) {
    Item* item = engine_.Registry().FindItemByHandle(copy.handle);
    if (!item) {
      std::erase_if(drags_, [&](const DragRecord& d) { return d.handle == copy.handle; });
      continue;
    }
    auto live = std::find_if(drags_.begin(), drags_.end(),
                             [&](const DragRecord& d) { return d.handle == copy.handle; });
    if (live == drags_.end()) continue;
    UpdateDrag(*live, *item);
    if (withEvents) bk::Dispatch(item, event::kDragged, 0, 0);
  }
}

void PointerState::UpdateDrag(DragRecord& record, Item& item) {
  const Point mouse = MouseWorld();
  const int64_t width = engine_.ViewAndWorld().WrapSpan();
  // Puts the grab point under the mouse: mouse 150, grabDx 10 and left 130 give dx 10.
  int64_t dx = int64_t{mouse.x} - record.grabDx - item.rect.left;
  if (width > 0) {
    // With a positive wrap span, both the mouse step from the last seen x and the resulting move
    // go through ShortestWrapped over that span.
    const int64_t mx = record.x + ShortestWrapped(int64_t{mouse.x} - record.x, width);
    dx = ShortestWrapped(mx - record.grabDx - item.rect.left, width);
  }
  const int64_t dy = int64_t{mouse.y} - record.grabDy - item.rect.top;
  // Stores the raw mouse point, not the wrapped one.
  record.x = mouse.x;
  record.y = mouse.y;
  if (dx != 0 || dy != 0) item.MoveBy(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
  // Clamps after every update, even one that did not move the item.
  ClampToDragBounds(item);
}

void PointerState::ClampToDragBounds(Item& item) {
  auto it = dragBounds_.find(item.handle);
  if (it == dragBounds_.end()) return;
  const DragBounds bounds = it->second;
  int32_t width = 0;
  int32_t height = 0;
  // Size-aware bounds limit left to right minus width: bounds 0..640 and width 100 allow lefts 0
  // to 540.
  if (bounds.sizeAware) {
    width = item.Width();
    height = item.Height();
    // The cursor's pieces may reach the edge with their hotspot.
    if (Item* cursor = engine_.GroupByName(kCursorGroup, false)) {
      std::vector<Item*> members = cursor->Members();
      if (std::find(members.begin(), members.end(), &item) != members.end()) width = height = 0;
    }
  }
  const Rect& r = bounds.rect;
  // When the item is taller than the bounds, max keeps the range valid and pins the item to the
  // top edge: top 0, bottom 100 and height 150 allow only 0.
  const int32_t top = std::clamp(item.rect.top, r.top, std::max(r.top, r.bottom - height));
  int32_t left = item.rect.left;
  // Clamps horizontally only when the world doesn't wrap; vertically it always clamps.
  if (!engine_.ViewAndWorld().Wraps()) {
    left = std::clamp(item.rect.left, r.left, std::max(r.left, r.right - width));
  }
  if (left != item.rect.left || top != item.rect.top) {
    item.MoveBy(left - item.rect.left, top - item.rect.top);
  }
}

}  // namespace bk

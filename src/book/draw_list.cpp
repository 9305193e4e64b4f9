/*
 * Keeps items front to back in a std::list and maps each listed item to its list iterator, so
 * lookup, removal and insertion next to an item need no search. Pins live in a separate map and
 * survive removal. entries_ and list_ must change together, which Insert and Remove do.
 */
#include "book/draw_list.h"

#include <iterator>

#include "book/item.h"

namespace bk {
void CollectMovingWith(Item& item, std::vector<Item*>& out, std::set<const Item*>& seen) {
  // Stops recursion on cycles and adds each item once.
  if (!seen.insert(&item).second) return;
  out.push_back(&item);
  for (Item* member : item.DrawOrderMembers()) {
    if (member) CollectMovingWith(*member, out, seen);
  }
}

void DrawList::Insert(Item& item, Order::iterator before) {
  entries_[&item] = list_.insert(before, &item);
}

void DrawList::InsertInFrontOf(Item& item, const Item& behind) {
  auto it = entries_.find(&behind);
  Insert(item, it != entries_.end() ? it->second : list_.begin());
}

void DrawList::Remove(Item& item) {
  auto it = entries_.find(&item);
  if (it == entries_.end()) return;
  list_.erase(it->second);
  entries_.erase(it);
}

void DrawList::BringToFront(Item& item, int32_t front) {
  std::vector<Item*> moving;
  std::set<const Item*> seen;
  CollectMovingWith(item, moving, seen);
  std::vector<Item*> ordered;
  for (Item* listed : list_) {
    if (seen.count(listed)) ordered.push_back(listed);
  }
  for (Item* other : moving) {
    if (!Contains(*other)) ordered.push_back(other);
  }
  for (Item* other : ordered)
    Remove(*other);
  // at is fixed once, and each insert goes before the same element, so ordered keeps its order: A
  // then B inserted before the old front X give A, B, X.
  const auto at = front >= 0 ? list_.begin() : list_.end();
  for (Item* other : ordered) {
    Insert(*other, at);
    SetPinnedBack(*other, front < 0);
  }
}

void DrawList::PlaceRelative(Item& item, const Item& other) {
  if (&item == &other || !Contains(other)) return;
  Remove(item);
  // at cannot throw here, because Contains was checked and item differs from other.
  Insert(item, entries_.at(&other));
}

Item* DrawList::Behind(const Item& item) const {
  auto it = entries_.find(&item);
  if (it == entries_.end()) return nullptr;
  auto next = std::next(it->second);
  return next == list_.end() ? nullptr : *next;
}

bool DrawList::PinnedBack(const Item& item) const {
  auto it = pinnedBack_.find(&item);
  return it != pinnedBack_.end() && it->second;
}

void DrawList::SetPinnedBack(const Item& item, bool on) {
  pinnedBack_[&item] = on;
}

void DrawList::Forget(Item& item) {
  Remove(item);
  pinnedBack_.erase(&item);
}

void DrawList::Clear() {
  list_.clear();
  entries_.clear();
  pinnedBack_.clear();
}

}  // namespace bk

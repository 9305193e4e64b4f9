#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <unordered_map>
#include <vector>

namespace bk {

class Item;

// Adds the item and, depth first, what moves with it in the draw order (Item::DrawOrderMembers)
// to `out`, skipping what `seen` already holds.
void CollectMovingWith(Item& item, std::vector<Item*>& out, std::set<const Item*>& seen);

// The order the items are drawn and hit in, front (topmost) first. The engine owns the items;
// the list holds them from when they join until they are destroyed or the page is unloaded.
class DrawList {
 public:
  using Order = std::list<Item*>;

  // Front to back.
  const Order& Items() const { return list_; }
  // A copy, front to back, for loops that may run scripts.
  std::vector<Item*> Snapshot() const { return {list_.begin(), list_.end()}; }
  [[nodiscard]] bool Contains(const Item& item) const { return entries_.count(&item) != 0; }

  // The item at the front, or directly in front of (above) `above`, or at the back.
  void InsertFront(Item& item) { Insert(item, list_.begin()); }
  void InsertBack(Item& item) { Insert(item, list_.end()); }
  // Directly in front of `behind` when it is in the list, else at the front.
  void InsertInFrontOf(Item& item, const Item& behind);
  // Takes the item out of the list (nothing when it is not in it); a pin stays.
  void Remove(Item& item);

  // Takes the item (and what moves with it, Item::DrawOrderMembers) out of the list and puts
  // them at the front (front >= 0, unpinned) or the back (pinned there), keeping their order.
  void BringToFront(Item& item, int32_t front);
  // Puts the item directly in front of the other item; nothing when the other item is not in
  // the list.
  void PlaceRelative(Item& item, const Item& other);
  // The item behind this one, or null.
  Item* Behind(const Item& item) const;

  // Sent to the back by BringToFront (a dragged item pinned there takes no press while the
  // book's input is off).
  [[nodiscard]] bool PinnedBack(const Item& item) const;
  void SetPinnedBack(const Item& item, bool on);

  // The item is about to be freed: forgets it and its pin.
  void Forget(Item& item);
  void Clear();

 private:
  void Insert(Item& item, Order::iterator before);

  Order list_;
  std::unordered_map<const Item*, Order::iterator> entries_;
  std::unordered_map<const Item*, bool> pinnedBack_;
};

}  // namespace bk

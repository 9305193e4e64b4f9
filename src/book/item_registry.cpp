/*
 * Owns every item by handle in table_, lists the registered, unburied ones in items_ in creation
 * order for the lookups, and moves buried items to graveyard_ so pointers to them stay valid until
 * trimmed. Bury drops an item from items_, while TrimGraveyard, FreeAll and destruction free
 * items. itemsVersion_ moves on with each change to items_, which empties FindItemById's cache.
 */
#include "book/item_registry.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "book/item.h"

namespace bk {

ItemRegistry::ItemRegistry() = default;
ItemRegistry::~ItemRegistry() = default;

Item* ItemRegistry::Register(std::unique_ptr<Item> item) {
  Item* raw = item.get();
  // Handles start at 1 and only grow, so 0 names no item and a freed handle is not handed out
  // again.
  raw->handle = nextHandle_++;
  table_[raw->handle] = std::move(item);
  items_.push_back(raw);
  ++itemsVersion_;
  return raw;
}

Item* ItemRegistry::FindItemByName(std::string_view name) const {
  // Scanning from the back makes the newest live match win: with two items named "door" under
  // handles 3 and 7, handle 7 is returned.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (!(*it)->dead && port::EqualsNoCase((*it)->name, name)) return *it;
  }
  return nullptr;
}

Item* ItemRegistry::FindItemById(uint16_t itemId) const {
  // Events and messages address items by id, hundreds of times a tick on a busy page.
  if (idCacheVersion_ != itemsVersion_) {
    idCache_.clear();
    idCacheVersion_ = itemsVersion_;
  }
  auto cached = idCache_.find(itemId);
  if (cached != idCache_.end() && !cached->second->dead && cached->second->id == itemId) {
    return cached->second;
  }
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (!(*it)->dead && (*it)->id == itemId) {
      // Only hits are cached; an id with no live item is scanned for on every call.
      idCache_[itemId] = *it;
      return *it;
    }
  }
  return nullptr;
}

Item* ItemRegistry::FindItemByHandle(uint64_t handle) const {
  auto it = table_.find(handle);
  // A dead item still owned in table_ is hidden here but still reachable through FindOwned.
  if (it == table_.end() || it->second->dead) return nullptr;
  return it->second.get();
}

Item* ItemRegistry::ItemFromValue(const Value& v) const {
  switch (v.type) {
    case ValueType::Integer:
      // Only 1 to 65535 is an id: 0, negatives and 70000 give null rather than a truncated id such
      // as 4464.
      return v.integer > 0 && v.integer <= 0xFFFF ? FindItemById(static_cast<uint16_t>(v.integer))
                                                  : nullptr;
    case ValueType::Item:
      return FindItemByHandle(v.item);
    case ValueType::String:
      return v.text.empty() ? nullptr : FindItemByName(v.text);
    default:
      return nullptr;
  }
}

const Item* ItemRegistry::FindOwned(uint64_t handle) const {
  auto it = table_.find(handle);
  if (it != table_.end()) return it->second.get();
  for (const auto& item : graveyard_) {
    if (item->handle == handle) return item.get();
  }
  return nullptr;
}

std::vector<Item*> ItemRegistry::Owned(bool withGraveyard) const {
  std::vector<Item*> owned;
  for (const auto& [handle, item] : table_)
    owned.push_back(item.get());
  if (withGraveyard) {
    for (const auto& item : graveyard_)
      owned.push_back(item.get());
  }
  return owned;
}

void ItemRegistry::Bury(Item& item) {
  std::erase(items_, &item);
  ++itemsVersion_;
  auto owned = table_.find(item.handle);
  // Only the table's own object moves to the graveyard; an item not owned under its handle just
  // leaves items_.
  if (owned != table_.end() && owned->second.get() == &item) {
    graveyard_.push_back(std::move(owned->second));
    table_.erase(owned);
  }
}

void ItemRegistry::TrimGraveyard(size_t limit, size_t keep) {
  if (graveyard_.size() > limit) {
    // With limit 100 and keep 50, a 101st burial frees the oldest 51. keep must not exceed limit,
    // or the range would start before begin().
    graveyard_.erase(graveyard_.begin(), graveyard_.end() - static_cast<std::ptrdiff_t>(keep));
  }
}

void ItemRegistry::ClearList() {
  items_.clear();
  ++itemsVersion_;
}

void ItemRegistry::FreeAll() {
  // items_ is left as it is, so ClearList must run first or it keeps pointers to freed items.
  table_.clear();
  graveyard_.clear();
}

}  // namespace bk

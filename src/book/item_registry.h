#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/value.h"

namespace bk {

class Item;

// The engine's items: it owns them by handle, keeps the live ones in creation order for the
// lookups, and keeps destroyed ones allocated in a graveyard for a while, because scripts and
// lists may still hold plain pointers to them (a dead item is skipped, never freed under them).
class ItemRegistry {
 public:
  ItemRegistry();
  ~ItemRegistry();
  ItemRegistry(const ItemRegistry&) = delete;
  ItemRegistry& operator=(const ItemRegistry&) = delete;

  // Gives the item the next handle and takes ownership of it; it joins the item vector (not the
  // draw list).
  Item* Register(std::unique_ptr<Item> item);
  // The item vector in creation order: a copy, for loops that may run scripts, and the vector
  // itself for those that do not.
  std::vector<Item*> Items() const { return items_; }
  const std::vector<Item*>& List() const { return items_; }

  // Lookups. Names ignore case and the last registered live item wins; handles find live
  // items only.
  Item* FindItemByName(std::string_view name) const;
  Item* FindItemById(uint16_t id) const;
  Item* FindItemByHandle(uint64_t handle) const;
  // An integer above 0 is an id, an item reference a handle, a non-empty string a name.
  Item* ItemFromValue(const Value& v) const;
  // The item of the handle, live, dead or in the graveyard; null when freed.
  const Item* FindOwned(uint64_t handle) const;
  // Every item still allocated, the registered ones by handle, then the graveyard's.
  std::vector<Item*> Owned(bool withGraveyard) const;

  // A destroyed item leaves the item vector and goes to the graveyard.
  void Bury(Item& item);
  // Frees the oldest buried items once more than `limit` wait, keeping the newest `keep`.
  void TrimGraveyard(size_t limit, size_t keep);
  size_t GraveyardSize() const { return graveyard_.size(); }
  // Empties the item vector (the page is unloaded; the items are freed by FreeAll).
  void ClearList();
  // Frees every item, the graveyard's too.
  void FreeAll();

  // The handle the next registered item gets.
  uint64_t NextHandle() const { return nextHandle_; }
  // The item serial counter; NextSerial increments it first.
  uint64_t NextSerial() { return ++serialCounter_; }
  uint64_t SerialCounter() const { return serialCounter_; }

 private:
  uint64_t serialCounter_ = 0;
  uint64_t nextHandle_ = 1;
  std::map<uint64_t, std::unique_ptr<Item>> table_;
  std::vector<Item*> items_;
  // FindItemById's answers, trusted while itemsVersion_ is what it was when they were found:
  // every change to items_ moves it on, and an answer whose item has died or changed id since
  // is looked up again. An item's id is not changed once it is registered.
  mutable std::unordered_map<uint16_t, Item*> idCache_;
  mutable uint64_t idCacheVersion_ = 0;
  uint64_t itemsVersion_ = 1;
  std::vector<std::unique_ptr<Item>> graveyard_;
};

}  // namespace bk

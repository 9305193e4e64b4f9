#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/value.h"

namespace bk {

// The book's global variables by lower-case name. Besides lookups by name it hands out slots:
// a slot number stands for one name for as long as the table lives, so code can resolve a name
// once and reach its variable without a search afterwards. A slot survives the erasure of its
// variable; reaching it again creates the variable anew, as a lookup by name would.
class Globals {
 public:
  using Map = std::map<std::string, Value, std::less<>>;

  Globals() = default;
  // Slots belong to the table they came from.
  Globals(const Globals&) = delete;
  Globals& operator=(const Globals&) = delete;

  // Tells tables apart where their addresses cannot: a later table may reuse a dead one's
  // address. What caches slots keeps a `std::weak_ptr` to the identity of the table they came
  // from; the memory it keeps allocated cannot become another table's identity, so comparing
  // `Identity().get()` with the cached pointer is enough.
  const std::shared_ptr<const char>& Identity() const { return identity_; }

  // The variable; a missing one is created as the integer 0. The reference is valid until the
  // variable is erased.
  Value& Get(std::string_view name);
  // The variable, or null when there is none.
  Value* Find(std::string_view name);
  const Value* Find(std::string_view name) const;
  [[nodiscard]] bool Contains(std::string_view name) const {
    return values_.find(name) != values_.end();
  }
  void Erase(std::string_view name);

  // The slot of a name, whether or not its variable exists (this creates no variable).
  uint32_t SlotOf(std::string_view name);
  // The variable of a slot, created as the integer 0 when missing; as Get.
  Value& At(uint32_t slot) {
    Slot& s = slots_[slot];
    if (!s.value) s.value = &values_.try_emplace(s.name).first->second;
    return *s.value;
  }

  // Every variable in name order (read-only: changes go through the calls above, which keep
  // the slots right).
  const Map& All() const { return values_; }
  Map::const_iterator begin() const { return values_.begin(); }
  Map::const_iterator end() const { return values_.end(); }
  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  // Calls `change(name, value)` for every variable; the values may change, the set may not.
  void ForEach(const std::function<void(const std::string&, Value&)>& change);

 private:
  struct Slot {
    std::string name;
    Value* value = nullptr;  // the variable while it exists and has been reached through the slot
  };

  std::shared_ptr<const char> identity_ = std::make_shared<char>();
  Map values_;
  std::vector<Slot> slots_;
  std::map<std::string, uint32_t, std::less<>> slotIds_;
};

}  // namespace bk

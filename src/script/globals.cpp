/*
 * Keeps the variables in a name-ordered map and the slots in a vector indexed by slot number, with
 * slotIds_ mapping each name to its slot. A slot caches a pointer into the map, which Erase clears
 * and At fills again.
 */
#include "script/globals.h"

namespace bk {

Value& Globals::Get(std::string_view name) {
  auto it = values_.find(name);
  // A missing variable is inserted as a default Value. Map nodes stay in place, so the reference
  // lasts until Erase.
  if (it == values_.end()) it = values_.emplace(std::string(name), Value()).first;
  return it->second;
}

Value* Globals::Find(std::string_view name) {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

const Value* Globals::Find(std::string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

void Globals::Erase(std::string_view name) {
  auto it = values_.find(name);
  if (it == values_.end()) return;
  // The slot itself remains; only its cached pointer is cleared, so At creates the variable again
  // instead of reading a dead node.
  if (auto slot = slotIds_.find(name); slot != slotIds_.end()) slots_[slot->second].value = nullptr;
  values_.erase(it);
}

uint32_t Globals::SlotOf(std::string_view name) {
  auto it = slotIds_.find(name);
  if (it != slotIds_.end()) return it->second;
  // Slots are numbered from 0 upward in the order names are first asked for, and they are never
  // reused.
  const auto slot = static_cast<uint32_t>(slots_.size());
  slots_.push_back({std::string(name), nullptr});
  slotIds_.emplace(std::string(name), slot);
  return slot;
}

void Globals::ForEach(const std::function<void(const std::string&, Value&)>& change) {
  for (auto& [name, value] : values_)
    change(name, value);
}

}  // namespace bk

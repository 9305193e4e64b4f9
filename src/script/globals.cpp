#include "script/globals.h"

#include <atomic>

namespace bk {

Globals::Globals() {
  // Only an identity: it never changes what a table holds or how it behaves.
  static std::atomic<uint64_t> next{1};
  id_ = next.fetch_add(1, std::memory_order_relaxed);
}

Value& Globals::Get(std::string_view name) {
  auto it = values_.find(name);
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
  if (auto slot = slotIds_.find(name); slot != slotIds_.end()) slots_[slot->second].value = nullptr;
  values_.erase(it);
}

uint32_t Globals::SlotOf(std::string_view name) {
  auto it = slotIds_.find(name);
  if (it != slotIds_.end()) return it->second;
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

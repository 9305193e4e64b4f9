#pragma once

#include <cstdint>
#include <set>

namespace bk {

class ItemRegistry;

// Modal mode (opcodes 8 and 9 with target id 0): while it is on, only the items registered
// after it was switched (at or above the mark) and the whitelisted ones are enabled.
class ModalMode {
 public:
  explicit ModalMode(const ItemRegistry& registry) : registry_(registry) {}

  [[nodiscard]] bool On() const { return on_; }
  // Either way the mark moves to the next handle and the whitelist is emptied.
  void Switch(bool on);
  void Whitelist(uint64_t handle) { whitelist_.insert(handle); }
  // Whether the item of the handle may be enabled.
  [[nodiscard]] bool Allows(uint64_t handle) const {
    return !on_ || handle >= mark_ || whitelist_.count(handle) != 0;
  }

 private:
  const ItemRegistry& registry_;
  bool on_ = false;
  uint64_t mark_ = 1;
  std::set<uint64_t> whitelist_;
};

}  // namespace bk

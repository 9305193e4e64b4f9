#pragma once

#include <cstdint>
#include <vector>

namespace bk {

class Item;

struct EventRecord {
  Item* item = nullptr;
  uint16_t event = 0;
};

// The events being dispatched, innermost last: a script asks which event it runs for.
class EventStack {
 public:
  void Push(Item* item, uint16_t eventNumber) { records_.push_back({item, eventNumber}); }
  void Pop() { records_.pop_back(); }
  const std::vector<EventRecord>& Records() const { return records_; }

  // Keeps one dispatch on the stack for as long as it runs, also when a handler throws.
  class Scope {
   public:
    Scope(EventStack& stack, Item* item, uint16_t eventNumber) : stack_(stack) {
      stack_.Push(item, eventNumber);
    }
    ~Scope() { stack_.Pop(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    EventStack& stack_;
  };

 private:
  std::vector<EventRecord> records_;
};

}  // namespace bk

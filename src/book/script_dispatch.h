#pragma once

#include <cstddef>
#include <cstdint>

#include "book/script_entry.h"

namespace bk {

class Item;

// Events nest at most this deep (an event sent while handling one, and so on); a deeper one is
// dropped with a log line. The book's pages nest a handful; loops in bad data would not end.
inline constexpr size_t kMaxDispatchDepth = 256;
// Group dispatch and halting reach at most this many items, each once.
inline constexpr size_t kMaxGroupReach = 4096;

// The one way an event reaches an item: nothing for a dead or null item (or, logged, one
// nested deeper than kMaxDispatchDepth); otherwise the event
// is pushed on the engine's event stack for the dispatch, OnEvent runs, then every matching
// entry of the item whose conditions hold is executed (102) or queues its notification (103).
void Dispatch(Item* item, uint16_t eventNumber, uint16_t data1, uint16_t data2);

// Applies an entry for its owner. Returns ToInt of the code's result for the jump opcodes
// 0xFFFB and 0xFFFD, 0 otherwise. A stop (0xFFFC) carries no code offset and runs nothing.
int32_t Execute(Item& owner, ScriptEntry& entry);

}  // namespace bk

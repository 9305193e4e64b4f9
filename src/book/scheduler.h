#pragma once

#include <cstdint>
#include <vector>

namespace bk {

class Engine;
class Item;

// Time-mode of a timer started by a message instead of at once.
inline constexpr uint16_t kTimerOnMessage = 4;
// A timer count from which the timer runs for ever.
inline constexpr uint16_t kTimerForever = 0xFFFE;
// Key bindings with this bit match a typed character (the low byte) instead of a key code.
inline constexpr int32_t kKeyCharacterBit = 0x10000;

// True once the 32-bit book clock at `now` has reached `when`. The clock wraps, so times compare
// by their wrapped difference: a deadline set just before the wrap comes due just after it.
[[nodiscard]] inline bool ClockReached(uint32_t now, uint32_t when) {
  return static_cast<int32_t>(now - when) >= 0;
}

struct TimerRecord {
  uint64_t handle = 0;
  int16_t event = 0;
  uint16_t count = 0;
  uint16_t mode = 0;  // 4: started by a message
  uint32_t delayMin = 0;
  uint32_t delayMax = 0;
  int32_t messageSender = 0;  // 0: any sender
  int16_t messageCode = 0;
  int16_t runsLeft = 0;  // -1: for ever
  uint32_t deadline = 0;
};

struct DelayedMessage {
  uint32_t time = 0;
  uint64_t handle = 0;
  uint16_t code = 0;
  int16_t event = 0;
  bool asMessage = false;  // ReceiveMessage instead of dispatching the event
};

struct KeyBinding {
  int32_t code = 0;  // key code, or kKeyCharacterBit | character
  int32_t modifiers = 0;
  uint64_t handle = 0;
  int16_t event = 0;
};

// What the page's scripts set up to happen later: timers, delayed messages and key bindings.
// Everything is addressed by item handle, so an item that is gone is skipped. The engine runs
// the due work once per tick and forgets it all when the page is unloaded.
class Scheduler {
 public:
  explicit Scheduler(Engine& engine) : engine_(engine) {}

  // Replaces the item's timer for the same event and schedules it (unless it waits for a
  // message).
  void AddTimer(TimerRecord record);
  const std::vector<TimerRecord>& Timers() const { return timers_; }
  // Schedules the item's message timers that wait for (code, sender).
  void MessageTimers(const Item& item, uint16_t code, uint16_t sender);
  // A message or event for the item at the message's time (the next tick at the earliest).
  void Post(DelayedMessage message) { delayed_.push_back(message); }
  void AddKey(KeyBinding binding) { keys_.push_back(binding); }

  // Dispatches the events of the timers that are due at the engine's time.
  void RunTimers();
  // Delivers the delayed messages that are due.
  void RunDelayedMessages();
  // Dispatches the events of the key bindings that match the key or typed character.
  void KeyPressed(uint16_t key, uint32_t modifiers, uint8_t character);
  // Forgets every timer, message and binding (the page is unloaded).
  void Clear();

 private:
  void Schedule(TimerRecord& timer);

  Engine& engine_;
  std::vector<TimerRecord> timers_;
  std::vector<DelayedMessage> delayed_;
  std::vector<KeyBinding> keys_;
};

}  // namespace bk

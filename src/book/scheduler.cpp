/*
 * Holds the page's timers, delayed messages and key bindings and runs them against the engine
 * clock. Schedule arms a timer with a deadline of now plus a delay, and a deadline of 0 means
 * unarmed. Each run pass collects what is due before dispatching, because the scripts it runs may
 * add or replace entries. Items are looked up by handle only at delivery, so work for a removed
 * item is skipped.
 */
#include "book/scheduler.h"

#include <algorithm>
#include <utility>

#include "book/engine.h"
#include "book/item.h"
#include "book/script_dispatch.h"

namespace bk {

void Scheduler::Schedule(TimerRecord& timer) {
  uint32_t delay = timer.delayMin >= timer.delayMax
                       ? timer.delayMin
                       : engine_.Random().Range(timer.delayMin, timer.delayMax);
  // Zero is raised to 1 so the deadline lies after now.
  if (delay == 0) delay = 1;
  timer.deadline = engine_.Now() + delay;
  // 0 marks an unarmed timer, so a sum that wraps to 0 is moved to 1.
  if (timer.deadline == 0) timer.deadline = 1;
}

void Scheduler::AddTimer(TimerRecord record) {
  std::erase_if(timers_, [&](const TimerRecord& t) {
    return t.handle == record.handle && t.event == record.event;
  });
  if (record.mode != kTimerOnMessage) {
    // Count 0 runs once, kTimerForever and above run for ever (-1), and any other count runs that
    // many times; for example, count 3 gives runsLeft 3.
    record.runsLeft = record.count >= kTimerForever ? int16_t{-1}
                      : record.count == 0           ? int16_t{1}
                                                    : static_cast<int16_t>(record.count);
    Schedule(record);
  }
  timers_.push_back(record);
}

void Scheduler::MessageTimers(const Item& item, uint16_t code, uint16_t sender) {
  for (TimerRecord& timer : timers_) {
    if (timer.handle == item.handle && timer.mode == kTimerOnMessage &&
        static_cast<uint16_t>(timer.messageCode) == code &&
        (timer.messageSender == 0 || timer.messageSender == sender)) {
      Schedule(timer);
    }
  }
}

void Scheduler::RunTimers() {
  const uint32_t now = engine_.Now();
  // AddTimer keeps one timer per (item, event), so that pair finds a due timer again after
  // handlers have added or replaced timers.
  std::vector<std::pair<uint64_t, int16_t>> due;
  for (const TimerRecord& timer : timers_) {
    if (timer.deadline != 0 && ClockReached(now, timer.deadline))
      due.emplace_back(timer.handle, timer.event);
  }
  for (const auto& key : due) {
    const uint64_t handle = key.first;
    const int16_t eventNumber = key.second;
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const TimerRecord& t) {
      return t.handle == handle && t.event == eventNumber;
    });
    // An earlier handler in this pass may have removed, replaced or rescheduled the timer.
    if (it == timers_.end() || it->deadline == 0 || !ClockReached(now, it->deadline)) continue;
    Item* item = engine_.Registry().FindItemByHandle(handle);
    if (!item) {
      it->deadline = 0;
      continue;
    }
    if (it->runsLeft == 0) {
      it->deadline = 0;
    } else if (it->runsLeft == -1) {
      Schedule(*it);
    } else {
      // A counted timer is rescheduled until its last run; for example, runsLeft 2 fires now and
      // once more, then stays disarmed with runsLeft 0.
      const int16_t was = it->runsLeft;
      it->runsLeft = static_cast<int16_t>(static_cast<uint16_t>(was) - 1);
      if (was == 1) {
        it->deadline = 0;
      } else {
        Schedule(*it);
      }
    }
    bk::Dispatch(item, static_cast<uint16_t>(eventNumber), 0, item->id);
  }
}

void Scheduler::RunDelayedMessages() {
  const uint32_t now = engine_.Now();
  std::vector<DelayedMessage> due;
  std::vector<DelayedMessage> later;
  for (const DelayedMessage& message : delayed_)
    (ClockReached(now, message.time) ? due : later).push_back(message);
  // Messages that are not yet due go back into the queue before any dispatch. A handler that Posts
  // therefore adds to the new queue, and its message is not delivered in this pass.
  delayed_.swap(later);
  for (const DelayedMessage& message : due) {
    Item* item = engine_.Registry().FindItemByHandle(message.handle);
    if (!item) continue;
    if (message.asMessage) {
      item->ReceiveMessage(message.code, item->id);
    } else {
      bk::Dispatch(item, static_cast<uint16_t>(message.event), message.code, item->id);
    }
  }
}

void Scheduler::KeyPressed(uint16_t key, uint32_t modifiers, uint8_t character) {
  // The table is copied because dispatched handlers may add or clear bindings while the loop runs.
  const std::vector<KeyBinding> table = keys_;
  for (const KeyBinding& binding : table) {
    // Character bindings compare only the typed byte and ignore modifiers; other bindings need the
    // key code and the exact modifiers.
    const bool matches =
        (binding.code & kKeyCharacterBit) != 0
            ? character != 0 && character == (binding.code & 0xFF)
            : binding.code == key && binding.modifiers == static_cast<int32_t>(modifiers);
    if (!matches) continue;
    if (Item* item = engine_.Registry().FindItemByHandle(binding.handle)) {
      bk::Dispatch(item, static_cast<uint16_t>(binding.event), 0, 0);
    }
  }
}

void Scheduler::Clear() {
  keys_.clear();
  delayed_.clear();
  timers_.clear();
}

}  // namespace bk

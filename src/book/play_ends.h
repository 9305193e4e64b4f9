#pragma once

#include <vector>

namespace bk {

class Item;

// Pass ends that wait for a safe moment in the tick: those queued for the next tick, and those
// deferred while the engine runs its items' updates, which end after that loop. Either way the
// item's EndPlay(true) runs, unless the item has died meanwhile.
class PlayEnds {
 public:
  // EndPlay(true) for the item at the next tick.
  void QueueFinish(Item& item);
  // EndPlay(true) for the item after the update loop of this tick (when in it).
  void Defer(Item& item);
  // Drops the item's queued and deferred ends (a halted play ends without them, a destroyed
  // item is gone).
  void Forget(const Item& item);
  [[nodiscard]] bool Updating() const { return updating_; }
  void SetUpdating(bool on) { updating_ = on; }

  // The queued ends, in the order queued.
  void RunQueued();
  // The deferred ends, last deferred first.
  void RunDeferred();
  // Forgets every pending end (the page is unloaded).
  void Clear();

 private:
  std::vector<Item*> finishQueue_;
  std::vector<Item*> deferred_;
  bool updating_ = false;
};

}  // namespace bk

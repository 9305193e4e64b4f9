/*
 * Keeps pending pass ends as item pointers in two lists. Dead items are skipped both when queued
 * and when run.
 */
#include "book/play_ends.h"

#include <algorithm>

#include "book/item.h"

namespace bk {

void PlayEnds::QueueFinish(Item& item) {
  if (!item.dead) finishQueue_.push_back(&item);
}

void PlayEnds::Defer(Item& item) {
  if (!item.dead) deferred_.push_back(&item);
}

void PlayEnds::Forget(const Item& item) {
  std::erase(finishQueue_, &item);
  std::erase(deferred_, &item);
}

void PlayEnds::RunQueued() {
  std::vector<Item*> finished;
  // The list is swapped out first, so an end queued by an EndPlay here waits for the next run.
  finished.swap(finishQueue_);
  for (Item* item : finished) {
    if (!item->dead) item->EndPlay(true);
  }
}

void PlayEnds::RunDeferred() {
  std::vector<Item*> ends;
  ends.swap(deferred_);
  // Runs in reverse: with A deferred before B, B ends first.
  for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
    if (!(*it)->dead) (*it)->EndPlay(true);
  }
}

void PlayEnds::Clear() {
  finishQueue_.clear();
  deferred_.clear();
}

}  // namespace bk

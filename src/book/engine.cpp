/*
 * Runs a loaded book page: loading and unloading, the per-tick order of phases, timers, movies,
 * updates and notifications, drawing back to front, and item lifetime. Items are destroyed in two
 * steps. Destroy marks an item dead and queues it, and the next Tick's ProcessDestroyQueue drops
 * it from every list before the registry buries it, which is why the loops skip dead items.
 * phaseStep_ takes items through phases -1 to 2 once per page, the last only after the intro is
 * reported done and no hold is set.
 */
#include "book/engine.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "book/item.h"
#include "book/item_factory.h"
#include "book/page.h"
#include "book/script_dispatch.h"
#include "formats/archive.h"
#include "formats/page_resources.h"
#include "formats/palette.h"
#include "script/interpreter.h"

namespace bk {
namespace {

// Movie soundtracks: how long a silent start is waited for, and the drift allowed.
constexpr int32_t kSoundStartWaitMs = 400;
// In seconds: the picture is reset to the sound when it is more than 0.5 ahead or 0.08 behind.
// Between 0.07 and 0.5 ahead it holds still until the sound catches up.
constexpr double kMovieAheadLimit = 0.5;
constexpr double kMovieBehindLimit = 0.08;
constexpr double kMovieAheadHold = 0.07;

template <typename T>
void EraseValue(std::vector<T*>& list, const T* value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

}  // namespace

MovieSyncStep SyncMovieToSound(uint32_t elapsedMs, int32_t sound, double soundPosition,
                               bool playerPlaying, double playerSeconds, int32_t waitCounterMs) {
  MovieSyncStep step;
  step.waitCounterMs = waitCounterMs;
  const double elapsed = elapsedMs / 1000.0;
  // With no soundtrack, a stopped player or a position of -1 or less, the picture runs on the wall
  // clock and the start wait is reset.
  if (sound == 0 || !playerPlaying || soundPosition <= -1) {
    step.advanceSeconds = elapsed;
    step.waitCounterMs = 0;
    return step;
  }
  if (soundPosition == 0) {
    // The soundtrack has not started: the picture waits for it, but not for ever.
    step.waitCounterMs = waitCounterMs + static_cast<int32_t>(elapsedMs);
    // Example: with 16 ms ticks the counter reaches 400 after 25 ticks and the picture stays put;
    // the 26th makes 416 and it advances.
    step.advanceSeconds = step.waitCounterMs > kSoundStartWaitMs ? elapsed : 0;
    return step;
  }
  const double ahead = playerSeconds - soundPosition;
  // Example: ahead 0.1 holds, since it passes neither limit and is above 0.07. Ahead 0.03 advances
  // by elapsed, and ahead -0.1 sets the clock back to the sound.
  if (ahead > kMovieAheadLimit || -ahead > kMovieBehindLimit) {
    step.setClock = true;
    step.clockSeconds = soundPosition;
  } else if (ahead <= kMovieAheadHold) {
    step.advanceSeconds = elapsed;
  }
  return step;
}

Engine::Engine(BookHost host) : channel_(std::move(host)) {
}

Engine::~Engine() {
  // Unload runs first so pages and lists let go of their items before FreeAll frees them.
  Unload();
  registry_.FreeAll();
}

bool Engine::LoadPage(varrok::Archive* archive, uint16_t pageId, int32_t p1, int32_t p2,
                      int32_t p3) {
  Unload();
  loadParams_ = {p1, p2, p3};
  introDone_ = false;
  phaseStep_ = 0;
  flags_.SetHold(false);
  if (archive) {
    if (const varrok::ResourceEntry* entry = archive->Find(varrok::kTagPalette, pageId)) {
      // Only a palette that parses as valid replaces the colours; otherwise the previous ones
      // stay.
      varrok::Palette palette = varrok::ParsePalette(archive->ReadResource(*entry));
      if (palette.valid) palette_.Colors() = palette.rgb;
    }
    resources_.AddArchive(archive);
  }
  return pages_.LoadCurrent(archive, pageId);
}

void Engine::Unload() {
  if (Page* current = pages_.Current()) pages_.LeavePage(*current);
  variables_.NameItems(registry_);
  pages_.DeleteAll();
  const std::vector<Item*> all = registry_.Owned(false);
  for (Item* item : all)
    pages_.RetirePage(item->TakeSubPage());
  pages_.DeleteRetired();
  for (Item* item : all)
    item->ReleaseMedia();
  registry_.ClearList();
  drawList_.Clear();
  destroyQueue_.clear();
  ends_.Clear();
  pointer_.Clear();
  // The items are freed only after every list above that holds item pointers has been cleared.
  registry_.FreeAll();
  resources_.ClearArchives();
  namedGroups_.clear();
  scheduler_.Clear();
  modal_.Switch(false);
}

void Engine::Tick(uint32_t timeMs) {
  pages_.DeleteRetired();

  const uint32_t previous = now_;
  now_ = timeMs;
  RunPhaseMachine();
  pointer_.Tick();

  ends_.RunQueued();

  ProcessDestroyQueue();
  registry_.TrimGraveyard(kGraveyardLimit, kGraveyardKeep);

  // elapsed is 0 while now_ was still 0. Unsigned subtraction stays right across a timer wrap:
  // going from 0xFFFFFFF0 to 0x10 gives 32 ms.
  const uint32_t elapsed = previous == 0 ? 0 : now_ - previous;
  for (Item* item : registry_.Items()) {
    if (!item->dead) item->SyncMovie(elapsed);
  }

  scheduler_.RunTimers();
  scheduler_.RunDelayedMessages();

  ends_.SetUpdating(true);
  for (Item* item : registry_.Items()) {
    if (!item->dead) item->Update();
  }
  ends_.SetUpdating(false);
  ends_.RunDeferred();

  DispatchNotifications();
}

void Engine::Settle() {
  // At most two rounds do work: step 0 becomes 2, 2 becomes 3, and the third round finds step 3.
  // Step 4 then waits for Tick.
  for (int round = 0; round < 3 && phaseStep_ <= 2; ++round)
    RunPhaseMachine();
  DispatchNotifications();
}

void Engine::RunPhaseMachine() {
  switch (phaseStep_) {
    case 0:
      // The step is raised before items enter a phase, so SetView called from inside a phase moves
      // items at once instead of setting a pending view.
      phaseStep_ = 1;
      EnterPhaseAll(-1);
      phaseStep_ = 2;
      EnterPhaseAll(0);
      if (Point pending; view_.TakePending(pending)) SetView(pending);
      break;
    case 2:
      phaseStep_ = 3;
      EnterPhaseAll(1);
      break;
    case 3:
      if (introDone_ && !flags_.Hold()) {
        phaseStep_ = 4;
        EnterPhaseAll(2);
      }
      break;
    default:
      break;
  }
}

void Engine::EnterPhaseAll(int16_t phase) {
  for (Item* item : registry_.Items()) {
    if (!item->dead) item->EnterPhase(phase);
  }
}

void Engine::DispatchNotifications() {
  const BookHost& host = channel_.Services();
  // Intro-done and input notifications change engine state here. Every other kind goes to the
  // host, and is dropped when the host has no notify callback.
  for (const NotifyEvent& n : channel_.TakeNotifications()) {
    if (n.kind == notify::kIntroDone) {
      if (n.values[0] == 1) introDone_ = true;
    } else if (n.kind == notify::kInput) {
      flags_.SetInput(n.values[0] != 0, n.text);
    } else if (host.notify) {
      host.notify(n);
    }
  }
}

void Engine::ProcessDestroyQueue() {
  std::vector<Item*> queue;
  // Swapping first leaves destroyQueue_ empty, so items destroyed during this pass are queued for
  // the next tick instead of changing the vector being walked.
  queue.swap(destroyQueue_);
  for (Item* item : queue) {
    item->ReleaseMedia();
    drawList_.Forget(*item);
    if (item->page) EraseValue(item->page->items, item);
    // No list may keep a pointer to an item the graveyard can free.
    ends_.Forget(*item);
    pointer_.Forget(*item);
    for (auto it = namedGroups_.begin(); it != namedGroups_.end();) {
      it = it->second == item ? namedGroups_.erase(it) : std::next(it);
    }
    registry_.Bury(*item);
  }
}

void Engine::BroadcastMessage(uint16_t code, uint16_t sender) {
  for (Item* item : registry_.Items()) {
    if (!item->dead) item->ReceiveMessage(code, sender);
  }
}

std::vector<VisibleMovie> Engine::VisibleMovies(bool flag) {
  std::vector<VisibleMovie> movies;
  const int64_t width = view_.WrapSpan();
  const Point view = view_.View();
  for (auto it = drawList_.Items().rbegin(); it != drawList_.Items().rend(); ++it) {
    Item* item = *it;
    if (item->dead || !item->visible || !item->shown || !item->MovieOnScreen(flag)) {
      continue;
    }
    int64_t x = int64_t{item->rect.left} - view.x;
    if (width > 0) {
      // x is wrapped into [0, width), then moved one world left when it lies past the screen's
      // right edge. Example: width 2000, left 1900 and view x 0 give 1900, which becomes -100,
      // reaching in from the left.
      x = PosMod(x, width);
      if (x >= kScreenWidth) x -= width;
    }
    const auto left = static_cast<int32_t>(x);
    movies.push_back(
        {item, {left, item->rect.top - view.y, left + item->Width(), item->rect.bottom - view.y}});
  }
  return movies;
}

bool Engine::CreditsFromGame() const {
  bool creditsPlay =
      std::any_of(registry_.List().begin(), registry_.List().end(), [](const Item* item) {
        return !item->dead && item->name == "Credits" && item->PlaysMovie();
      });
  if (!creditsPlay) return false;
  const Value* fromGame = variables_.Table().Find("xbfromgame");
  return fromGame && IsTrue(*fromGame);
}

bool Engine::FixedToView(const Item& item) const {
  const Item* link = &item;
  // Follows the anchor chain for at most kAnchorChainLimit links. A handle with no item, or a
  // chain that long, counts as not fixed.
  for (int i = 0; i < kAnchorChainLimit && link; ++i) {
    if (link->anchor == kAnchorView || pointer_.IsDragged(*link)) return true;
    if (link->anchor == 0) return false;
    link = registry_.FindItemByHandle(link->anchor);
  }
  return false;
}

void Engine::DrawPass(DrawContext& context) {
  const DrawContext given = context;
  // The view's left edge in target columns, never left of the given clip.
  const int32_t narrowLeft = std::max(view_.View().x - given.originX, given.clipLeft);
  const std::vector<Item*> backToFront(drawList_.Items().rbegin(), drawList_.Items().rend());
  for (Item* item : backToFront) {
    if (item->dead || !item->loaded || !item->visible || !item->shown) continue;
    if (flags_.HideDragged() && pointer_.IsDragged(*item)) continue;
    // Every item starts from the caller's context, and the last line restores it, so one item's
    // narrowing never reaches the next item or the caller.
    context = given;
    // Only full-width pictures (the backgrounds) draw outside the 640 pixels of the view.
    if (!item->DrawsOutsideView()) {
      context.clipWidth = std::min(given.clipWidth, kScreenWidth);
      context.clipLeft = narrowLeft;
    }
    if (!FixedToView(*item)) context.originX = given.originX + view_.DrawShift();
    item->Draw(context);
  }
  context = given;
}

void Engine::Destroy(Item& item) {
  // Repeat calls do nothing. The item stays in every list until ProcessDestroyQueue runs in the
  // next Tick.
  if (item.dead) return;
  pointer_.EndHover(item);
  item.dead = true;
  destroyQueue_.push_back(&item);
}

void Engine::BlockOthers(const Item& item, bool on) {
  for (Item* other : registry_.List()) {
    if (other == &item || other->dead) continue;
    if (on) {
      // A count rather than a flag, so nested blocks add up; releasing never takes it below 0.
      ++other->blockCount;
    } else if (other->blockCount > 0) {
      --other->blockCount;
    }
  }
}

void Engine::SetView(Point target) {
  if (phaseStep_ == 0) {
    // Before the first tick the page's items are not in place yet; phase 0 applies it.
    view_.SetPending(target);
    return;
  }
  const int64_t width = view_.WrapSpan();
  const bool wraps = width > 0;
  const auto [dx, dy] = view_.MoveTo(target);
  if (dx == 0 && dy == 0) return;
  // Example: width 2000 gives half 1000, and with a screen width of 640, a new left of 1700
  // exceeds 1640, so 2000 is taken off and the item lands at -300. A left of -1200 is below -1000
  // and gains 2000, landing at 800.
  const int64_t half = width / 2;
  for (Item* item : registry_.Items()) {
    if (item->dead || item->anchor != kAnchorView || pointer_.IsDragged(*item)) continue;
    int64_t itemDx = dx;
    if (wraps) {
      // Keep the item within half a world of the screen, so it never jumps the long way.
      const int64_t l = item->rect.left + dx - view_.View().x;
      if (l > half + kScreenWidth) {
        itemDx = dx - width * ((l - half - kScreenWidth) / width + 1);
      } else if (l < -half) {
        itemDx = dx + width * ((-half - l) / width + 1);
      }
    }
    item->MoveBy(static_cast<int32_t>(itemDx), static_cast<int32_t>(dy));
  }
}

Item* Engine::GroupByName(std::string_view name, bool create) {
  // Live groups are searched by name, newest registered first, then in the named-group map keyed
  // by lower-case name. A dead mapped group is replaced when create is set.
  for (auto it = registry_.List().rbegin(); it != registry_.List().rend(); ++it) {
    Item* item = *it;
    if (!item->dead && item->IsGroup() && port::EqualsNoCase(item->name, name)) {
      return item;
    }
  }
  const std::string key = port::AsciiLower(name);
  auto named = namedGroups_.find(key);
  if (named != namedGroups_.end() && !named->second->dead) return named->second;
  if (!create) return nullptr;
  std::unique_ptr<Item> group = CreateItem(*this, nullptr, Rect{}, varrok::kItemGroup);
  group->name = std::string(name);
  Item* registered = registry_.Register(std::move(group));
  namedGroups_[key] = registered;
  return registered;
}

Item* Engine::CloneItem(Item& source, uint16_t newId, std::string_view newName) {
  std::unique_ptr<Item> clone = source.Clone();
  clone->name = std::string(newName);
  clone->resourceId = source.resourceId;
  clone->id = newId;
  clone->offset = source.offset;
  clone->loopCount = source.loopCount;
  clone->timingMode = source.timingMode;
  clone->exclusiveLevel = source.exclusiveLevel;
  clone->exclusivePriority = source.exclusivePriority;
  clone->loopDelayMin = source.loopDelayMin;
  clone->loopDelayMax = source.loopDelayMax;
  clone->timingParam1 = source.timingParam1;
  clone->timingParam2 = source.timingParam2;
  clone->relocStep = source.relocStep;
  clone->hoverEnabled = source.hoverEnabled;
  clone->hovered = source.hovered;
  clone->pixelHit = source.pixelHit;
  clone->hoverOpaque = source.hoverOpaque;
  clone->anchor = source.anchor;
  clone->locals = source.locals;
  clone->visible = source.visible;
  clone->shown = source.shown;
  clone->active = source.active;
  clone->soundOverrides = source.soundOverrides;
  clone->loadPhase = source.loadPhase;
  clone->scripts = source.scripts;
  // The recursive lambda passes itself in, so every nested sub-entry of the cloned scripts
  // restarts at cursor 0.
  auto resetCursors = [](auto& self, ScriptEntry& entry) -> void {
    entry.cursor = 0;
    for (ScriptEntry& sub : entry.subEntries)
      self(self, sub);
  };
  for (ScriptEntry& entry : clone->scripts)
    resetCursors(resetCursors, entry);

  Item* registered = registry_.Register(std::move(clone));
  if (registered->page) registered->page->items.push_back(registered);
  // The clone is drawn directly in front of its source, or at the front when the source is not
  // listed.
  drawList_.InsertInFrontOf(*registered, source);
  registered->LoadMedia();
  if (source.loaded) registered->Activate();
  registered->enabled = source.enabled;
  return registered;
}

void Engine::MoveFollowers(const Item& leader, int32_t dx, int32_t dy) {
  // Unregistered items have handle 0, which every free item's anchor also holds.
  if (leader.handle == 0) return;
  // Each call pushes its leader and pops it on return, so moving_ holds exactly the handles of the
  // cascade in progress.
  moving_.push_back(leader.handle);
  for (Item* item : registry_.Items()) {
    if (item == &leader || item->dead || item->anchor != leader.handle) continue;
    // An item already moving in this cascade is not moved again, so anchor cycles end.
    if (std::find(moving_.begin(), moving_.end(), item->handle) != moving_.end()) continue;
    item->MoveBy(dx, dy);
  }
  moving_.pop_back();
}

Value Engine::RunPageCode(Item* item, size_t offset) {
  const CodeModule* module = nullptr;
  // The item's own page code comes first, then the current page's; with neither, the result is an
  // empty Value.
  if (item && item->page) {
    module = &item->page->code;
  } else if (const Page* current = pages_.Current()) {
    module = &current->code;
  }
  if (!module) return Value();
  return script_.RunModule(*module, item, offset);
}

}  // namespace bk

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

// Phases a proxy page catches up with, by the phase step the book page has reached.
constexpr int16_t kCatchUpPhases[] = {-1, 0, 1, 2};
// Movie soundtracks: how long a silent start is waited for, and the drift allowed.
constexpr int32_t kSoundStartWaitMs = 400;
constexpr double kMovieAheadLimit = 0.5;
constexpr double kMovieBehindLimit = 0.08;
constexpr double kMovieAheadHold = 0.07;

bool HasUpper(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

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
  if (sound == 0 || !playerPlaying || soundPosition <= -1) {
    step.advanceSeconds = elapsed;
    step.waitCounterMs = 0;
    return step;
  }
  if (soundPosition == 0) {
    // The soundtrack has not started: the picture waits for it, but not for ever.
    step.waitCounterMs = waitCounterMs + static_cast<int32_t>(elapsedMs);
    step.advanceSeconds = step.waitCounterMs > kSoundStartWaitMs ? elapsed : 0;
    return step;
  }
  const double ahead = playerSeconds - soundPosition;
  if (ahead > kMovieAheadLimit || -ahead > kMovieBehindLimit) {
    step.setClock = true;
    step.clockSeconds = soundPosition;
  } else if (ahead <= kMovieAheadHold) {
    step.advanceSeconds = elapsed;
  }
  return step;
}

Engine::Engine(BookHost host) : host_(std::move(host)) {
  // Seeded once per engine from the system's non-deterministic source; Seed() replaces it.
  std::random_device device("default");
  random_.seed(device());
}

Engine::~Engine() {
  Unload();
  retiredPages_.clear();
  graveyard_.clear();
}

Value& Engine::Variable(std::string_view name) {
  std::string lowered;
  if (HasUpper(name)) {
    lowered = port::AsciiLower(name);
    name = lowered;
  }
  return variables_.Get(name);
}

bool Engine::VariableExists(std::string_view name) const {
  if (HasUpper(name)) return variables_.Contains(port::AsciiLower(name));
  return variables_.Contains(name);
}

void Engine::EraseVariable(std::string_view name) {
  variables_.Erase(port::AsciiLower(name));
}

std::string Engine::ValueToText(const Value& v) const {
  return bk::ValueToText(v, script_);
}

Rect Engine::RectOf(const Value& v) const {
  return bk::RectOf(v, script_);
}

Value Engine::RunText(Item* item, std::string_view text) {
  return bk::RunText(script_, item, text);
}

int32_t Engine::RandomBetween(int32_t a, int32_t b) {
  if (a == b) return a;
  std::uniform_int_distribution<int32_t> range(std::min(a, b), std::max(a, b));
  return range(random_);
}

uint32_t Engine::RandomRange(uint32_t lo, uint32_t hi) {
  if (lo >= hi) return lo;
  std::uniform_int_distribution<uint32_t> range(lo, hi);
  return range(random_);
}

void Engine::Log(std::string_view text) {
  if (host_.log) host_.log(std::string(text));
}

bool Engine::LoadPage(varrok::Archive* archive, uint16_t pageId, int32_t p1, int32_t p2,
                      int32_t p3) {
  Unload();
  loadParams_ = {p1, p2, p3};
  introDone_ = false;
  phaseStep_ = 0;
  hold_ = false;
  if (archive) {
    if (const varrok::ResourceEntry* entry = archive->Find(varrok::kTagPalette, pageId)) {
      varrok::Palette palette = varrok::ParsePalette(archive->ReadResource(*entry));
      if (palette.valid) palette_ = palette.rgb;
    }
    archives_.push_back(archive);
  }
  currentPage_ = std::make_unique<Page>(*this, archive, pageId, nullptr);
  return LoadPageItems(*currentPage_);
}

bool Engine::LoadPageItems(Page& page) {
  varrok::Archive* archive = page.archive;
  page.code = CodeModule{};
  page.code.engine = &script_;
  if (archive) {
    if (const varrok::ResourceEntry* entry = archive->Find(varrok::kTagPageCode, page.pageId)) {
      varrok::PageCode code = varrok::ReadPageCode(archive->ReadResource(*entry));
      page.code.Load(code.code, code.strings);
    }
  }
  const varrok::ResourceEntry* list =
      archive ? archive->Find(varrok::kTagItemList, page.pageId) : nullptr;
  if (!list) {
    Log("page " + (archive ? archive->Path() : std::string()) + ": no BITL " +
        std::to_string(page.pageId));
    return false;
  }
  for (const varrok::ItemRecord& record : varrok::ReadItemList(archive->ReadResource(*list))) {
    page.items.push_back(Register(CreateItemFromRecord(*this, &page, record)));
  }

  const std::vector<Item*> created = page.items;
  if (page.proxy && page.proxy->inList) {
    // Just above the proxy, the last record topmost.
    auto above = page.proxy->listPos;
    for (Item* item : created) {
      InsertInDrawList(*item, above);
      above = item->listPos;
    }
  } else {
    for (Item* item : created)
      InsertInDrawList(*item, drawList_.begin());
  }

  for (Item* item : created) {
    const std::vector<int32_t> offsets = item->loadScripts;
    for (int32_t codeOffset : offsets) {
      if (item->dead) break;
      if (codeOffset >= 0) script_.RunModule(page.code, item, static_cast<size_t>(codeOffset));
    }
  }
  for (Item* item : std::vector<Item*>(page.items)) {
    if (!item->dead) item->LoadMedia();
  }
  for (Item* item : std::vector<Item*>(page.items)) {
    if (!item->dead) item->EnterPhase(kPhasePageLoaded);
  }
  return true;
}

Item* Engine::Register(std::unique_ptr<Item> item) {
  Item* raw = item.get();
  raw->handle = nextHandle_++;
  itemTable_[raw->handle] = std::move(item);
  items_.push_back(raw);
  ++itemsVersion_;
  return raw;
}

std::unique_ptr<Page> Engine::LoadProxyPage(std::string_view name, Item* proxyItem) {
  const varrok::ProxyEntry* entry = nullptr;
  if (proxies_) {
    auto it = proxies_->find(name);
    if (it != proxies_->end()) {
      entry = &it->second;
    } else {
      for (const auto& [key, candidate] : *proxies_) {
        if (port::EqualsNoCase(key, name)) {
          entry = &candidate;
          break;
        }
      }
    }
  }
  if (!entry) {
    Log("proxy '" + std::string(name) + "' not in OUTLINE");
    return nullptr;
  }
  varrok::Archive* archive = host_.openArchive ? host_.openArchive(entry->file) : nullptr;
  if (!archive) {
    Log("proxy '" + std::string(name) + "': can't open " + entry->file);
    return nullptr;
  }
  // A page that holds, through proxies, a proxy of itself would load itself without end.
  for (const Item* holder = proxyItem; holder && holder->page; holder = holder->page->proxy) {
    if (holder->page->archive == archive && holder->page->pageId == entry->number) {
      Log("proxy '" + std::string(name) + "': page " + std::to_string(entry->number) + " of " +
          entry->file + " holds the proxy itself");
      return nullptr;
    }
  }
  archives_.push_back(archive);
  auto page = std::make_unique<Page>(*this, archive, entry->number, proxyItem);
  if (LoadPageItems(*page)) {
    for (int i = 0; i < phaseStep_ && i < 4; ++i) {
      for (Item* item : std::vector<Item*>(page->items)) {
        if (!item->dead) item->EnterPhase(kCatchUpPhases[i]);
      }
    }
  }
  return page;
}

void Engine::RetirePage(std::unique_ptr<Page> page) {
  if (page) retiredPages_.push_back(std::move(page));
}

void Engine::DeletePage(std::unique_ptr<Page> page) {
  if (!page) return;
  const Page* gone = page.get();
  std::vector<Item*> owned;
  for (const auto& [handle, item] : itemTable_)
    owned.push_back(item.get());
  for (const auto& item : graveyard_)
    owned.push_back(item.get());
  // Ending a hover runs scripts, which may create items: the tables are walked as they were.
  for (Item* item : owned) {
    if (item->page != gone) continue;
    Destroy(*item);
    item->page = nullptr;
  }
  page.reset();
}

void Engine::LeavePage(Page& page) {
  std::vector<Item*> leaving;
  std::set<const Item*> seen;
  for (Item* item : std::vector<Item*>(page.items))
    CollectProxyMembers(*item, leaving, seen);
  for (Item* item : leaving) {
    if (!item->dead) item->ReceiveMessage(kMessagePageLeft, kSenderHost);
  }
}

void Engine::NamesForItemsInGlobals() {
  auto nameOf = [this](uint64_t handle) -> std::string {
    auto it = itemTable_.find(handle);
    if (it != itemTable_.end()) return it->second->name;
    for (const auto& item : graveyard_) {
      if (item->handle == handle) return item->name;
    }
    return {};
  };
  auto convert = [&](auto& self, Value& v, int depth) -> void {
    if (v.type == ValueType::Item) {
      v = Value::FromText(nameOf(v.item));
    } else if (v.IsList() && depth < kUnloadListDepth) {
      for (Value& element : v.list->elements)
        self(self, element, depth + 1);
    }
  };
  variables_.ForEach([&](const std::string&, Value& value) { convert(convert, value, 0); });
}

void Engine::Unload() {
  if (currentPage_) LeavePage(*currentPage_);
  NamesForItemsInGlobals();
  std::vector<std::unique_ptr<Page>> retired;
  retired.swap(retiredPages_);
  for (auto& page : retired)
    DeletePage(std::move(page));
  DeletePage(std::move(currentPage_));
  std::vector<Item*> all;
  for (const auto& [handle, item] : itemTable_)
    all.push_back(item.get());
  for (Item* item : all)
    DeletePage(item->TakeSubPage());
  for (Item* item : all)
    item->ReleaseMedia();
  items_.clear();
  ++itemsVersion_;
  drawList_.clear();
  destroyQueue_.clear();
  finishQueue_.clear();
  deferredEnds_.clear();
  captured_ = nullptr;
  insideCaptured_ = false;
  itemTable_.clear();
  graveyard_.clear();
  archives_.clear();
  namedGroups_.clear();
  keys_.clear();
  delayed_.clear();
  timers_.clear();
  graces_.clear();
  drags_.clear();
  modal_ = false;
  modalWhitelist_.clear();
  modalMark_ = nextHandle_;
}

void Engine::Tick(uint32_t timeMs) {
  std::vector<std::unique_ptr<Page>> retired;
  retired.swap(retiredPages_);
  for (auto& page : retired)
    DeletePage(std::move(page));

  const uint32_t previous = now_;
  now_ = timeMs;
  RunPhaseMachine();
  if (hoverRequested_ && phaseStep_ > 3) {
    hoverRequested_ = false;
    if (currentPage_) EvaluateHover(false);
  }
  UpdateDrags(false);
  if (!graces_.empty()) EndGraces(false);

  std::vector<Item*> finished;
  finished.swap(finishQueue_);
  for (Item* item : finished) {
    if (!item->dead) item->EndPlay(true);
  }

  ProcessDestroyQueue();
  if (graveyard_.size() > kGraveyardLimit) {
    graveyard_.erase(graveyard_.begin(),
                     graveyard_.end() - static_cast<std::ptrdiff_t>(kGraveyardKeep));
  }

  const uint32_t elapsed = previous == 0 ? 0 : now_ - previous;
  for (Item* item : Items()) {
    if (!item->dead) item->SyncMovie(elapsed);
  }

  RunTimers();
  RunDelayedMessages();

  updating_ = true;
  for (Item* item : Items()) {
    if (!item->dead) item->Update();
  }
  updating_ = false;

  std::vector<Item*> ends;
  ends.swap(deferredEnds_);
  for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
    if (!(*it)->dead) (*it)->EndPlay(true);
  }

  DispatchNotifications();
}

void Engine::Settle() {
  for (int round = 0; round < 3 && phaseStep_ <= 2; ++round)
    RunPhaseMachine();
  DispatchNotifications();
}

void Engine::RunPhaseMachine() {
  switch (phaseStep_) {
    case 0:
      phaseStep_ = 1;
      EnterPhaseAll(-1);
      phaseStep_ = 2;
      EnterPhaseAll(0);
      if (viewPending_) {
        viewPending_ = false;
        SetView(pendingView_);
      }
      break;
    case 2:
      phaseStep_ = 3;
      EnterPhaseAll(1);
      break;
    case 3:
      if (introDone_ && !hold_) {
        phaseStep_ = 4;
        EnterPhaseAll(2);
      }
      break;
    default:
      break;
  }
}

void Engine::EnterPhaseAll(int16_t phase) {
  for (Item* item : Items()) {
    if (!item->dead) item->EnterPhase(phase);
  }
}

void Engine::DispatchNotifications() {
  std::vector<NotifyEvent> queue;
  queue.swap(notifications_);
  for (const NotifyEvent& n : queue) {
    if (n.kind == notify::kIntroDone) {
      if (n.values[0] == 1) introDone_ = true;
    } else if (n.kind == notify::kInput) {
      inputEnabled_ = n.values[0] != 0;
      inputText_ = n.values[0] == 0 ? n.text : std::string();
    } else if (host_.notify) {
      host_.notify(n);
    }
  }
}

void Engine::ProcessDestroyQueue() {
  std::vector<Item*> queue;
  queue.swap(destroyQueue_);
  for (Item* item : queue) {
    item->ReleaseMedia();
    RemoveFromDrawList(*item);
    if (item->page) EraseValue(item->page->items, item);
    EraseValue(items_, item);
    ++itemsVersion_;
    // No list may keep a pointer to an item the graveyard can free.
    EraseValue(finishQueue_, item);
    EraseValue(deferredEnds_, item);
    if (captured_ == item) {
      captured_ = nullptr;
      insideCaptured_ = false;
    }
    for (auto it = namedGroups_.begin(); it != namedGroups_.end();) {
      it = it->second == item ? namedGroups_.erase(it) : std::next(it);
    }
    auto owned = itemTable_.find(item->handle);
    if (owned != itemTable_.end() && owned->second.get() == item) {
      graveyard_.push_back(std::move(owned->second));
      itemTable_.erase(owned);
    }
  }
}

void Engine::ScheduleTimer(TimerRecord& timer) {
  uint32_t delay = timer.delayMin >= timer.delayMax ? timer.delayMin
                                                    : RandomRange(timer.delayMin, timer.delayMax);
  if (delay == 0) delay = 1;
  timer.deadline = now_ + delay;
  if (timer.deadline == 0) timer.deadline = 1;
}

void Engine::AddTimer(TimerRecord record) {
  std::erase_if(timers_, [&](const TimerRecord& t) {
    return t.handle == record.handle && t.event == record.event;
  });
  if (record.mode != kTimerOnMessage) {
    record.runsLeft = record.count >= kTimerForever ? int16_t{-1}
                      : record.count == 0           ? int16_t{1}
                                                    : static_cast<int16_t>(record.count);
    ScheduleTimer(record);
  }
  timers_.push_back(record);
}

void Engine::MessageTimers(const Item& item, uint16_t code, uint16_t sender) {
  for (TimerRecord& timer : timers_) {
    if (timer.handle == item.handle && timer.mode == kTimerOnMessage &&
        static_cast<uint16_t>(timer.messageCode) == code &&
        (timer.messageSender == 0 || timer.messageSender == sender)) {
      ScheduleTimer(timer);
    }
  }
}

void Engine::RunTimers() {
  // AddTimer keeps one timer per (item, event), so that pair finds a due timer again after
  // handlers have added or replaced timers.
  std::vector<std::pair<uint64_t, int16_t>> due;
  for (const TimerRecord& timer : timers_) {
    if (timer.deadline != 0 && ClockReached(now_, timer.deadline))
      due.emplace_back(timer.handle, timer.event);
  }
  for (const auto& key : due) {
    const uint64_t handle = key.first;
    const int16_t eventNumber = key.second;
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const TimerRecord& t) {
      return t.handle == handle && t.event == eventNumber;
    });
    if (it == timers_.end() || it->deadline == 0 || !ClockReached(now_, it->deadline)) continue;
    Item* item = FindItemByHandle(handle);
    if (!item) {
      it->deadline = 0;
      continue;
    }
    if (it->runsLeft == 0) {
      it->deadline = 0;
    } else if (it->runsLeft == -1) {
      ScheduleTimer(*it);
    } else {
      const int16_t was = it->runsLeft;
      it->runsLeft = static_cast<int16_t>(static_cast<uint16_t>(was) - 1);
      if (was == 1) {
        it->deadline = 0;
      } else {
        ScheduleTimer(*it);
      }
    }
    bk::Dispatch(item, static_cast<uint16_t>(eventNumber), 0, item->id);
  }
}

void Engine::RunDelayedMessages() {
  std::vector<DelayedMessage> due;
  std::vector<DelayedMessage> later;
  for (const DelayedMessage& message : delayed_)
    (ClockReached(now_, message.time) ? due : later).push_back(message);
  delayed_.swap(later);
  for (const DelayedMessage& message : due) {
    Item* item = FindItemByHandle(message.handle);
    if (!item) continue;
    if (message.asMessage) {
      item->ReceiveMessage(message.code, item->id);
    } else {
      bk::Dispatch(item, static_cast<uint16_t>(message.event), message.code, item->id);
    }
  }
}

void Engine::BroadcastMessage(uint16_t code, uint16_t sender) {
  for (Item* item : Items()) {
    if (!item->dead) item->ReceiveMessage(code, sender);
  }
}

void Engine::Dispatch(Item* item, uint16_t eventNumber, uint16_t data1, uint16_t data2) {
  bk::Dispatch(item, eventNumber, data1, data2);
}

std::vector<Item*> Engine::DrawOrder() const {
  return {drawList_.begin(), drawList_.end()};
}

std::vector<VisibleMovie> Engine::VisibleMovies(bool flag) {
  std::vector<VisibleMovie> movies;
  const int64_t width = WrapSpan();
  for (auto it = drawList_.rbegin(); it != drawList_.rend(); ++it) {
    Item* item = *it;
    if (item->dead || !item->visible || !item->shown || !item->MovieOnScreen(flag)) {
      continue;
    }
    int64_t x = int64_t{item->rect.left} - view_.x;
    if (width > 0) {
      x = PosMod(x, width);
      if (x >= kScreenWidth) x -= width;
    }
    const auto left = static_cast<int32_t>(x);
    movies.push_back(
        {item,
         {left, item->rect.top - view_.y, left + item->Width(), item->rect.bottom - view_.y}});
  }
  return movies;
}

Item* Engine::FindItemByName(std::string_view name) const {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (!(*it)->dead && port::EqualsNoCase((*it)->name, name)) return *it;
  }
  return nullptr;
}

Item* Engine::FindItemById(uint16_t itemId) const {
  // Events and messages address items by id, hundreds of times a tick on a busy page.
  if (idCacheVersion_ != itemsVersion_) {
    idCache_.clear();
    idCacheVersion_ = itemsVersion_;
  }
  auto cached = idCache_.find(itemId);
  if (cached != idCache_.end() && !cached->second->dead && cached->second->id == itemId) {
    return cached->second;
  }
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (!(*it)->dead && (*it)->id == itemId) {
      idCache_[itemId] = *it;
      return *it;
    }
  }
  return nullptr;
}

Item* Engine::FindItemByHandle(uint64_t handle) const {
  auto it = itemTable_.find(handle);
  if (it == itemTable_.end() || it->second->dead) return nullptr;
  return it->second.get();
}

Item* Engine::ItemFromValue(const Value& v) const {
  switch (v.type) {
    case ValueType::Integer:
      return v.integer > 0 && v.integer <= 0xFFFF ? FindItemById(static_cast<uint16_t>(v.integer))
                                                  : nullptr;
    case ValueType::Item:
      return FindItemByHandle(v.item);
    case ValueType::String:
      return v.text.empty() ? nullptr : FindItemByName(v.text);
    default:
      return nullptr;
  }
}

bool Engine::CreditsFromGame() const {
  bool creditsPlay = std::any_of(items_.begin(), items_.end(), [](const Item* item) {
    return !item->dead && item->name == "Credits" && item->PlaysMovie();
  });
  if (!creditsPlay) return false;
  const Value* fromGame = variables_.Find("xbfromgame");
  return fromGame && IsTrue(*fromGame);
}

bool Engine::FadeToBlackActive() const {
  return std::any_of(items_.begin(), items_.end(), [](const Item* item) {
    return !item->dead && item->name.starts_with("FadeToBlack") && item->FadeRunning();
  });
}

void Engine::StepPalettes(uint32_t aheadMs) {
  if (aheadMs == 0) return;
  for (Item* item : Items()) {
    if (!item->dead && item->FadeRunning()) {
      item->StepPalette(now_ + aheadMs);
    }
  }
}

bool Engine::FixedToView(const Item& item) const {
  const Item* link = &item;
  for (int i = 0; i < kAnchorChainLimit && link; ++i) {
    if (link->anchor == kAnchorView || IsDragged(*link)) return true;
    if (link->anchor == 0) return false;
    link = FindItemByHandle(link->anchor);
  }
  return false;
}

void Engine::DrawPass(DrawContext& context) {
  const DrawContext given = context;
  const int32_t narrowLeft = std::max(view_.x - given.originX, given.clipLeft);
  const std::vector<Item*> backToFront(drawList_.rbegin(), drawList_.rend());
  for (Item* item : backToFront) {
    if (item->dead || !item->loaded || !item->visible || !item->shown) continue;
    if (hideDragged_ && IsDragged(*item)) continue;
    context = given;
    // Only full-width pictures (the backgrounds) draw outside the 640 pixels of the view.
    if (!item->DrawsOutsideView()) {
      context.clipWidth = std::min(given.clipWidth, kScreenWidth);
      context.clipLeft = narrowLeft;
    }
    if (!FixedToView(*item)) context.originX = given.originX + drawShift_;
    item->Draw(context);
  }
  context = given;
}

bool Engine::CommandDisabled(int32_t commandId) const {
  auto it = disabledCommands_.find(commandId);
  return it != disabledCommands_.end() && it->second;
}

void Engine::Destroy(Item& item) {
  if (item.dead) return;
  EndHover(item);
  item.dead = true;
  destroyQueue_.push_back(&item);
}

void Engine::QueueFinish(Item& item) {
  if (!item.dead) finishQueue_.push_back(&item);
}

void Engine::DeferEndPlay(Item& item) {
  if (!item.dead) deferredEnds_.push_back(&item);
}

void Engine::ForgetPendingEnds(const Item& item) {
  EraseValue(finishQueue_, &item);
  EraseValue(deferredEnds_, &item);
}

void Engine::ClaimExclusive(const Item& item, bool on) {
  if (!on) {
    exclusiveId_ = 0;
    exclusivePriority_ = 0;
  } else if (exclusiveId_ == 0) {
    exclusiveId_ = static_cast<int16_t>(item.id);
    exclusivePriority_ = item.exclusivePriority;
  }
}

void Engine::BlockOthers(const Item& item, bool on) {
  for (Item* other : items_) {
    if (other == &item || other->dead) continue;
    if (on) {
      ++other->blockCount;
    } else if (other->blockCount > 0) {
      --other->blockCount;
    }
  }
}

Engine::FoundResource Engine::FindResource(varrok::Archive* preferred, uint32_t tag,
                                           uint16_t id) const {
  if (preferred) {
    if (const varrok::ResourceEntry* entry = preferred->Find(tag, id)) return {preferred, entry};
  }
  for (auto it = archives_.rbegin(); it != archives_.rend(); ++it) {
    if (const varrok::ResourceEntry* entry = (*it)->Find(tag, id)) return {*it, entry};
  }
  return {};
}

int32_t Engine::PlaySound(Item* item, uint16_t soundId, varrok::Archive* archive) {
  varrok::Archive* source = FindResource(archive, varrok::kTagSound, soundId).archive;
  if (!source || !host_.playArchiveSound) return 0;
  if (!item) return host_.playArchiveSound(source, soundId);
  if (lastVoice_ != 0 && !(host_.isSoundPlaying && host_.isSoundPlaying(lastVoice_))) {
    lastVoice_ = 0;
  }
  const bool previousPlays = lastVoice_ != 0;
  if (!(item->soundOverrides && previousPlays)) {
    // A lower non-zero priority number wins; 0 never blocks.
    if (exclusiveId_ != 0 && static_cast<uint16_t>(exclusiveId_) != item->id &&
        static_cast<uint16_t>(exclusivePriority_ - 1) < item->exclusivePriority) {
      return 0;
    }
    if (!item->soundOverrides && previousPlays && static_cast<uint16_t>(voiceItemId_) != item->id &&
        static_cast<uint16_t>(voicePriority_ - 1) < item->exclusivePriority) {
      return 0;
    }
    voiceItemId_ = static_cast<int16_t>(item->id);
    voicePriority_ = item->exclusivePriority;
  }
  const int32_t sound = host_.playArchiveSound(source, soundId);
  if (!item->soundOverrides) lastVoice_ = sound;
  return sound;
}

void Engine::StopSound(int32_t sound) {
  if (host_.stopSound) host_.stopSound(sound);
}

bool Engine::SoundPlaying(int32_t sound) {
  return host_.isSoundPlaying && host_.isSoundPlaying(sound);
}

void Engine::PauseSound(int32_t sound, bool pause) {
  if (host_.pauseSound) host_.pauseSound(sound, pause);
}

int32_t Engine::PlaySoundFile(const std::string& path) {
  return host_.playSoundFile ? host_.playSoundFile(path) : 0;
}

double Engine::SoundPosition(int32_t sound) {
  return host_.soundPosition ? host_.soundPosition(sound) : -2;
}

std::string Engine::ResolveScriptFile(const std::string& fileName) const {
  return host_.resolveScriptFile ? host_.resolveScriptFile(fileName) : fileName;
}

const varrok::Bitmap* Engine::BitmapFor(varrok::Archive* archive, uint16_t bitmapId) {
  const FoundResource found = FindResource(archive, varrok::kTagBitmap, bitmapId);
  if (!found.archive) return nullptr;
  const std::pair<uintptr_t, uint16_t> key{reinterpret_cast<uintptr_t>(found.archive), bitmapId};
  auto it = bitmapCache_.find(key);
  if (it == bitmapCache_.end()) {
    // Entered empty first, so a bitmap that fails to decode is not tried again.
    it = bitmapCache_.emplace(key, varrok::Bitmap{}).first;
    varrok::Bitmap decoded = varrok::DecodeBitmap(found.archive->ReadResource(*found.entry));
    if (decoded.valid) it->second = std::move(decoded);
  }
  return it->second.width != 0 ? &it->second : nullptr;
}

void Engine::RemoveFromDrawList(Item& item) {
  if (!item.inList) return;
  drawList_.erase(item.listPos);
  item.inList = false;
}

void Engine::InsertInDrawList(Item& item, std::list<Item*>::iterator before) {
  item.listPos = drawList_.insert(before, &item);
  item.inList = true;
}

void Engine::CollectProxyMembers(Item& item, std::vector<Item*>& out, std::set<const Item*>& seen) {
  if (!seen.insert(&item).second) return;
  out.push_back(&item);
  for (Item* member : item.DrawOrderMembers()) {
    if (member) CollectProxyMembers(*member, out, seen);
  }
}

void Engine::BringToFront(Item& item, int32_t front) {
  std::vector<Item*> moving;
  std::set<const Item*> seen;
  CollectProxyMembers(item, moving, seen);
  std::vector<Item*> ordered;
  for (Item* listed : drawList_) {
    if (seen.count(listed)) ordered.push_back(listed);
  }
  for (Item* other : moving) {
    if (!other->inList) ordered.push_back(other);
  }
  for (Item* other : ordered)
    RemoveFromDrawList(*other);
  const auto at = front >= 0 ? drawList_.begin() : drawList_.end();
  for (Item* other : ordered) {
    InsertInDrawList(*other, at);
    other->pinnedBack = front < 0;
  }
}

void Engine::PlaceRelative(Item& item, Item& other) {
  if (&item == &other || !other.inList) return;
  RemoveFromDrawList(item);
  InsertInDrawList(item, other.listPos);
}

Item* Engine::Behind(const Item& item) const {
  if (!item.inList) return nullptr;
  auto next = std::next(item.listPos);
  return next == drawList_.end() ? nullptr : *next;
}

Item* Engine::GroupByName(std::string_view name, bool create) {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    Item* item = *it;
    if (!item->dead && item->type == varrok::kItemGroup && port::EqualsNoCase(item->name, name)) {
      return item;
    }
  }
  const std::string key = port::AsciiLower(name);
  auto named = namedGroups_.find(key);
  if (named != namedGroups_.end() && !named->second->dead) return named->second;
  if (!create) return nullptr;
  std::unique_ptr<Item> group = CreateItem(*this, nullptr, Rect{}, varrok::kItemGroup);
  group->name = std::string(name);
  Item* registered = Register(std::move(group));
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
  auto resetCursors = [](auto& self, ScriptEntry& entry) -> void {
    entry.cursor = 0;
    for (ScriptEntry& sub : entry.subEntries)
      self(self, sub);
  };
  for (ScriptEntry& entry : clone->scripts)
    resetCursors(resetCursors, entry);

  Item* registered = Register(std::move(clone));
  if (registered->page) registered->page->items.push_back(registered);
  InsertInDrawList(*registered, source.inList ? source.listPos : drawList_.begin());
  registered->LoadMedia();
  if (source.loaded) registered->Activate();
  registered->enabled = source.enabled;
  return registered;
}

void Engine::MoveFollowers(const Item& leader, int32_t dx, int32_t dy) {
  // Unregistered items have handle 0, which every free item's anchor also holds.
  if (leader.handle == 0) return;
  moving_.push_back(leader.handle);
  for (Item* item : Items()) {
    if (item == &leader || item->dead || item->anchor != leader.handle) continue;
    // An item already moving in this cascade is not moved again, so anchor cycles end.
    if (std::find(moving_.begin(), moving_.end(), item->handle) != moving_.end()) continue;
    item->MoveBy(dx, dy);
  }
  moving_.pop_back();
}

void Engine::SetModal(bool on) {
  modal_ = on;
  modalMark_ = nextHandle_;
  modalWhitelist_.clear();
}

bool Engine::ModalAllows(uint64_t handle) const {
  return !modal_ || handle >= modalMark_ || modalWhitelist_.count(handle) != 0;
}

Value Engine::RunPageCode(Item* item, size_t offset) {
  const CodeModule* module = nullptr;
  if (item && item->page) {
    module = &item->page->code;
  } else if (currentPage_) {
    module = &currentPage_->code;
  }
  if (!module) return Value();
  return script_.RunModule(*module, item, offset);
}

}  // namespace bk

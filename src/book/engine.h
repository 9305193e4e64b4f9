#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "book/draw_context.h"
#include "book/draw_list.h"
#include "book/engine_script_host.h"
#include "book/event_stack.h"
#include "book/global_variables.h"
#include "book/host_channel.h"
#include "book/host_flags.h"
#include "book/item_registry.h"
#include "book/modal_mode.h"
#include "book/movie_playback.h"
#include "book/page_set.h"
#include "book/play_ends.h"
#include "book/pointer_state.h"
#include "book/random_source.h"
#include "book/resource_cache.h"
#include "book/scheduler.h"
#include "book/screen.h"
#include "book/screen_palette.h"
#include "book/script_entry.h"
#include "book/sound_arbiter.h"
#include "book/world_view.h"
#include "formats/bitmap.h"
#include "script/code_module.h"
#include "script/value.h"

namespace varrok {
class Archive;
struct ResourceEntry;
}  // namespace varrok

namespace bk {

class Item;
class Page;

// Destroyed items stay allocated until more than this many wait, then the newest kept.
inline constexpr size_t kGraveyardLimit = 64;
inline constexpr size_t kGraveyardKeep = 32;
// The anchor chain of an item is followed through at most this many items.
inline constexpr int kAnchorChainLimit = 8;

struct VisibleMovie {
  Item* item = nullptr;
  Rect screen;
};

// What a movie's clock must do for one tick to stay with its soundtrack.
struct MovieSyncStep {
  bool setClock = false;  // move the clock to clockSeconds first
  double clockSeconds = 0;
  double advanceSeconds = 0;
  int32_t waitCounterMs = 0;  // the item's new wait counter
};
// The synchronisation rule: sound is the soundtrack's handle (0 = none), soundPosition what the
// engine's SoundPosition says (-2 without the host service), playerSeconds the movie clock.
MovieSyncStep SyncMovieToSound(uint32_t elapsedMs, int32_t sound, double soundPosition,
                               bool playerPlaying, double playerSeconds, int32_t waitCounterMs);

// The book engine: loads pages, owns their items, steps them once per tick, and reaches the host
// only through BookHost. What it keeps besides, it keeps in parts it hands out (Registry(),
// Layers(), Schedule(), Sounds(), Resources(), ViewAndWorld(), Pointer(), Flags(), Modal(),
// Events(), Variables(), Random(), Ends(), Channel(), Pages(), Palette()). Scripts see it through
// its EngineScriptHost (Script()), which holds the built-ins that act on items. Single-threaded.
// Every loop that may run scripts works on a copy and skips dead items; destroyed items stay
// allocated in a graveyard until later ticks.
class Engine {
 public:
  // Builds an empty engine (its random draws seeded from a non-deterministic source).
  explicit Engine(BookHost host);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Host-facing.

  // The interpreter's host for this engine's code: pages and condition texts run against it
  // (ValueToText, RectOf and RunText take it for the item-aware forms).
  EngineScriptHost& Script() { return script_; }

  // Unloads, then loads the page's palette, items and code from the archive (not owned; it
  // must outlive the page). False when the archive has no BITL of the id; the page then stays
  // current without items.
  [[nodiscard]] bool LoadPage(varrok::Archive* archive, uint16_t pageId, int32_t p1, int32_t p2,
                              int32_t p3);
  // One frame of work at the host's clock (ms).
  void Tick(uint32_t timeMs);
  // Runs the phase machine until phase 1 has been entered (three rounds at most), then hands
  // over the queued notifications.
  void Settle();
  // Tells the page's items it is left, turns item references in globals into names, deletes
  // pages and items and clears every per-page list.
  void Unload();

  // ReceiveMessage(code, sender) on every live item.
  void BroadcastMessage(uint16_t code, uint16_t sender);

  // Movie items on screen, back to front, with their screen rectangles.
  std::vector<VisibleMovie> VisibleMovies(bool flag);

  // A live movie item named "Credits" plays and the global "xbfromgame" exists and is true.
  [[nodiscard]] bool CreditsFromGame() const;
  // Draws the visible items back to front into the target. Only full-width pictures (the
  // backgrounds) draw outside the 640 pixels of the view; items not fixed to the view move by
  // the draw shift. The context is restored afterwards.
  void DrawPass(DrawContext& context);

  uint32_t Now() const { return now_; }
  int32_t PhaseStep() const { return phaseStep_; }
  [[nodiscard]] bool IntroDone() const { return introDone_; }

  // Item-facing; the dispatch of script entries and the built-ins use the same operations.

  // Ends the item's hover (unless dead), marks it dead and queues it for removal.
  void Destroy(Item& item);
  // Adds 1 to (on) or takes 1 from (off, not below 0) the blockCount of every other live item.
  void BlockOthers(const Item& item, bool on);

  // The view: set (pending before phase 0 has run), with followers of the view moved along.
  void SetView(Point target);

  // The group item of the name: an item of type 66 with that name, else one made by name; with
  // create, a new group without a page is registered under the name.
  Item* GroupByName(std::string_view name, bool create);
  // A copy of the item under a new id and name, registered, on the source's page, drawn in
  // front of it, activated when the source is loaded.
  Item* CloneItem(Item& source, uint16_t newId, std::string_view newName);
  // Moves the live items that follow the item by the delta (each at most once per move, so
  // anchor cycles end).
  void MoveFollowers(const Item& leader, int32_t dx, int32_t dy);

  // Runs the page code at the offset for the item: the item's page's code, else the current
  // page's. Nothing without code.
  Value RunPageCode(Item* item, size_t offset);

  // The engine's parts, each with one job: the items it owns and their lookups; the timers,
  // delayed messages and key bindings (key input goes to Schedule().KeyPressed); the sounds and
  // who may start one; the archives and decoded bitmaps; the view and world; the draw order;
  // the mouse with hover, capture and drags (mouse input goes to Pointer()); the flags the host
  // reads and sets; modal mode; the events being dispatched; the global variables.
  ItemRegistry& Registry() { return registry_; }
  Scheduler& Schedule() { return scheduler_; }
  SoundArbiter& Sounds() { return sounds_; }
  ResourceCache& Resources() { return resources_; }
  WorldView& ViewAndWorld() { return view_; }
  DrawList& Layers() { return drawList_; }
  PointerState& Pointer() { return pointer_; }
  HostFlags& Flags() { return flags_; }
  ModalMode& Modal() { return modal_; }
  EventStack& Events() { return events_; }
  GlobalVariables& Variables() { return variables_; }
  const GlobalVariables& Variables() const { return variables_; }
  // The random draws (Random().Seed for repeatable ones) and the pass ends waiting in the tick.
  RandomSource& Random() { return random_; }
  PlayEnds& Ends() { return ends_; }
  // The way out to the host (its services, log and file names, the queued notifications); the
  // current, proxy and retired pages; the colours on screen with the palette items' fades.
  HostChannel& Channel() { return channel_; }
  PageSet& Pages() { return pages_; }
  ScreenPalette& Palette() { return palette_; }

 private:
  // The built-ins reach the state and operations below that only scripts change.
  friend class EngineScriptHost;

  void RunPhaseMachine();
  void EnterPhaseAll(int16_t phase);
  void DispatchNotifications();
  void ProcessDestroyQueue();
  [[nodiscard]] bool FixedToView(const Item& item) const;

  HostChannel channel_;
  uint32_t now_ = 0;
  RandomSource random_;
  GlobalVariables variables_;
  EventStack events_;

  ItemRegistry registry_;

  WorldView view_;

  DrawList drawList_;
  std::vector<Item*> destroyQueue_;
  PlayEnds ends_;
  PointerState pointer_{*this};
  std::map<std::string, Item*, std::less<>> namedGroups_;
  ModalMode modal_{registry_};
  Scheduler scheduler_{*this};

  ResourceCache resources_;
  SoundArbiter sounds_{channel_.Services(), resources_};
  ScreenPalette palette_{registry_};
  std::array<int32_t, 3> loadParams_{};

  int32_t phaseStep_ = 0;
  bool introDone_ = false;
  HostFlags flags_;

  std::vector<uint64_t> moving_;

  EngineScriptHost script_{*this};
  // Last: retired pages left at destruction go before the script host their code is bound to.
  PageSet pages_{*this};
};

}  // namespace bk

#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "book/script_entry.h"
#include "script/value.h"

namespace bk {

class Engine;
class Item;
class Page;
struct DrawContext;

// The anchor of an item that is fixed to the view (it moves when the view scrolls).
inline constexpr uint64_t kAnchorView = ~uint64_t{0};
// The load phase of an item that activates only when that phase is entered explicitly.
inline constexpr int16_t kPhaseExplicit = 0x7FFF;
// The phase of a freshly loaded page.
inline constexpr int16_t kPhasePageLoaded = -2;
// A loop count that counts as 0xFFFF passes (0xFFFE does too).
inline constexpr uint16_t kLoopsForever = 0xFFFF;
// A move log holds at most this many entries.
inline constexpr size_t kMoveLogLimit = 256;

// Messages an item receives from itself: its play started (code 0) or ended (code 0xFFFF), and
// the page it is on is being left (0xFFF7, from sender 0xFFFF).
inline constexpr uint16_t kMessagePlayStarted = 0;
inline constexpr uint16_t kMessagePlayEnded = 0xFFFF;
inline constexpr uint16_t kMessagePageLeft = 0xFFF7;
inline constexpr uint16_t kSenderHost = 0xFFFF;

// The events the engine and the items dispatch themselves (scripts may send any other).
namespace event {
inline constexpr uint16_t kPhase0 = 0;
inline constexpr uint16_t kPhase1 = 1;
inline constexpr uint16_t kMouseDown = 2;
inline constexpr uint16_t kPlayStarted = 3;
inline constexpr uint16_t kPlayEnded = 4;
inline constexpr uint16_t kMouseUp = 5;
inline constexpr uint16_t kPhase2 = 6;
inline constexpr uint16_t kMessage = 7;
inline constexpr uint16_t kDragStarted = 8;
inline constexpr uint16_t kDragged = 9;
inline constexpr uint16_t kDragEnded = 10;
inline constexpr uint16_t kHoverBegan = 11;
inline constexpr uint16_t kHoverMoved = 12;
inline constexpr uint16_t kHoverEnded = 13;
inline constexpr uint16_t kReleasedInside = 14;
inline constexpr uint16_t kReleasedOutside = 15;
inline constexpr uint16_t kCaptureEntered = 16;
inline constexpr uint16_t kCaptureMoved = 17;
inline constexpr uint16_t kCaptureMovedInside = 18;
inline constexpr uint16_t kCaptureMovedOutside = 19;
inline constexpr uint16_t kCaptureLeft = 20;
inline constexpr uint16_t kMediaLoaded = 23;
inline constexpr uint16_t kActivated = 26;
inline constexpr uint16_t kPageLoaded = 27;
// Scripts send these: a move of the item's own during kDisplace, kRedisplace (or kActivated) is
// a displacement that kUndoDisplace takes back.
inline constexpr uint16_t kDisplace = 178;
inline constexpr uint16_t kUndoDisplace = 179;
inline constexpr uint16_t kRedisplace = 204;
inline constexpr uint16_t kPhaseMinus1 = 255;
}  // namespace event

// One logged move: the engine serial it took and its delta.
struct MoveLogEntry {
  uint64_t serial = 0;
  int32_t dx = 0;
  int32_t dy = 0;
};

// Every object on a page. The engine owns items; everything else holds plain pointers, which
// stay valid while the item is dead until the engine's graveyard trims it. Fields carry the
// book's names and are read and written by the engine, the script entries and the built-ins.
//
// The virtual operations 2 to 31 keep the book's slot order; the kinds override them. After
// them come the hooks through which the engine reaches what only some kinds have; the base
// answers each with "nothing".
// Timing modes: when an item schedules a play by itself.
inline constexpr uint16_t kTimingPhase1 = 1;
inline constexpr uint16_t kTimingRepeating = 2;
inline constexpr uint16_t kTimingPhase2 = 3;
inline constexpr uint16_t kTimingMessage = 4;
inline constexpr uint16_t kTimingPhase0 = 5;
inline constexpr uint16_t kTimingPhaseMinus1 = 6;
inline constexpr uint16_t kTimingActivated = 7;

class Item {
 public:
  // Sets rect and homeRect, takes the engine's next serial; every other field starts at its
  // initial value. The item is not registered (handle 0) until the engine registers it.
  Item(Engine& owner, Page* fromPage, Rect itemRect, uint16_t typeCode);
  virtual ~Item();
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

 protected:
  // 2: a kind's own property keys, offered by SetProperty; true when the kind used the entry.
  [[nodiscard]] virtual bool ReadProperty(uint16_t key, std::span<const uint8_t> data, bool atLoad);

 public:
  // 3: unless dead, hands the item to the engine's destroy queue.
  virtual void Destroy();
  // 4, 5: the enable flags. Turning one off ends the item's hover; turning it on asks for a
  // hover evaluation (when the item takes hover), lets the item through a modal page (enable),
  // and schedules the next timed play of a repeating item that is not playing.
  virtual void SetEnabled(bool on);
  virtual void SetActive(bool on);
  // 6: whether the world point hits the item (with the world's horizontal wrap). Only loaded,
  // visible and shown items are hit. Testing a loaded item stops a play that loops for ever
  // and schedules the next timed play of a repeating item that is not playing.
  [[nodiscard]] virtual bool HitTest(Point p);
  // 7: once per tick for every live item: starts or restarts a due play.
  virtual void Update();
  // 8: draws into the renderer's 8-bit target; plain items draw nothing.
  virtual void Draw(DrawContext& context);
  // 9, 10: the mouse button went down on the item, or up after such a press.
  virtual void MouseDown();
  virtual void MouseUp(Point p);
  // 11: with startMedia false the ordinary request to play (true while playing); with
  // startMedia true the low-level start of the media, which kinds override (the base has no
  // media and ends its pass at the next tick). option is "rewind" for animations.
  virtual bool Play(bool startMedia, bool option, int32_t param);
  // 12: one pass ended (passFinished) or the whole play ends.
  virtual void EndPlay(bool passFinished);
  // 13: loads the item's media; event 23.
  virtual void LoadMedia();
  // 14, 15: seek the media; nothing for plain items.
  virtual void SeekFrame(int32_t frame);
  virtual void SeekTime(int32_t ms);
  // 16, 17: own visibility, and the visibility groups pass on.
  virtual void SetVisible(bool on);
  virtual void SetShown(bool on);
  // 18: the page entered a phase (-2, -1, 0, 1, 2 or 0x7FFF).
  virtual void EnterPhase(int16_t phase);
  // 19: ends a play at once.
  virtual void StopNow();
  // 20: message timers, the message-triggered timing mode, then event 7.
  virtual void ReceiveMessage(uint16_t code, uint16_t sender);
  // 21, 22: the item becomes active on its page, or stops being so.
  virtual void Activate();
  virtual void Deactivate();
  // 23, 24: moves the item and, through the move log, its followers.
  virtual void MoveBy(int32_t dx, int32_t dy);
  virtual void MoveTo(int32_t x, int32_t y);
  // 25 to 28: queries.
  virtual Rect Bounds() const;
  virtual int32_t CurrentFrame() const;
  virtual int32_t CurrentTime() const;
  [[nodiscard]] virtual bool IsPlaying() const;
  // 29: the items a group or a proxy holds; none for other items.
  virtual std::vector<Item*> Members() const;
  // 30: releases the media.
  virtual void ReleaseMedia();
  // 31: called by the event dispatch before the item's scripts run.
  virtual void OnEvent(uint16_t eventNumber);

  // Kind hooks (not slots). Opcode 8 halts a playing animation at once: its frames and sound
  // stop, `playing`, the loops and any pending pass end are cleared, what Play took (the
  // exclusive slot, the other items' blocks) is given back and it is rewound to frame 1, all
  // without events.
  virtual void Halt();
  // Group membership for the group built-ins; plain items hold no members.
  virtual void AddMember(uint64_t memberHandle);
  virtual void RemoveMember(const Item& member);
  virtual void ClearMembers();
  // A movie item keeps its player in step with its soundtrack (SyncMovieToSound).
  virtual void SyncMovie(uint32_t elapsedMs);
  // A movie item that has a decoder and, with `flag`, is not finished or is loaded, or
  // without it is not finished: it is on screen for the renderer.
  [[nodiscard]] virtual bool MovieOnScreen(bool flag) const;
  // The movietrack built-in.
  virtual void SetMovieTrack(int32_t track, bool enabled);
  // A palette item's fade runs; StepPalette advances it to a time (ms, engine clock).
  [[nodiscard]] virtual bool FadeRunning() const;
  virtual void StepPalette(uint32_t timeMs);
  // A proxy hands over the sub-page it loaded (the engine deletes it when it unloads).
  virtual std::unique_ptr<Page> TakeSubPage();
  // A new item of this kind for the clone built-in, with this item's rect and page and the
  // kind's own fields copied (the engine copies the base fields, Engine::CloneItem). The base
  // gives a plain item with the same type code, which is how palettes and proxies clone.
  virtual std::unique_ptr<Item> Clone() const;
  // The item draws outside the 640 pixels of the view (full-width pictures, the backgrounds).
  [[nodiscard]] virtual bool DrawsOutsideView() const;
  // The items that move with this one when the draw order changes (a proxy's sub-page items).
  virtual std::vector<Item*> DrawOrderMembers() const;
  // A movie item whose movie plays.
  [[nodiscard]] virtual bool PlaysMovie() const;
  // A group: GroupByName finds groups only, and the dispatch opcodes and opcode 8 reach into a
  // group's members (not into a proxy's).
  [[nodiscard]] virtual bool IsGroup() const;
  // A play that opcode 8 halts at once (Halt): an animation's, while it plays. Such an item also
  // stays enabled through the modal mode it switches on.
  [[nodiscard]] virtual bool Haltable() const;
  // A movie filling the screen starts: the item's own sound, if it is an animation's, stops.
  virtual void SilenceForMovie();

  // Offers the entry to ReadProperty, then applies the base keys (102/103 script entries,
  // 104 timing, 110 load phase, 112 script text, 115 to 122 flags, 123 sound override, 128
  // pixel hit, 404 load script). Entries too short for their payload and unknown keys are
  // ignored.
  void SetProperty(uint16_t key, std::span<const uint8_t> data, bool atLoad);

  // enabled, active, not blocked and, in modal mode, at or above the modal mark or whitelisted.
  [[nodiscard]] bool IsEnabled() const;
  // deadline = base + a uniform draw between min(a, b) and max(a, b) (1 when that is 0).
  void Schedule(uint32_t a, uint32_t b, uint32_t base);
  // Schedule with the timing params, counted from now.
  void ScheduleTimed();
  // Width and height of rect.
  int32_t Width() const { return rect.right - rect.left; }
  int32_t Height() const { return rect.bottom - rect.top; }

  int32_t blockCount = 0;
  Rect rect;
  Rect homeRect;
  std::vector<MoveLogEntry> moveLog;
  uint64_t serial = 0;
  Point offset;
  uint16_t loopCount = 0;
  uint16_t timingMode = 0;
  int16_t exclusiveLevel = 0;
  int16_t exclusivePriority = 0;
  uint32_t loopDelayMin = 0;
  uint32_t loopDelayMax = 0;
  uint32_t timingParam1 = 0;
  uint32_t timingParam2 = 0;
  Point relocStep;
  bool hoverEnabled = false;
  bool hovered = false;
  bool pixelHit = true;
  bool hoverOpaque = true;
  uint64_t anchor = 0;
  Point dragOffset;
  bool dragOffsetValid = false;
  std::map<std::string, Value, std::less<>> locals;
  Engine* engine;
  Page* page;
  uint16_t type;
  std::string name;
  uint16_t resourceId = 0;
  uint16_t id = 0;
  uint64_t handle = 0;
  bool loaded = false;
  bool visible = true;
  bool shown = true;
  bool playing = false;
  bool enabled = false;
  bool active = true;
  bool soundOverrides = false;
  bool dead = false;
  uint32_t deadline = 0;
  uint32_t playStart = 0;
  int16_t loopsLeft = 0;
  int16_t loadPhase = kPhasePageLoaded;
  // A deque, so that entries appended while one of them runs leave it where it is.
  std::deque<ScriptEntry> scripts;
  std::vector<int32_t> loadScripts;
};

}  // namespace bk

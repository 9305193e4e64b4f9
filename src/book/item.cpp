/*
 * The base behaviour every item kind builds on: enable and active flags, hit testing, timed
 * scheduling, play passes, phase entry, moves and property entries. A due deadline in Update calls
 * Play. For the base, the inner Play(true) queues a pass end with the engine's Ends().
 * EndPlay(true) counts passes down and either schedules the next one or ends the play. Items reach
 * shared state only through their engine: registry, pointer, modal mode, sounds, schedule and
 * random source.
 */
#include "book/item.h"

#include <algorithm>
#include <string>

#include "base/bytes.h"
#include "book/engine.h"
#include "book/page.h"
#include "book/script_dispatch.h"
#include "formats/page_resources.h"

namespace bk {
namespace {

// Payload sizes of the base property keys.
constexpr size_t kTimingPropertySize = 20;
constexpr size_t kScriptEntryMinSize = 6;

// "xComment" follows "xTube" when both were placed at the same spot.
constexpr std::string_view kCommentSuffix = "Comment";
constexpr std::string_view kTubeSuffix = "Tube";

}  // namespace

// The serial comes from the registry's counter, the same counter MoveBy draws its log entries
// from, so item serials and logged moves share one ordering.
Item::Item(Engine& owner, Page* fromPage, Rect itemRect, uint16_t typeCode)
    : rect(itemRect),
      homeRect(itemRect),
      serial(owner.Registry().NextSerial()),
      engine(&owner),
      page(fromPage),
      type(typeCode) {
}

Item::~Item() = default;

// The base consumes no keys, so SetProperty handles every key itself.
bool Item::ReadProperty(uint16_t, std::span<const uint8_t>, bool) {
  return false;
}

// `dead` keeps the same item from being handed to the engine twice.
void Item::Destroy() {
  if (!dead) engine->Destroy(*this);
}

void Item::SetEnabled(bool on) {
  if (on) {
    // Whitelisting the handle lets IsEnabled pass the modal check for this item.
    if (engine->Modal().On()) engine->Modal().Whitelist(handle);
    if (!loaded && !playing && timingMode == kTimingRepeating) ScheduleTimed();
    // Only a change from disabled asks for a hover evaluation. `enabled` is assigned last so these
    // tests see the old value.
    if (!enabled && hoverEnabled) engine->Pointer().RequestHover();
  } else {
    engine->Pointer().EndHover(*this);
  }
  enabled = on;
}

void Item::SetActive(bool on) {
  if (loaded) {
    // A loaded item that was already enabled returns early. The timed play is scheduled below only
    // when this call turns it from not enabled into enabled.
    bool wasEnabled = IsEnabled();
    if (!on) engine->Pointer().EndHover(*this);
    if (on && !active && hoverEnabled) engine->Pointer().RequestHover();
    active = on;
    if (wasEnabled) return;
  } else {
    // An unloaded, already active item changes nothing. Turning one off always ends its hover.
    // Scheduling below needs `loaded`, so it never happens for unloaded items.
    if (on && active) return;
    if (on) {
      active = true;
      if (hoverEnabled) engine->Pointer().RequestHover();
    } else {
      engine->Pointer().EndHover(*this);
      active = false;
    }
  }
  if (loaded && IsEnabled() && !playing && timingMode == kTimingRepeating) ScheduleTimed();
}

bool Item::HitTest(Point p) {
  if (!loaded) return false;
  // A loop count of 0xFFFE or 0xFFFF is endless for Play, so a hit test stops such a play before
  // visibility is checked.
  if (playing && loopCount >= 0xFFFE) StopNow();
  // Each test of an idle repeating item draws its deadline afresh from now.
  if (!playing && timingMode == kTimingRepeating) ScheduleTimed();
  if (!visible || !shown) return false;
  if (rect.Contains(p.x, p.y)) return true;
  // With wrap width W the point is also tried at x+W and x-W. For example, W 2000, rect left 1950
  // right 2050, point x 10: 2010 hits.
  if (const int64_t width = engine->ViewAndWorld().WrapSpan(); width > 0) {
    return rect.Contains(p.x + width, p.y) || rect.Contains(p.x - width, p.y);
  }
  return false;
}

void Item::Update() {
  // The deadline first: on most ticks most items have none due, and that test is the cheapest.
  if (deadline == 0 || !ClockReached(engine->Now(), deadline) ||
      !(loaded || loadPhase == kPhaseExplicit) || !IsEnabled()) {
    return;
  }
  // While playing, this takes the startMedia path and starts the media for the next pass;
  // otherwise it is the ordinary play request. Success clears the deadline.
  if (Play(playing, true, 0)) {
    deadline = 0;
  } else if (loopsLeft == 0 && timingMode == kTimingRepeating) {
    ScheduleTimed();
  }
}

void Item::Draw(DrawContext&) {
}

// The pointer is captured first, then kMouseDown and kCaptureEntered go out in that order.
void Item::MouseDown() {
  if (!loaded || !IsEnabled()) return;
  engine->Pointer().SetCaptured(this, true);
  bk::Dispatch(this, event::kMouseDown, 0, 0);
  bk::Dispatch(this, event::kCaptureEntered, 0, 0);
}

// Runs even for an unloaded or disabled item. Hit-testing the release point may itself stop an
// endless play or reschedule.
void Item::MouseUp(Point p) {
  engine->Pointer().SetCaptured(nullptr, false);
  bk::Dispatch(this, event::kMouseUp, 0, 0);
  bk::Dispatch(this, HitTest(p) ? event::kReleasedInside : event::kReleasedOutside, 0, 0);
}

bool Item::Play(bool startMedia, bool option, int32_t param) {
  if (startMedia) {
    // No media: the pass is over as soon as the engine gets to it.
    engine->Ends().QueueFinish(*this);
    return true;
  }
  // Only a loaded, enabled item or one of the explicit phase may start; any other answers its
  // current playing state unchanged.
  if (!(loaded && IsEnabled()) && loadPhase != kPhaseExplicit) return playing;
  if (playing) return true;
  // Virtual dispatch reaches the kind's media start. The base queues a finish and answers true.
  playing = Play(true, option, param);
  if (!playing) return false;
  deadline = 0;
  playStart = engine->Now();
  // Counts above 0x7FFF wrap negative in int16_t, and EndPlay reads them back unsigned. For
  // example, 0x8000 is stored as -32768 and counted as 32768 passes.
  loopsLeft = static_cast<int16_t>(loopCount >= 0xFFFE ? kLoopsForever : loopCount);
  // Level 2 or above, compared unsigned so negative levels count, also blocks the other items.
  // EndPlay and Halt release both claims under the same tests.
  if (exclusiveLevel != 0) {
    engine->Sounds().ClaimExclusive(*this, true);
    if (static_cast<uint16_t>(exclusiveLevel) > 1) engine->BlockOthers(*this, true);
  }
  bk::Dispatch(this, event::kPlayStarted, 0, 0);
  // The self-message with code 0 and the item's own id runs its message timers and any
  // kTimingMessage match.
  ReceiveMessage(kMessagePlayStarted, id);
  return playing;
}

void Item::EndPlay(bool passFinished) {
  if (passFinished) {
    // Each finished pass first shifts the item by relocStep.
    if (relocStep.x != 0 || relocStep.y != 0) MoveBy(relocStep.x, relocStep.y);
    if (loopsLeft != 0) {
      // Counted as an unsigned 16-bit number, so 0xFFFF plays 65 535 passes.
      auto left = static_cast<uint16_t>(loopsLeft);
      loopsLeft = static_cast<int16_t>(left - 1);
      // With 3 loops left the count becomes 2 and the next pass is scheduled
      // loopDelayMin..loopDelayMax after playStart, the time Play began. With 1 left the play
      // ends. A loopCount of 0 or 1 gives a single pass.
      if (left != 1) {
        Schedule(loopDelayMin, loopDelayMax, playStart);
        return;
      }
    }
    EndPlay(false);
    return;
  }
  // The play state is cleared before the claims are released and events sent, so kPlayEnded
  // handlers see a stopped item.
  playing = false;
  loopsLeft = 0;
  playStart = 0;
  if (exclusiveLevel != 0) {
    engine->Sounds().ClaimExclusive(*this, false);
    if (static_cast<uint16_t>(exclusiveLevel) > 1) engine->BlockOthers(*this, false);
  }
  // A repeating item gets its next deadline before kPlayEnded and self-message 0xFFFF go out.
  if (timingMode == kTimingRepeating) ScheduleTimed();
  bk::Dispatch(this, event::kPlayEnded, 0, 0);
  ReceiveMessage(kMessagePlayEnded, id);
}

void Item::LoadMedia() {
  bk::Dispatch(this, event::kMediaLoaded, 0, 0);
}

void Item::SeekFrame(int32_t) {
}

void Item::SeekTime(int32_t) {
}

void Item::SetVisible(bool on) {
  visible = on;
}

void Item::SetShown(bool on) {
  shown = on;
}

void Item::EnterPhase(int16_t phase) {
  // On the item's own load phase it is enabled and activated. For 0x7FFF only Activate runs, which
  // enables it, and nothing is dispatched. Any other phase dispatches its event.
  if (loadPhase == phase) {
    if (phase == kPhaseExplicit) {
      Activate();
      return;
    }
    SetEnabled(true);
    Activate();
  }
  switch (phase) {
    case 2:
      bk::Dispatch(this, event::kPhase2, 0, 0);
      // Repeating items are scheduled on phases 1 and 2; the other timing modes on their one
      // phase.
      if (timingMode == kTimingRepeating || timingMode == kTimingPhase2) ScheduleTimed();
      break;
    case 0:
      bk::Dispatch(this, event::kPhase0, 0, 0);
      if (timingMode == kTimingPhase0) ScheduleTimed();
      break;
    case 1:
      bk::Dispatch(this, event::kPhase1, 0, 0);
      if (timingMode == kTimingPhase1 || timingMode == kTimingRepeating) ScheduleTimed();
      break;
    case kPhasePageLoaded:
      bk::Dispatch(this, event::kPageLoaded, 0, 0);
      break;
    case -1:
      bk::Dispatch(this, event::kPhaseMinus1, 0, 0);
      if (timingMode == kTimingPhaseMinus1) ScheduleTimed();
      break;
    default:
      break;
  }
}

void Item::StopNow() {
  if (!playing) return;
  // Zeroing loopsLeft makes the EndPlay(true) below end the whole play instead of scheduling
  // another pass.
  loopsLeft = 0;
  SeekFrame(0xFFFF);
  EndPlay(true);
}

void Item::ReceiveMessage(uint16_t code, uint16_t sender) {
  engine->Schedule().MessageTimers(*this, code, sender);
  // Schedule(0, 0, now) makes the deadline now, or 1 when now is 0, so Update plays the item at
  // its next tick.
  if (timingMode == kTimingMessage && timingParam1 == code && timingParam2 == sender) {
    Schedule(0, 0, engine->Now());
  }
  bk::Dispatch(this, event::kMessage, code, sender);
}

void Item::Activate() {
  // Runs once per load; Deactivate clears `loaded` again.
  if (loaded) return;
  loaded = true;
  // EnterPhase skips SetEnabled for explicit-phase items, so they are enabled here.
  if (loadPhase == kPhaseExplicit && !enabled) SetEnabled(true);
  if (timingMode == kTimingActivated) ScheduleTimed();
  bk::Dispatch(this, event::kActivated, 0, 0);
  // For example, "DoorComment" moves onto "DoorTube"'s current position when both share homeRect.
  // A name no longer than the suffix is skipped.
  if (name.size() > kCommentSuffix.size() && name.ends_with(kCommentSuffix)) {
    std::string tubeName = name.substr(0, name.size() - kCommentSuffix.size());
    tubeName += kTubeSuffix;
    Item* tube = engine->Registry().FindItemByName(tubeName);
    if (tube && tube != this && tube->homeRect == homeRect) {
      MoveBy(tube->rect.left - rect.left, tube->rect.top - rect.top);
    }
  }
}

void Item::Deactivate() {
  engine->Pointer().EndHover(*this);
  // Ends hover only. A pending deadline stays, but Update ignores unloaded items unless they are
  // of the explicit phase.
  loaded = false;
}

void Item::MoveBy(int32_t dx, int32_t dy) {
  // A zero move logs nothing and moves no followers.
  if (dx == 0 && dy == 0) return;
  // Deltas come from scripts and may be any 32-bit numbers: the sums wrap.
  rect.left = WrapAdd(rect.left, dx);
  rect.right = WrapAdd(rect.right, dx);
  rect.top = WrapAdd(rect.top, dy);
  rect.bottom = WrapAdd(rect.bottom, dy);
  offset.x = WrapAdd(offset.x, dx);
  offset.y = WrapAdd(offset.y, dy);
  // Past kMoveLogLimit entries nothing more is logged, but followers still move.
  if (moveLog.size() < kMoveLogLimit) moveLog.push_back({engine->Registry().NextSerial(), dx, dy});
  engine->MoveFollowers(*this, dx, dy);
}

void Item::MoveTo(int32_t x, int32_t y) {
  // Expressed as a delta, so the log and the followers see one ordinary move.
  MoveBy(x - rect.left, y - rect.top);
}

Rect Item::Bounds() const {
  return rect;
}

int32_t Item::CurrentFrame() const {
  return 0;
}

int32_t Item::CurrentTime() const {
  return 0;
}

bool Item::IsPlaying() const {
  return playing;
}

std::vector<Item*> Item::Members() const {
  return {};
}

void Item::ReleaseMedia() {
}

void Item::OnEvent(uint16_t) {
}

void Item::Halt() {
  // What Play took is given back here, without the events EndPlay would send.
  if (playing && exclusiveLevel != 0) {
    engine->Sounds().ClaimExclusive(*this, false);
    if (static_cast<uint16_t>(exclusiveLevel) > 1) engine->BlockOthers(*this, false);
  }
  playing = false;
  loopsLeft = 0;
  playStart = 0;
  deadline = 0;
  // Drops any pass end queued by the Play(true) path.
  engine->Ends().Forget(*this);
  SeekFrame(1);
}

void Item::AddMember(uint64_t) {
}

void Item::RemoveMember(const Item&) {
}

void Item::ClearMembers() {
}

void Item::SyncMovie(uint32_t) {
}

bool Item::MovieOnScreen(bool) const {
  return false;
}

void Item::SetMovieTrack(int32_t, bool) {
}

bool Item::FadeRunning() const {
  return false;
}

void Item::StepPalette(uint32_t) {
}

std::unique_ptr<Page> Item::TakeSubPage() {
  return nullptr;
}

std::unique_ptr<Item> Item::Clone() const {
  return std::make_unique<Item>(*engine, page, rect, type);
}

bool Item::DrawsOutsideView() const {
  return false;
}

std::vector<Item*> Item::DrawOrderMembers() const {
  return {};
}

bool Item::IsGroup() const {
  return false;
}

bool Item::Haltable() const {
  return false;
}

void Item::SilenceForMovie() {
}

bool Item::PlaysMovie() const {
  return false;
}

void Item::SetProperty(uint16_t key, std::span<const uint8_t> data, bool atLoad) {
  // When a kind consumes a key, base handling is skipped, so kinds may take over base keys.
  if (ReadProperty(key, data, atLoad)) return;
  namespace property = varrok::property;
  port::ByteReader r(data);
  switch (key) {
    case kScriptEntryKey:
    case kNotifyEntryKey:
      if (data.size() >= kScriptEntryMinSize) scripts.push_back(ParseScriptEntry(key, data));
      break;
    case property::kTiming:
      // The payload is ten big-endian 16-bit fields. A shorter entry leaves every timing field
      // unchanged. Delays and params widen unsigned; relocStep and the exclusive fields are
      // signed.
      if (data.size() >= kTimingPropertySize) {
        loopCount = r.U16BE();
        loopDelayMin = r.U16BE();
        loopDelayMax = r.U16BE();
        timingMode = r.U16BE();
        timingParam1 = r.U16BE();
        timingParam2 = r.U16BE();
        relocStep.x = r.S16BE();
        relocStep.y = r.S16BE();
        exclusiveLevel = r.S16BE();
        exclusivePriority = r.S16BE();
      }
      break;
    case property::kLoadPhase:
      if (data.size() >= 2) loadPhase = r.S16BE();
      break;
    case property::kScriptText: {
      std::string text = r.CString();
      // Runs at once, at load too, with this item as the script's item.
      engine->Script().RunText(this, text);
      break;
    }
    case property::kDisable:
    case property::kEnable:
      // Sets the flag directly, without the hover, modal and scheduling work of SetEnabled.
      enabled = key == property::kEnable;
      break;
    case property::kHide:
    case property::kShow:
      // At load the flags are stored directly; later changes go through the virtual setters so
      // kinds react.
      if (atLoad) {
        visible = key == property::kShow;
      } else {
        SetVisible(key == property::kShow);
      }
      break;
    case property::kDeactivate:
    case property::kActivate:
      if (atLoad) {
        active = key == property::kActivate;
      } else {
        SetActive(key == property::kActivate);
      }
      break;
    case property::kUnshow:
    case property::kShown:
      if (atLoad) {
        shown = key == property::kShown;
      } else {
        SetShown(key == property::kShown);
      }
      break;
    case property::kSoundOverrides:
      soundOverrides = true;
      break;
    case property::kPixelHit:
      if (data.size() >= 2) pixelHit = r.S16BE() != 0;
      break;
    case property::kLoadScript:
      if (data.size() >= 4) {
        int32_t codeOffset = r.S32BE();
        // At load the offset is kept in loadScripts. Later it runs at once against the page's
        // code, and only when that code is non-empty and the offset is not negative.
        if (atLoad) {
          loadScripts.push_back(codeOffset);
        } else if (page && !page->code.code.empty() && codeOffset >= 0) {
          engine->Script().RunModule(page->code, this, static_cast<size_t>(codeOffset));
        }
      }
      break;
    default:
      break;
  }
}

bool Item::IsEnabled() const {
  return enabled && active && blockCount == 0 && engine->Modal().Allows(handle);
}

void Item::Schedule(uint32_t a, uint32_t b, uint32_t base) {
  // For example a 500, b 200, base 10000: Range(200, 500) is drawn and the deadline falls in
  // 10200..10500. Equal bounds skip the draw.
  uint32_t lo = std::min(a, b);
  uint32_t hi = std::max(a, b);
  uint32_t r = lo == hi ? lo : engine->Random().Range(lo, hi);
  deadline = base + r;
  // Update treats 0 as "no deadline", so a sum that wraps to 0 becomes 1.
  if (deadline == 0) deadline = 1;
}

void Item::ScheduleTimed() {
  // The timing params serve as the delay range here; ReceiveMessage instead compares them with
  // code and sender.
  Schedule(timingParam1, timingParam2, engine->Now());
}

}  // namespace bk

/*
 * Carries out the script built-ins that act on the engine and its items. GeneralCommand covers
 * view, world, locals, groups, timers, keys and flags; ItemCommand covers commands on one target
 * item; NotifyCommand turns commands into host notifications queued on the channel. Move,
 * SetTiming, Hover and SetAnchor hold the longer cases. Items are found with
 * Registry().ItemFromValue; when no item is found, most commands do nothing and queries give 0. A
 * command returns Produced when it wrote the result, Done when it acted without a value, and
 * NotHandled for a number it does not know.
 */
#include <algorithm>

#include "base/text.h"
#include "book/engine.h"
#include "book/engine_script_host.h"
#include "book/item.h"
#include "formats/page_resources.h"
#include "script/builtin_ids.h"

namespace bk {
namespace {

// Events during which a script's own move is a displacement that can be undone.
constexpr uint16_t kDisplaceEvents[] = {event::kActivated, event::kDisplace, event::kRedisplace};

// Stores the value and reports Produced, so the caller knows the result now holds something.
HookResult Produce(Value& result, Value v) {
  result = std::move(v);
  return HookResult::Produced;
}

HookResult Int(Value& result, int32_t v) {
  return Produce(result, Value::FromInt(v));
}

// Half-open intervals, so ranges that only touch do not overlap: [0,10) and [10,20) give 10 < 10,
// which is false.
bool Overlap(int64_t aLow, int64_t aHigh, int64_t bLow, int64_t bHigh) {
  return aLow < bHigh && bLow < aHigh;
}

// Clamps before the unsigned cast, so -5 becomes 0 rather than a value near 4 billion.
uint32_t NotBelowZero(int32_t v) {
  return static_cast<uint32_t>(std::max(0, v));
}

}  // namespace

HookResult EngineScriptHost::GeneralCommand(int32_t number, Item* self,
                                            std::span<const Value> values, Value& result) {
  const Args args(values);
  switch (number) {
    case builtin::kMousePos:
      return Produce(result, Value::FromPoint(engine_.Pointer().MouseWorld()));
    // A negative start time is clamped to 0 before the seek; playback then starts from there.
    case builtin::kPlayFrom:
      if (Item* item = engine_.Registry().ItemFromValue(args[0])) {
        item->SeekTime(std::max(0, ToInt(args[1])));
        item->Play(false, true, 0);
      }
      return HookResult::Done;
    case builtin::kMove:
      return Move(self, values);
    // first is the index of the rectangle argument. For (item, rect), first is 1 and the size 2 is
    // not above 2, so the flag is true; for (item, rect, x) it is false. With no item found, self
    // is the target and the rectangle starts at a0.
    case builtin::kDragBounds: {
      Item* item = engine_.Registry().ItemFromValue(args[0]);
      const size_t first = item ? 1 : 0;
      if (!item) item = self;
      // An argument after the rectangle makes the bounds ignore the item's size; the rectangle
      // is always the last argument's.
      if (item)
        engine_.Pointer().SetDragBounds(*item, {ToRect(args.back()), args.size() <= first + 1});
      return HookResult::Done;
    }
    case builtin::kHover:
      return Hover(self, values);
    case builtin::kNotifyText:
      engine_.Channel().QueueNotify(
          {notify::kText, {}, bk::ValueToText(args[0], engine_.Script())});
      return HookResult::Done;
    case builtin::kBounds: {
      // With no arguments, self is measured; an argument naming no item gives an empty rectangle.
      const Item* item = args.empty() ? self : engine_.Registry().ItemFromValue(args[0]);
      return Produce(result, Value::FromRect(item ? item->Bounds() : Rect{}));
    }
    case builtin::kSetView:
      // The view moves first, so the capture check runs against the new view.
      engine_.SetView(ToPoint(args[0]));
      engine_.Pointer().CheckCaptured();
      return HookResult::Done;
    // Both tests require the rectangles to overlap vertically; only the horizontal axis is
    // wrapped. Example: wrap span 1000, a spans 1005..1015 and b spans 5..15. The direct test
    // fails, but a's left edge reduced modulo 1000 is 5, so the spans 5..15 and 5..15 overlap and
    // the result is 1. Widths are taken in 64 bits so large coordinates cannot overflow.
    case builtin::kOverlaps: {
      const Rect a = ToRect(args[0]);
      const Rect b = ToRect(args[1]);
      const bool vertical = Overlap(a.top, a.bottom, b.top, b.bottom);
      if (vertical && Overlap(a.left, a.right, b.left, b.right)) return Int(result, 1);
      if (const int64_t width = engine_.ViewAndWorld().WrapSpan(); vertical && width > 0) {
        const int64_t aLeft = PosMod(a.left, width);
        const int64_t bLeft = PosMod(b.left, width);
        if (Overlap(aLeft, aLeft + (int64_t{a.right} - a.left), bLeft,
                    bLeft + (int64_t{b.right} - b.left))) {
          return Int(result, 1);
        }
      }
      return Int(result, 0);
    }
    case builtin::kViewPos:
      return Produce(result, Value::FromPoint(engine_.ViewAndWorld().View()));
    // The rectangle is the view point plus the screen size, with 32-bit wrapping sums like the
    // interpreter's.
    case builtin::kViewRect: {
      const Point view = engine_.ViewAndWorld().View();
      return Produce(result, Value::FromRect({view.x, view.y, WrapAdd(view.x, kScreenWidth),
                                              WrapAdd(view.y, kScreenHeight)}));
    }
    // Only the second of the three values stored at page load is exposed.
    case builtin::kLoadParam:
      return Int(result, engine_.loadParams_[1]);
    case builtin::kWorldRect:
      return Produce(result, Value::FromRect(engine_.ViewAndWorld().World()));
    case builtin::kWrapping:
      return Int(result, engine_.ViewAndWorld().Wraps() ? 1 : 0);
    case builtin::kSetWorld:
      engine_.ViewAndWorld().SetWorld(ToRect(args[0]), IsTrue(args[1]));
      return HookResult::Done;
    // Three or more arguments mean (item, name, value); fewer mean (name, value) on self. Names
    // are lower-cased, so GetLocal finds them regardless of case. An unknown item stores nothing.
    case builtin::kSetLocal: {
      const bool named = args.size() >= 3;
      Item* item = named ? engine_.Registry().ItemFromValue(args[0]) : self;
      if (item) {
        Value& local =
            item->locals[port::AsciiLower(bk::ValueToText(args[named ? 1 : 0], engine_.Script()))];
        local = args[named ? 2 : 1];
      }
      return HookResult::Done;
    }
    // Two or more arguments mean (item, name); one means a name on self. A missing item or local
    // yields 0.
    case builtin::kGetLocal: {
      const bool named = args.size() >= 2;
      const Item* item = named ? engine_.Registry().ItemFromValue(args[0]) : self;
      if (item) {
        auto it = item->locals.find(
            port::AsciiLower(bk::ValueToText(args[named ? 1 : 0], engine_.Script())));
        if (it != item->locals.end()) return Produce(result, it->second);
      }
      return Int(result, 0);
    }
    // The message is stamped with the current time and carries a1 as its code to the item's
    // handle.
    case builtin::kPost:
      if (Item* item = engine_.Registry().ItemFromValue(args[0])) {
        engine_.Schedule().Post(
            {engine_.Now(), item->handle, static_cast<uint16_t>(ToInt(args[1])), 0, true});
      }
      return HookResult::Done;
    case builtin::kScrollBy: {
      const Point delta = ToPoint(args[0]);
      // Script coordinates are any 32-bit numbers; sums wrap as the interpreter's do.
      const Point view = engine_.ViewAndWorld().View();
      engine_.SetView({WrapAdd(view.x, delta.x), WrapAdd(view.y, delta.y)});
      engine_.Pointer().CheckCaptured();
      return HookResult::Done;
    }
    // Two or more arguments mean (item, group name); one means self and a group name. Only add may
    // create the group, so removing from a group that does not exist does nothing.
    case builtin::kGroupAdd:
    case builtin::kGroupRemove: {
      const bool named = args.size() >= 2;
      Item* item = named ? engine_.Registry().ItemFromValue(args[0]) : self;
      // Without an item there is nothing to add, so no group is created for it either.
      if (!item) return HookResult::Done;
      Item* group = engine_.GroupByName(bk::ValueToText(args[named ? 1 : 0], engine_.Script()),
                                        number == builtin::kGroupAdd);
      if (group) {
        if (number == builtin::kGroupAdd) {
          group->AddMember(item->handle);
        } else {
          group->RemoveMember(*item);
        }
      }
      return HookResult::Done;
    }
    // Clearing never creates a group.
    case builtin::kGroupClear:
      if (Item* group = engine_.GroupByName(bk::ValueToText(args[0], engine_.Script()), false))
        group->ClearMembers();
      return HookResult::Done;
    case builtin::kSetTiming:
      return SetTiming(values);
    // Layout: a0 item, a1 event, a2 count, a3 delays as a point (min, max), a4 mode, a5 message as
    // a point (sender, code). The minimum delay clamps negatives to 0, and the maximum takes the
    // larger of the two given values.
    case builtin::kAddTimer:
      if (Item* item = engine_.Registry().ItemFromValue(args[0])) {
        const Point delays = ToPoint(args[3]);
        const Point message = ToPoint(args[5]);
        TimerRecord timer;
        timer.handle = item->handle;
        timer.event = static_cast<int16_t>(ToInt(args[1]));
        timer.count = static_cast<uint16_t>(ToInt(args[2]));
        timer.delayMin = NotBelowZero(delays.x);
        timer.delayMax = static_cast<uint32_t>(std::max(delays.x, delays.y));
        timer.mode = static_cast<uint16_t>(ToInt(args[4]));
        timer.messageSender = message.x;
        timer.messageCode = static_cast<int16_t>(message.y);
        engine_.Schedule().AddTimer(timer);
      }
      return HookResult::Done;
    // Only an item running code can bind a key. A string binds its first byte with the character
    // bit set; an empty string binds the bit alone. A number packs the key in its low 16 bits and
    // the modifiers in bits 16 to 23: 0x20041 gives code 0x41 and modifiers 2.
    case builtin::kAddKey:
      if (self) {
        KeyBinding binding;
        const Value& key = args[0];
        if (key.type == ValueType::String) {
          binding.code =
              kKeyCharacterBit | (key.text.empty() ? 0 : static_cast<uint8_t>(key.text[0]));
        } else {
          const auto code = static_cast<uint32_t>(ToInt(key));
          binding.code = static_cast<int32_t>(code & 0xFFFF);
          binding.modifiers = static_cast<int32_t>(code >> 16 & 0xFF);
        }
        binding.handle = self->handle;
        binding.event = static_cast<int16_t>(ToInt(args[1]));
        engine_.Schedule().AddKey(binding);
      }
      return HookResult::Done;
    case builtin::kSetPixelHit:
      // The last argument decides; with no arguments pixel hit testing is turned off.
      if (self) self->pixelHit = !args.empty() && IsTrue(args.back());
      return HookResult::Done;
    case builtin::kWaitCursor:
      // With no argument the busy flag is set.
      engine_.Flags().SetBusy(args.empty() || IsTrue(args[0]));
      return HookResult::Done;
    case builtin::kEnableCommand:
      // The command is disabled when a1 is false, so a true a1 enables it.
      engine_.Flags().SetCommandDisabled(ToInt(args[0]), IsFalse(args[1]));
      return HookResult::Done;
    case builtin::kMovieTrackOn:
    case builtin::kMovieTrackOff: {
      Item* item = engine_.Registry().ItemFromValue(args[0]);
      if (item) item->SetMovieTrack(ToInt(args[1]), number == builtin::kMovieTrackOn);
      return HookResult::Done;
    }
    case builtin::kSetPageFade:
      engine_.Flags().SetPageFade(IsTrue(args[0]));
      return HookResult::Done;
    // Shifts the whole rectangle so its left edge lands in the wrapped range, keeping its width.
    // Example: span 1000 with left 2300 and right 2350 gives a shift of -2000, so the rectangle
    // becomes 300..350. Without wrapping the rectangle is returned unchanged.
    case builtin::kWrapRect: {
      Rect r = ToRect(args[0]);
      if (const int64_t width = engine_.ViewAndWorld().WrapSpan(); width > 0) {
        const auto shift = static_cast<int32_t>(PosMod(r.left, width) - r.left);
        r.left += shift;
        r.right += shift;
      }
      return Produce(result, Value::FromRect(r));
    }
    default:
      return HookResult::NotHandled;
  }
}

// Two or more arguments move the item named by a0 by a1, always as a plain move. One argument
// moves self, and how depends on the event being dispatched.
HookResult EngineScriptHost::Move(Item* self, std::span<const Value> values) {
  const Args args(values);
  if (args.size() >= 2) {
    const Point delta = ToPoint(args[1]);
    if (Item* item = engine_.Registry().ItemFromValue(args[0])) item->MoveBy(delta.x, delta.y);
    return HookResult::Done;
  }
  if (!self) return HookResult::Done;
  const Point delta = ToPoint(args[0]);
  // The last record is the innermost dispatch; the displacement rules apply only when it belongs
  // to self.
  const std::vector<EventRecord>& events = engine_.Events().Records();
  if (!events.empty() && events.back().item == self) {
    const uint16_t current = events.back().event;
    if (std::find(std::begin(kDisplaceEvents), std::end(kDisplaceEvents), current) !=
        std::end(kDisplaceEvents)) {
      // Run again, the same displacement moves the item only by what changed.
      const Point from = self->dragOffsetValid ? self->dragOffset : Point{};
      self->MoveBy(WrapSub(delta.x, from.x), WrapSub(delta.y, from.y));
      self->dragOffset = delta;
      self->dragOffsetValid = true;
      return HookResult::Done;
    }
    // Undo reverses the stored offset, if there is one, and forgets it, so the next displacement
    // starts from zero.
    if (current == event::kUndoDisplace) {
      if (self->dragOffsetValid) {
        self->MoveBy(WrapNeg(self->dragOffset.x), WrapNeg(self->dragOffset.y));
      }
      self->dragOffset = {};
      self->dragOffsetValid = false;
      return HookResult::Done;
    }
  }
  self->MoveBy(delta.x, delta.y);
  return HookResult::Done;
}

// a0 names the item. A single argument turns timing off by zeroing the loop count and mode. Each
// further argument sets one more field in order, leaving later ones unchanged: (item, 3) sets only
// the loop count.
HookResult EngineScriptHost::SetTiming(std::span<const Value> values) {
  const Args args(values);
  Item* item = engine_.Registry().ItemFromValue(args[0]);
  if (!item) return HookResult::Done;
  const size_t n = args.size();
  if (n == 1) {
    item->loopCount = 0;
    item->timingMode = 0;
  }
  if (n > 1) item->loopCount = static_cast<uint16_t>(ToInt(args[1]));
  if (n > 2) {
    const Point delays = ToPoint(args[2]);
    item->loopDelayMin = NotBelowZero(delays.x);
    item->loopDelayMax = NotBelowZero(delays.y);
  }
  if (n > 3) item->timingMode = static_cast<uint16_t>(ToInt(args[3]));
  if (n > 4) {
    const Point params = ToPoint(args[4]);
    item->timingParam1 = NotBelowZero(params.x);
    item->timingParam2 = NotBelowZero(params.y);
  }
  if (n > 5) item->relocStep = ToPoint(args[5]);
  if (n > 6) item->exclusiveLevel = static_cast<int16_t>(ToInt(args[6]));
  if (n > 7) item->exclusivePriority = static_cast<int16_t>(ToInt(args[7]));
  // Mode 0 clears any deadline. The repeating and activated modes are scheduled at once, but only
  // for a loaded item that is not playing.
  if (item->timingMode == 0) {
    item->deadline = 0;
  } else if ((item->timingMode == kTimingRepeating || item->timingMode == kTimingActivated) &&
             item->loaded && !item->playing) {
    item->ScheduleTimed();
  }
  return HookResult::Done;
}

// Accepts three forms: (item, opaque, on), (opaque, on) on self, or (on) on self. Turning hover on
// asks the pointer to recheck hover; turning it off ends this item's hover.
HookResult EngineScriptHost::Hover(Item* self, std::span<const Value> values) {
  const Args args(values);
  Item* item = args.size() >= 3 ? engine_.Registry().ItemFromValue(args[0]) : self;
  if (!item) return HookResult::Done;
  bool on = false;
  if (args.size() >= 3) {
    item->hoverOpaque = IsTrue(args[1]);
    on = IsTrue(args[2]);
  } else if (args.size() == 2) {
    item->hoverOpaque = IsTrue(args[0]);
    on = IsTrue(args[1]);
  } else {
    on = IsTrue(args[0]);
  }
  item->hoverEnabled = on;
  if (on) {
    engine_.Pointer().RequestHover();
  } else {
    engine_.Pointer().EndHover(*item);
  }
  return HookResult::Done;
}

// A negative number anchors the item to the view, zero clears the anchor, and any other value is
// looked up as an item. An unknown item clears the anchor as well.
void EngineScriptHost::SetAnchor(Item& target, const Value& value) {
  uint64_t anchor = 0;
  const Item* leader = nullptr;
  if (IsNumeric(value) && ToNumber(value) < 0) {
    anchor = kAnchorView;
  } else if (!(IsNumeric(value) && ToNumber(value) == 0)) {
    leader = engine_.Registry().ItemFromValue(value);
    anchor = leader ? leader->handle : 0;
  }
  const bool changed = anchor != target.anchor;
  target.anchor = anchor;
  // Catching up happens only when the anchor changed to a real leader, not for the view or when
  // clearing.
  if (!changed || !leader) return;
  // Catch up with the leader's moves made since this item was created.
  int64_t dx = 0;
  int64_t dy = 0;
  // Sums the leader's logged moves made after the target's serial. Example: leader moves (+5,0) at
  // serial 7 and (+3,+2) at serial 12, and the target has serial 10, so the target moves (+3,+2).
  // The sums use 64 bits before the cast.
  for (const MoveLogEntry& move : leader->moveLog) {
    if (move.serial > target.serial) {
      dx += move.dx;
      dy += move.dy;
    }
  }
  if (dx != 0 || dy != 0) target.MoveBy(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
}

// The first switch handles commands with their own argument rules. The second sets the arity that
// decides, through targetFor, whether a0 names the target.
HookResult EngineScriptHost::ItemCommand(int32_t number, Item* self, std::span<const Value> values,
                                         Value& result) {
  const Args args(values);
  // With fewer arguments than the command's arity the target is self and the values start at
  // a0; otherwise the target is named by a0 and the values follow it.
  auto targetFor = [&](size_t arity) -> std::pair<Item*, size_t> {
    if (args.size() < arity) return {self, 0};
    return {engine_.Registry().ItemFromValue(args[0]), 1};
  };
  switch (number) {
    // Clones self with a0 as the new id and a1 as the new name.
    case item_cmd::kClone:
      if (self)
        engine_.CloneItem(*self, static_cast<uint16_t>(ToInt(args[0])),
                          bk::ValueToText(args[1], engine_.Script()));
      return HookResult::Done;
    case item_cmd::kZero13:
    case item_cmd::kZero18:
      return Int(result, 0);
    case item_cmd::kInert25:
    case item_cmd::kInert31:
      return HookResult::Done;
    case item_cmd::kFollow:
    // Exactly two arguments mean (target, value); otherwise self is the target and a0 the value.
    // Arrange with a number brings the item to the front using that number; with an item, it
    // places the target relative to that item.
    case item_cmd::kArrange: {
      Item* target = args.size() == 2 ? engine_.Registry().ItemFromValue(args[0]) : self;
      const Value& value = args.size() == 2 ? args[1] : args[0];
      if (!target) return HookResult::Done;
      if (number == item_cmd::kFollow) {
        SetAnchor(*target, value);
      } else if (value.type == ValueType::Integer || value.type == ValueType::Number) {
        engine_.Layers().BringToFront(*target, ToInt(value));
      } else if (Item* other = engine_.Registry().ItemFromValue(value)) {
        engine_.Layers().PlaceRelative(*target, *other);
      }
      return HookResult::Done;
    }
    default:
      break;
  }

  // Commands that take a value have arity 2. SetVisible(0) has one argument, below 2, so self is
  // hidden. SetVisible(item, 0) hides the item. Destroy() acts on self, and Destroy(item) acts on
  // item.
  size_t arity = 1;
  switch (number) {
    case item_cmd::kStartDrag:
    case item_cmd::kSetEnabled:
    case item_cmd::kSetEnabledAlias:
    case item_cmd::kSetVisible:
    case item_cmd::kSetVisibleAlias:
    case item_cmd::kHits:
    case item_cmd::kMoveTo:
    case item_cmd::kSeekTime:
    case item_cmd::kSeekFrame:
      arity = 2;
      break;
    case item_cmd::kDestroy:
    case item_cmd::kEndDrag:
    case item_cmd::kCurFrame:
    case item_cmd::kFollowing:
    case item_cmd::kCurTime:
    case item_cmd::kBehind:
    case item_cmd::kSoundOverrides:
    case item_cmd::kIsEnabled:
    case item_cmd::kIsPlaying:
    case item_cmd::kIsShown:
    case item_cmd::kIsLoaded:
    case item_cmd::kIsCaptured:
    case item_cmd::kActivate:
    case item_cmd::kPlay:
    case item_cmd::kStop:
    case item_cmd::kDeactivate:
      break;
    default:
      return HookResult::NotHandled;
  }
  const auto [target, at] = targetFor(arity);
  // Enable and visible commands given no value mean true.
  const bool hasValue = at < args.size();
  const Value& value = args[at];
  // The range test depends on the numeric order of the item_cmd constants from kHits to
  // kIsCaptured. Every command that answers a value gives 0 when the target is missing; the others
  // just do nothing.
  const bool query = number == item_cmd::kCurFrame || number == item_cmd::kFollowing ||
                     number == item_cmd::kCurTime || number == item_cmd::kBehind ||
                     (number >= item_cmd::kHits && number <= item_cmd::kIsCaptured);
  if (!target) return query ? Int(result, 0) : HookResult::Done;
  switch (number) {
    case item_cmd::kDestroy:
      target->Destroy();
      break;
    case item_cmd::kStartDrag:
      engine_.Pointer().StartDrag(*target, ToPoint(value));
      break;
    case item_cmd::kEndDrag:
      engine_.Pointer().EndDrag(*target);
      break;
    case item_cmd::kSetEnabled:
    case item_cmd::kSetEnabledAlias:
      target->SetEnabled(!hasValue || IsTrue(value));
      break;
    case item_cmd::kSetVisible:
    case item_cmd::kSetVisibleAlias:
      target->SetVisible(!hasValue || IsTrue(value));
      break;
    case item_cmd::kCurFrame:
      return Int(result, target->CurrentFrame());
    case item_cmd::kFollowing: {
      // An item anchored to the view, or one whose leader is gone, reports 0.
      const Item* leader = target->anchor == kAnchorView
                               ? nullptr
                               : engine_.Registry().FindItemByHandle(target->anchor);
      return leader ? Produce(result, Value::FromItem(leader->handle)) : Int(result, 0);
    }
    case item_cmd::kCurTime:
      return Int(result, target->CurrentTime());
    case item_cmd::kBehind: {
      const Item* behind = engine_.Layers().Behind(*target);
      return behind ? Produce(result, Value::FromItem(behind->handle)) : Int(result, 0);
    }
    case item_cmd::kHits:
      return Int(result,
                 target->HitTest(engine_.ViewAndWorld().WrapNear(*target, ToPoint(value))) ? 1 : 0);
    case item_cmd::kSoundOverrides:
      return Int(result, target->soundOverrides ? 1 : 0);
    case item_cmd::kIsEnabled:
      return Int(result, target->IsEnabled() ? 1 : 0);
    case item_cmd::kIsPlaying:
      return Int(result, target->IsPlaying() ? 1 : 0);
    case item_cmd::kIsShown:
      // Both the visible and shown flags must be set.
      return Int(result, target->visible && target->shown ? 1 : 0);
    case item_cmd::kIsLoaded:
      return Int(result, target->loaded ? 1 : 0);
    case item_cmd::kIsCaptured:
      return Int(result, target == engine_.Pointer().Captured() ? 1 : 0);
    case item_cmd::kActivate:
      target->Activate();
      break;
    case item_cmd::kMoveTo: {
      const Point to = ToPoint(value);
      target->MoveTo(to.x, to.y);
      // A jump clears the displacement offset, so a later displacement or undo measures from the
      // new place.
      target->dragOffset = {};
      target->dragOffsetValid = false;
      break;
    }
    case item_cmd::kPlay:
      target->Play(false, true, 0);
      break;
    case item_cmd::kSeekTime:
      // Negative seek positions are clamped to 0, here and for frames.
      target->SeekTime(std::max(0, ToInt(value)));
      break;
    case item_cmd::kSeekFrame:
      target->SeekFrame(std::max(0, ToInt(value)));
      break;
    case item_cmd::kStop:
      target->StopNow();
      break;
    case item_cmd::kDeactivate:
      target->Deactivate();
      break;
    default:
      break;
  }
  return HookResult::Done;
}

// Builds a host notification from the command. SetInput carries a0, defaulting to 1, and self's
// name. GoToPage with four or more arguments becomes a bookmark holding a1 to a3. Other numbers
// are mapped by NotifyKindOfCode; a plain page change takes its page from a0, and intro done
// always carries 1. Numbers with no mapping queue nothing.
void EngineScriptHost::NotifyCommand(int32_t number, Item* self, std::span<const Value> values) {
  const Args args(values);
  NotifyEvent n;
  if (number == notify_cmd::kSetInput) {
    n.kind = notify::kInput;
    n.values[0] = args.empty() ? 1 : ToInt(args[0]);
    n.text = self ? self->name : std::string();
  } else if (number == notify_cmd::kGoToPage && args.size() >= 4) {
    n.kind = notify::kBookmark;
    n.values = {0, ToInt(args[1]), ToInt(args[2]), ToInt(args[3])};
  } else if (std::optional<int32_t> kind = NotifyKindOfCode(number)) {
    n.kind = *kind;
    if (n.kind == notify::kGoToPage) n.values[0] = ToInt(args[0]);
    if (n.kind == notify::kIntroDone) n.values[0] = 1;
  } else {
    return;
  }
  engine_.Channel().QueueNotify(std::move(n));
}

}  // namespace bk

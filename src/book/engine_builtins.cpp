#include <algorithm>

#include "base/text.h"
#include "book/engine.h"
#include "book/engine_script_host.h"
#include "book/item.h"
#include "formats/page_resources.h"

namespace bk {
namespace {

// Events during which a script's own move is a displacement that can be undone (179).
constexpr uint16_t kDisplaceEvents[] = {event::kActivated, 178, 204};
constexpr uint16_t kUndoDisplaceEvent = 179;

HookResult Produce(Value& result, Value v) {
  result = std::move(v);
  return HookResult::Produced;
}

HookResult Int(Value& result, int32_t v) {
  return Produce(result, Value::FromInt(v));
}

bool Overlap(int64_t aLow, int64_t aHigh, int64_t bLow, int64_t bHigh) {
  return aLow < bHigh && bLow < aHigh;
}

uint32_t NotBelowZero(int32_t v) {
  return static_cast<uint32_t>(std::max(0, v));
}

}  // namespace

HookResult EngineScriptHost::GeneralCommand(int32_t number, Item* self,
                                            std::span<const Value> values, Value& result) {
  const Args args(values);
  switch (number) {
    case 12:
      return Produce(result, Value::FromPoint(engine_.MouseWorld()));
    case 19:
      if (Item* item = engine_.ItemFromValue(args[0])) {
        item->SeekTime(std::max(0, ToInt(args[1])));
        item->Play(false, true, 0);
      }
      return HookResult::Done;
    case 20:
      return Move(self, values);
    case 23: {
      Item* item = engine_.ItemFromValue(args[0]);
      const size_t first = item ? 1 : 0;
      if (!item) item = self;
      // An argument after the rectangle makes the bounds ignore the item's size; the rectangle
      // is always the last argument's.
      if (item) engine_.SetDragBounds(*item, {ToRect(args.back()), args.size() <= first + 1});
      return HookResult::Done;
    }
    case 25:
      return Hover(self, values);
    case 26:
      engine_.QueueNotify({7, {}, engine_.ValueToText(args[0])});
      return HookResult::Done;
    case 29: {
      const Item* item = args.empty() ? self : engine_.ItemFromValue(args[0]);
      return Produce(result, Value::FromRect(item ? item->Bounds() : Rect{}));
    }
    case 35:
      engine_.SetView(ToPoint(args[0]));
      engine_.CheckCaptured();
      return HookResult::Done;
    case 36: {
      const Rect a = ToRect(args[0]);
      const Rect b = ToRect(args[1]);
      const bool vertical = Overlap(a.top, a.bottom, b.top, b.bottom);
      if (vertical && Overlap(a.left, a.right, b.left, b.right)) return Int(result, 1);
      if (const int64_t width = engine_.WrapSpan(); vertical && width > 0) {
        const int64_t aLeft = PosMod(a.left, width);
        const int64_t bLeft = PosMod(b.left, width);
        if (Overlap(aLeft, aLeft + (int64_t{a.right} - a.left), bLeft,
                    bLeft + (int64_t{b.right} - b.left))) {
          return Int(result, 1);
        }
      }
      return Int(result, 0);
    }
    case 37:
      return Produce(result, Value::FromPoint(engine_.View()));
    case 38: {
      const Point view = engine_.View();
      return Produce(result, Value::FromRect({view.x, view.y, WrapAdd(view.x, kScreenWidth),
                                              WrapAdd(view.y, kScreenHeight)}));
    }
    case 39:
      return Int(result, engine_.loadParams_[1]);
    case 40:
      return Produce(result, Value::FromRect(engine_.World()));
    case 41:
      return Int(result, engine_.Wraps() ? 1 : 0);
    case 54:
      engine_.SetWorld(ToRect(args[0]), IsTrue(args[1]));
      return HookResult::Done;
    case 55: {
      const bool named = args.size() >= 3;
      Item* item = named ? engine_.ItemFromValue(args[0]) : self;
      if (item) {
        Value& local = item->locals[port::AsciiLower(engine_.ValueToText(args[named ? 1 : 0]))];
        local = args[named ? 2 : 1];
      }
      return HookResult::Done;
    }
    case 56: {
      const bool named = args.size() >= 2;
      const Item* item = named ? engine_.ItemFromValue(args[0]) : self;
      if (item) {
        auto it = item->locals.find(port::AsciiLower(engine_.ValueToText(args[named ? 1 : 0])));
        if (it != item->locals.end()) return Produce(result, it->second);
      }
      return Int(result, 0);
    }
    case 61:
      if (Item* item = engine_.ItemFromValue(args[0])) {
        engine_.PostMessage(
            {engine_.Now(), item->handle, static_cast<uint16_t>(ToInt(args[1])), 0, true});
      }
      return HookResult::Done;
    case 62: {
      const Point delta = ToPoint(args[0]);
      // Script coordinates are any 32-bit numbers; sums wrap as the interpreter's do.
      const Point view = engine_.View();
      engine_.SetView({WrapAdd(view.x, delta.x), WrapAdd(view.y, delta.y)});
      engine_.CheckCaptured();
      return HookResult::Done;
    }
    case 63:
    case 64: {
      const bool named = args.size() >= 2;
      Item* item = named ? engine_.ItemFromValue(args[0]) : self;
      // Without an item there is nothing to add, so no group is created for it either.
      if (!item) return HookResult::Done;
      Item* group = engine_.GroupByName(engine_.ValueToText(args[named ? 1 : 0]), number == 63);
      if (group) {
        if (number == 63) {
          group->AddMember(item->handle);
        } else {
          group->RemoveMember(*item);
        }
      }
      return HookResult::Done;
    }
    case 65:
      if (Item* group = engine_.GroupByName(engine_.ValueToText(args[0]), false))
        group->ClearMembers();
      return HookResult::Done;
    case 66:
      return SetTiming(values);
    case 67:
      if (Item* item = engine_.ItemFromValue(args[0])) {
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
        engine_.AddTimer(timer);
      }
      return HookResult::Done;
    case 80:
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
        engine_.AddKey(binding);
      }
      return HookResult::Done;
    case 81:
      if (self) self->pixelHit = !args.empty() && IsTrue(args.back());
      return HookResult::Done;
    case 89:
      engine_.busy_ = args.empty() || IsTrue(args[0]);
      return HookResult::Done;
    case 91:
      engine_.SetCommandDisabled(ToInt(args[0]), IsFalse(args[1]));
      return HookResult::Done;
    case 92:
    case 93: {
      Item* item = engine_.ItemFromValue(args[0]);
      if (item && item->type == varrok::kItemMovie)
        item->SetMovieTrack(ToInt(args[1]), number == 92);
      return HookResult::Done;
    }
    case 94:
      engine_.SetPageFade(IsTrue(args[0]));
      return HookResult::Done;
    case 95: {
      Rect r = ToRect(args[0]);
      if (const int64_t width = engine_.WrapSpan(); width > 0) {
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

HookResult EngineScriptHost::Move(Item* self, std::span<const Value> values) {
  const Args args(values);
  if (args.size() >= 2) {
    const Point delta = ToPoint(args[1]);
    if (Item* item = engine_.ItemFromValue(args[0])) item->MoveBy(delta.x, delta.y);
    return HookResult::Done;
  }
  if (!self) return HookResult::Done;
  const Point delta = ToPoint(args[0]);
  const std::vector<Engine::EventRecord>& events = engine_.EventStack();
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
    if (current == kUndoDisplaceEvent) {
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

HookResult EngineScriptHost::SetTiming(std::span<const Value> values) {
  const Args args(values);
  Item* item = engine_.ItemFromValue(args[0]);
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
  if (item->timingMode == 0) {
    item->deadline = 0;
  } else if ((item->timingMode == kTimingRepeating || item->timingMode == kTimingActivated) &&
             item->loaded && !item->playing) {
    item->ScheduleTimed();
  }
  return HookResult::Done;
}

HookResult EngineScriptHost::Hover(Item* self, std::span<const Value> values) {
  const Args args(values);
  Item* item = args.size() >= 3 ? engine_.ItemFromValue(args[0]) : self;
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
    engine_.RequestHover();
  } else {
    engine_.EndHover(*item);
  }
  return HookResult::Done;
}

void EngineScriptHost::SetAnchor(Item& target, const Value& value) {
  uint64_t anchor = 0;
  const Item* leader = nullptr;
  if (IsNumeric(value) && ToNumber(value) < 0) {
    anchor = kAnchorView;
  } else if (!(IsNumeric(value) && ToNumber(value) == 0)) {
    leader = engine_.ItemFromValue(value);
    anchor = leader ? leader->handle : 0;
  }
  const bool changed = anchor != target.anchor;
  target.anchor = anchor;
  if (!changed || !leader) return;
  // Catch up with the leader's moves made since this item was created.
  int64_t dx = 0;
  int64_t dy = 0;
  for (const MoveLogEntry& move : leader->moveLog) {
    if (move.serial > target.serial) {
      dx += move.dx;
      dy += move.dy;
    }
  }
  if (dx != 0 || dy != 0) target.MoveBy(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
}

HookResult EngineScriptHost::ItemCommand(int32_t number, Item* self, std::span<const Value> values,
                                         Value& result) {
  const Args args(values);
  // With fewer arguments than the command's arity the target is self and the values start at
  // a0; otherwise the target is named by a0 and the values follow it.
  auto targetFor = [&](size_t arity) -> std::pair<Item*, size_t> {
    if (args.size() < arity) return {self, 0};
    return {engine_.ItemFromValue(args[0]), 1};
  };
  switch (number) {
    case 1:
      if (self)
        engine_.CloneItem(*self, static_cast<uint16_t>(ToInt(args[0])),
                          engine_.ValueToText(args[1]));
      return HookResult::Done;
    case 13:
    case 18:
      return Int(result, 0);
    case 25:
    case 31:
      return HookResult::Done;
    case 29:
    case 30: {
      Item* target = args.size() == 2 ? engine_.ItemFromValue(args[0]) : self;
      const Value& value = args.size() == 2 ? args[1] : args[0];
      if (!target) return HookResult::Done;
      if (number == 29) {
        SetAnchor(*target, value);
      } else if (value.type == ValueType::Integer || value.type == ValueType::Number) {
        engine_.BringToFront(*target, ToInt(value));
      } else if (Item* other = engine_.ItemFromValue(value)) {
        engine_.PlaceRelative(*target, *other);
      }
      return HookResult::Done;
    }
    default:
      break;
  }

  size_t arity = 1;
  switch (number) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 15:
    case 24:
    case 27:
    case 28:
      arity = 2;
      break;
    case 2:
    case 4:
    case 9:
    case 10:
    case 11:
    case 14:
    case 16:
    case 17:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 26:
    case 32:
    case 33:
      break;
    default:
      return HookResult::NotHandled;
  }
  const auto [target, at] = targetFor(arity);
  const bool hasValue = at < args.size();
  const Value& value = args[at];
  const bool query =
      number == 9 || number == 10 || number == 11 || number == 14 || (number >= 15 && number <= 22);
  if (!target) return query ? Int(result, 0) : HookResult::Done;
  switch (number) {
    case 2:
      target->Destroy();
      break;
    case 3:
      engine_.StartDrag(*target, ToPoint(value));
      break;
    case 4:
      engine_.EndDrag(*target);
      break;
    case 5:
    case 6:
      target->SetEnabled(!hasValue || IsTrue(value));
      break;
    case 7:
    case 8:
      target->SetVisible(!hasValue || IsTrue(value));
      break;
    case 9:
      return Int(result, target->CurrentFrame());
    case 10: {
      const Item* leader =
          target->anchor == kAnchorView ? nullptr : engine_.FindItemByHandle(target->anchor);
      return leader ? Produce(result, Value::FromItem(leader->handle)) : Int(result, 0);
    }
    case 11:
      return Int(result, target->CurrentTime());
    case 14: {
      const Item* behind = engine_.Behind(*target);
      return behind ? Produce(result, Value::FromItem(behind->handle)) : Int(result, 0);
    }
    case 15:
      return Int(result, target->HitTest(engine_.WrapNear(*target, ToPoint(value))) ? 1 : 0);
    case 16:
      return Int(result, target->soundOverrides ? 1 : 0);
    case 17:
      return Int(result, target->IsEnabled() ? 1 : 0);
    case 19:
      return Int(result, target->IsPlaying() ? 1 : 0);
    case 20:
      return Int(result, target->visible && target->shown ? 1 : 0);
    case 21:
      return Int(result, target->loaded ? 1 : 0);
    case 22:
      return Int(result, target == engine_.Captured() ? 1 : 0);
    case 23:
      target->Activate();
      break;
    case 24: {
      const Point to = ToPoint(value);
      target->MoveTo(to.x, to.y);
      target->dragOffset = {};
      target->dragOffsetValid = false;
      break;
    }
    case 26:
      target->Play(false, true, 0);
      break;
    case 27:
      target->SeekTime(std::max(0, ToInt(value)));
      break;
    case 28:
      target->SeekFrame(std::max(0, ToInt(value)));
      break;
    case 32:
      target->StopNow();
      break;
    case 33:
      target->Deactivate();
      break;
    default:
      break;
  }
  return HookResult::Done;
}

void EngineScriptHost::NotifyCommand(int32_t number, Item* self, std::span<const Value> values) {
  const Args args(values);
  NotifyEvent n;
  if (number == 7) {
    n.kind = notify::kInput;
    n.values[0] = args.empty() ? 1 : ToInt(args[0]);
    n.text = self ? self->name : std::string();
  } else if (number == 3 && args.size() >= 4) {
    n.kind = notify::kBookmark;
    n.values = {0, ToInt(args[1]), ToInt(args[2]), ToInt(args[3])};
  } else if (std::optional<int32_t> kind = NotifyKindOfCode(number)) {
    n.kind = *kind;
    if (n.kind == notify::kGoToPage) n.values[0] = ToInt(args[0]);
    if (n.kind == notify::kIntroDone) n.values[0] = 1;
  } else {
    return;
  }
  engine_.QueueNotify(std::move(n));
}

}  // namespace bk

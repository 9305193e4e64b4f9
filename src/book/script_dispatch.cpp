/*
 * Runs an item's script entries for an event. Dispatch pushes the event on the engine's event
 * stack and picks the entries whose event, message filter and conditions match. It hands each one
 * to Execute or queues its notification. Execute resolves targets with BuildTargets, narrows them
 * with ChooseTargets using the entry's cursor, and applies the opcode to each through Apply. Block
 * entries run their sub-entries through RunBlock, where jump results pick the next index. Nesting
 * depth and a shared step budget bound runaway scripts.
 */
#include "book/script_dispatch.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "base/print.h"
#include "base/text.h"
#include "book/engine.h"
#include "book/item.h"
#include "script/compile.h"
#include "script/interpreter.h"

namespace bk {
namespace {

constexpr uint16_t kMessageEvent = event::kMessage;

// Message entries filter on code and sender. A sender of 0 accepts any sender, kSenderOwner also
// accepts the item's own id, and any other value must equal the sender exactly. For example,
// messageSender 5 with code 3 matches only code 3 from sender 5.
bool MessageMatches(const ScriptEntry& entry, const Item& item, uint16_t code, uint16_t sender) {
  if (code != entry.messageCode) return false;
  if (entry.messageSender == 0) return true;
  if (entry.messageSender == kSenderOwner) return sender == kSenderOwner || sender == item.id;
  return sender == entry.messageSender;
}

// The bookmark-or-text opcode sends either values (with the first slot forced to 0) or text,
// chosen by selectMode. Other codes map through NotifyKindOfCode, and page and intro notifications
// carry selectMode as their first value. An unknown code queues nothing.
void QueueNotification(Engine& engine, const ScriptEntry& entry) {
  NotifyEvent n;
  if (entry.opcode == kNotifyBookmarkOrText) {
    if (entry.selectMode == kNotifyModeValues) {
      n.kind = notify::kBookmark;
      n.values = {0, entry.notifyValues[1], entry.notifyValues[2], entry.notifyValues[3]};
    } else {
      n.kind = notify::kText;
      n.text = entry.notifyText;
    }
  } else if (std::optional<int32_t> kind = NotifyKindOfCode(entry.opcode)) {
    n.kind = *kind;
    if (n.kind == notify::kGoToPage || n.kind == notify::kIntroDone) n.values[0] = entry.selectMode;
  } else {
    return;
  }
  engine.Channel().QueueNotify(std::move(n));
}

// Tells the modal state whether this is a disable. A disable also ends the hover of every live
// item and whitelists a haltable owner.
void SwitchModal(Engine& engine, Item& owner, uint16_t opcode) {
  engine.Modal().Switch(opcode == kOpcodeDisable);
  if (opcode != kOpcodeDisable) return;
  for (Item* item : engine.Registry().Items()) {
    if (!item->dead) engine.Pointer().EndHover(*item);
  }
  if (owner.Haltable()) engine.Modal().Whitelist(owner.handle);
}

// The targets of one entry. Nearly every entry names one item, so the first few live inside the
// list, on the stack of Execute, which runs hundreds of times a tick on a busy page.
class TargetList {
 public:
  // The fifth item copies the four inline ones into more_, and from then on Items reads only
  // more_.
  void Add(Item* item) {
    if (size_ < kInline) {
      inline_[size_] = item;
    } else {
      if (size_ == kInline) more_.assign(inline_.begin(), inline_.end());
      more_.push_back(item);
    }
    ++size_;
  }
  size_t Size() const { return size_; }
  std::span<Item*> Items() {
    return size_ <= kInline ? std::span(inline_.data(), size_) : std::span(more_);
  }
  // Keeps only the target at `at`.
  void KeepOnly(size_t at) {
    // The pointer is copied out first, because Clear empties more_, where it may live.
    Item* kept = Items()[at];
    Clear();
    Add(kept);
  }
  void Clear() {
    size_ = 0;
    more_.clear();
  }

 private:
  static constexpr size_t kInline = 4;
  std::array<Item*, kInline> inline_;  // only the first size_ are set
  std::vector<Item*> more_;
  size_t size_ = 0;
};

// Collects targets from names, then from ids. In the globals name mode, a name that is a variable
// resolves through its value, and a list value gives one target per element. "self", matched
// case-insensitively, means the owner, and other names resolve as text. Resolution may add null,
// which Execute skips. An entry that names nothing targets its owner.
void BuildTargets(Item& owner, const ScriptEntry& entry, TargetList& targets) {
  Engine& engine = *owner.engine;
  if (!entry.targetNames.empty() &&
      (entry.nameMode == kNamesMayBeGlobals || entry.nameMode == kPlainNames)) {
    for (const std::string& name : entry.targetNames) {
      if (entry.nameMode == kNamesMayBeGlobals && engine.Variables().VariableExists(name)) {
        Value v = engine.Variables().Variable(name);
        if (v.IsList()) {
          for (const Value& element : v.list->elements)
            targets.Add(engine.Registry().ItemFromValue(element));
        } else {
          targets.Add(engine.Registry().ItemFromValue(v));
        }
      } else if (port::EqualsNoCase(name, "self")) {
        targets.Add(&owner);
      } else {
        targets.Add(engine.Registry().ItemFromValue(Value::FromText(name)));
      }
    }
  }
  for (uint16_t id : entry.targetIds) {
    if (id == kTargetOwner) {
      targets.Add(&owner);
    } else if (id != kTargetEveryItem) {
      targets.Add(engine.Registry().FindItemById(id));
    } else if (entry.opcode == kOpcodeDisable || entry.opcode == kOpcodeEnable) {
      SwitchModal(engine, owner, entry.opcode);
    } else {
      for (Item* item : engine.Registry().Items()) {
        if (!item->dead) targets.Add(item);
      }
    }
  }
  if (entry.targetNames.empty() && entry.targetIds.empty()) targets.Add(&owner);
}

// Narrows the targets to the ones the entry's selection picks this time.
void ChooseTargets(Engine& engine, ScriptEntry& entry, TargetList& targets) {
  size_t count = targets.Size();
  auto only = [&targets](size_t at) { targets.KeepOnly(at); };
  // Random keeps one target at a uniform index. Sequence, hold and cycle keep the target at the
  // cursor and advance the cursor. All-once keeps every target and marks the entry used up. Any
  // other mode keeps them all.
  switch (entry.selectMode) {
    case kSelectRandom:
      if (count == 0) return;
      only(static_cast<size_t>(engine.Random().Between(0, static_cast<int32_t>(count) - 1)));
      return;
    case kSelectSequence:
    case kSelectSequenceHold:
    case kSelectCycle: {
      if (count == 0) return;
      size_t at = entry.cursor;
      if (at >= count) {
        // The list is shorter than when the cursor moved (names resolved anew).
        if (entry.selectMode == kSelectSequence) {
          entry.cursor = kCursorUsedUp;
          targets.Clear();
          return;
        }
        // Hold falls back to the last target, cycle to the first.
        at = entry.selectMode == kSelectSequenceHold ? count - 1 : 0;
      }
      // With three targets, sequence picks 0, 1, 2 and is then used up; hold picks 0, 1, 2, 2 and
      // so on; cycle picks 0, 1, 2, 0 and so on.
      size_t next = at + 1;
      if (next < count) {
        entry.cursor = static_cast<uint16_t>(next);
      } else if (entry.selectMode == kSelectSequence) {
        entry.cursor = kCursorUsedUp;
      } else {
        entry.cursor =
            entry.selectMode == kSelectSequenceHold ? static_cast<uint16_t>(count - 1) : 0;
      }
      only(at);
      return;
    }
    case kSelectAllOnce:
      entry.cursor = kCursorUsedUp;
      return;
    default:
      return;
  }
}

// The item and, for a group, its members and theirs, depth first, each once, at most
// kMaxGroupReach items.
std::vector<Item*> GroupReach(Item& target) {
  std::vector<Item*> out;
  std::set<const Item*> seen;
  std::vector<Item*> pending{&target};
  while (!pending.empty() && out.size() < kMaxGroupReach) {
    Item* item = pending.back();
    pending.pop_back();
    // The seen set stops member cycles and repeats; null members are dropped.
    if (!item || !seen.insert(item).second) continue;
    out.push_back(item);
    if (!item->IsGroup()) continue;
    std::vector<Item*> members = item->Members();
    // Members are pushed in reverse so they pop, and are visited, in their listed order.
    for (auto it = members.rbegin(); it != members.rend(); ++it)
      pending.push_back(*it);
  }
  return out;
}

void Apply(Item& owner, Item& target, ScriptEntry& entry) {
  Engine& engine = *owner.engine;
  const uint16_t opcode = entry.opcode;
  // Opcodes in the dispatch range send the event numbered opcode minus kFirstDispatchOpcode, with
  // the owner's id as the second datum. It goes to the target and to every item a group reaches,
  // and nothing more is sent once the owner is dead.
  if (opcode >= kFirstDispatchOpcode && opcode <= kLastDispatchOpcode) {
    const auto event = static_cast<uint16_t>(opcode - kFirstDispatchOpcode);
    // A plain item reaches only itself: no walk through groups to set up.
    if (!target.IsGroup()) {
      if (!owner.dead) bk::Dispatch(&target, event, 0, owner.id);
      return;
    }
    for (Item* item : GroupReach(target)) {
      if (owner.dead) return;
      bk::Dispatch(item, event, 0, owner.id);
    }
    return;
  }
  switch (opcode) {
    case kOpcodeNothing:
    case kOpcodeNothing17:
    case kOpcodeNothing18:
    case kOpcodeNothing26:
    case kOpcodeNothing27:
    case kOpcodeNothing28:
    case kOpcodeStop:
      break;
    case kOpcodeShow:
    case kOpcodeShowAlias:
      target.SetVisible(true);
      break;
    case kOpcodePlay:
      target.Play(false, true, 0);
      break;
    case kOpcodeHide:
      target.SetVisible(false);
      break;
    case kOpcodeDestroy:
      target.Destroy();
      break;
    case kOpcodeRewind:
      target.SeekFrame(1);
      break;
    case kOpcodeStopPlay:
      target.StopNow();
      break;
    case kOpcodeDisable:
      // Every haltable item the target reaches is halted before the target itself is disabled.
      for (Item* item : GroupReach(target)) {
        if (item->Haltable()) item->Halt();
      }
      target.SetEnabled(false);
      break;
    case kOpcodeEnable:
      target.SetEnabled(true);
      break;
    case kOpcodeUnshow:
    case kOpcodeReshow:
      target.SetShown(opcode == kOpcodeReshow);
      break;
    case kOpcodeDeactivateFlag:
    case kOpcodeActivateFlag:
      target.SetActive(opcode == kOpcodeActivateFlag);
      break;
    case kOpcodeSeekToEnd:
      target.SeekFrame(0xFFFF);
      break;
    case kOpcodeActivate:
    case kOpcodeActivateAlias:
      target.Activate();
      break;
    case kOpcodeDeactivate:
      target.Deactivate();
      break;
    case kOpcodeNextFrame:
      target.SeekFrame(target.CurrentFrame() + 1);
      break;
    case kOpcodePreviousFrame:
      // Frames start at 1, so stepping back never goes below it.
      target.SeekFrame(std::max(1, target.CurrentFrame() - 1));
      break;
    case kOpcodeStartDrag:
      engine.Pointer().StartDrag(target, engine.Pointer().MouseWorld());
      break;
    case kOpcodeEndDrag:
      engine.Pointer().EndDrag(target);
      break;
    case kOpcodeRunCode:
      engine.RunPageCode(&owner, entry.codeOffset);
      break;
    case kOpcodeSetProperty: {
      // Passes a copy of the stored bytes, leaving entry.propertyData as parsed.
      std::vector<uint8_t> data = entry.propertyData;
      owner.SetProperty(entry.propertyKey, data, false);
      break;
    }
    default:
      // Unknown opcodes are logged and otherwise ignored.
      engine.Channel().Log(port::Format("%s: script opcode 0x%04x not implemented",
                                        owner.name.c_str(), static_cast<unsigned>(opcode)));
      break;
  }
}

void RunBlock(Item& owner, ScriptEntry& block) {
  Engine& engine = *owner.engine;
  // Jumps can go back, so a block can loop; the step budget ends one that never stops.
  ScriptActivity activity(engine.Script());
  size_t u = 0;
  while (u < block.subEntries.size()) {
    // Each sub-entry costs one step. When the budget is spent the block ends, logging when
    // TakeReport allows, with the current event number (0 when the stack is empty) and the entry
    // index.
    if (!activity.Charge(1)) {
      if (activity.TakeReport()) {
        const uint16_t eventNumber =
            engine.Events().Records().empty() ? 0 : engine.Events().Records().back().event;
        engine.Channel().Log(
            port::Format("%s: script run stopped, step budget exhausted in the block of "
                         "event %u at entry %zu",
                         owner.name.c_str(), unsigned{eventNumber}, u));
      }
      return;
    }
    ScriptEntry& sub = block.subEntries[u];
    // A stop carries no code offset; it only ends the block.
    if (sub.opcode == kOpcodeStop) return;
    int32_t r = Execute(owner, sub);
    if (sub.opcode == kOpcodeCodeJump) {
      // A code jump goes to jumpIndex when the code returns 0 and falls through otherwise; for
      // example, r 0 with jumpIndex 2 goes back to sub-entry 2.
      u = r == 0 ? sub.jumpIndex : u + 1;
    } else if (sub.opcode == kOpcodeComputedJump) {
      // A negative result lies past every index and ends the block.
      u = static_cast<uint32_t>(r);
    } else {
      ++u;
    }
  }
}

// A condition is compiled once and run from its kept module. The local reference keeps the
// module alive while it runs, whatever the run does to the entry.
bool ConditionHolds(Engine& engine, Item* item, ScriptEntry& entry, size_t c) {
  // compiledConditions grows to match conditions, and empty slots are compiled on first use.
  if (entry.compiledConditions.size() < entry.conditions.size())
    entry.compiledConditions.resize(entry.conditions.size());
  std::shared_ptr<const CompiledCondition> compiled = entry.compiledConditions[c];
  // Recompiles when the slot is empty, when the text has changed, or when the module belongs to
  // another script engine.
  if (!compiled || compiled->text != entry.conditions[c] ||
      compiled->module.engine != &engine.Script()) {
    auto fresh = std::make_shared<CompiledCondition>();
    fresh->text = entry.conditions[c];
    fresh->module.engine = &engine.Script();
    fresh->start = Compile(fresh->module, fresh->text);
    entry.compiledConditions[c] = fresh;
    compiled = std::move(fresh);
  }
  return IsTrue(Run(compiled->module, item, compiled->start));
}

}  // namespace

void Dispatch(Item* item, uint16_t eventNumber, uint16_t data1, uint16_t data2) {
  if (!item || item->dead) return;
  Engine& engine = *item->engine;
  if (engine.Events().Records().size() >= kMaxDispatchDepth) {
    // Entries that send each other events for ever would otherwise exhaust the stack.
    engine.Channel().Log(port::Format("%s: event %u dropped, events nested too deep",
                                      item->name.c_str(), static_cast<unsigned>(eventNumber)));
    return;
  }
  // The scope keeps this event on the stack for the rest of the call, so nested dispatches see a
  // greater depth.
  EventStack::Scope scope(engine.Events(), item, eventNumber);
  // The event and everything it starts share one step budget.
  ScriptActivity activity(engine.Script());
  item->OnEvent(eventNumber);
  // Entries may be appended while one runs: a deque keeps the running one in place, but its
  // iterators go stale, so after running code the walk finds its place again by index.
  std::deque<ScriptEntry>& scripts = item->scripts;
  size_t at = 0;
  // The walk also stops once the shared budget is spent.
  for (auto it = scripts.begin(); it != scripts.end() && !activity.Spent(); ++it, ++at) {
    ScriptEntry& entry = *it;
    if (entry.event != eventNumber) continue;
    if (eventNumber == kMessageEvent && !MessageMatches(entry, *item, data1, data2)) continue;
    bool holds = true;
    // Conditions are anded, and evaluation stops at the first false one.
    for (size_t c = 0; c < entry.conditions.size() && holds; ++c)
      holds = ConditionHolds(engine, item, entry, c);
    if (holds) {
      if (entry.entryKind == kNotifyEntryKey) {
        QueueNotification(engine, entry);
      } else {
        Execute(*item, entry);
      }
    }
    // When the index has reached the size of the list, the walk ends.
    if (at >= scripts.size()) break;
    it = scripts.begin() + static_cast<std::ptrdiff_t>(at);
  }
}

int32_t Execute(Item& owner, ScriptEntry& entry) {
  // A sequence that ran out, or an all-once entry that has run, does nothing more and returns 0.
  if (entry.cursor == kCursorUsedUp) return 0;
  if (entry.opcode == kOpcodeBlock) {
    RunBlock(owner, entry);
    return 0;
  }
  Engine& engine = *owner.engine;
  TargetList chosen;
  BuildTargets(owner, entry, chosen);
  ChooseTargets(engine, entry, chosen);
  for (Item* target : chosen.Items()) {
    // Null or dead targets are skipped, but the owner is kept even when dead.
    if (target != &owner && (!target || target->dead)) continue;
    if (entry.opcode == kOpcodeCodeJump || entry.opcode == kOpcodeComputedJump) {
      // A jump runs its code once, at the first target kept, and returns the result converted by
      // ToInt; with no target kept it returns 0.
      return ToInt(engine.RunPageCode(&owner, entry.codeOffset));
    }
    Apply(owner, *target, entry);
  }
  return 0;
}

}  // namespace bk

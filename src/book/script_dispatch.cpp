#include "book/script_dispatch.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/print.h"
#include "base/text.h"
#include "book/engine.h"
#include "book/item.h"
#include "script/compile.h"
#include "script/interpreter.h"

namespace bk {
namespace {

constexpr uint16_t kMessageEvent = event::kMessage;

bool MessageMatches(const ScriptEntry& entry, const Item& item, uint16_t code, uint16_t sender) {
  if (code != entry.messageCode) return false;
  if (entry.messageSender == 0) return true;
  if (entry.messageSender == kSenderOwner) return sender == kSenderOwner || sender == item.id;
  return sender == entry.messageSender;
}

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
  engine.QueueNotify(std::move(n));
}

void SwitchModal(Engine& engine, Item& owner, uint16_t opcode) {
  engine.Modal().Switch(opcode == kOpcodeDisable);
  if (opcode != kOpcodeDisable) return;
  for (Item* item : engine.Registry().Items()) {
    if (!item->dead) engine.Pointer().EndHover(*item);
  }
  if (owner.Haltable()) engine.Modal().Whitelist(owner.handle);
}

std::vector<Item*> BuildTargets(Item& owner, const ScriptEntry& entry) {
  Engine& engine = *owner.engine;
  std::vector<Item*> targets;
  if (!entry.targetNames.empty() &&
      (entry.nameMode == kNamesMayBeGlobals || entry.nameMode == kPlainNames)) {
    for (const std::string& name : entry.targetNames) {
      if (entry.nameMode == kNamesMayBeGlobals && engine.Variables().VariableExists(name)) {
        Value v = engine.Variables().Variable(name);
        if (v.IsList()) {
          for (const Value& element : v.list->elements)
            targets.push_back(engine.Registry().ItemFromValue(element));
        } else {
          targets.push_back(engine.Registry().ItemFromValue(v));
        }
      } else if (port::EqualsNoCase(name, "self")) {
        targets.push_back(&owner);
      } else {
        targets.push_back(engine.Registry().ItemFromValue(Value::FromText(name)));
      }
    }
  }
  for (uint16_t id : entry.targetIds) {
    if (id == kTargetOwner) {
      targets.push_back(&owner);
    } else if (id != kTargetEveryItem) {
      targets.push_back(engine.Registry().FindItemById(id));
    } else if (entry.opcode == kOpcodeDisable || entry.opcode == kOpcodeEnable) {
      SwitchModal(engine, owner, entry.opcode);
    } else {
      for (Item* item : engine.Registry().Items()) {
        if (!item->dead) targets.push_back(item);
      }
    }
  }
  if (entry.targetNames.empty() && entry.targetIds.empty()) targets.push_back(&owner);
  return targets;
}

std::vector<Item*> ChooseTargets(Engine& engine, ScriptEntry& entry,
                                 const std::vector<Item*>& targets) {
  size_t count = targets.size();
  switch (entry.selectMode) {
    case kSelectRandom:
      if (count == 0) return {};
      return {targets[static_cast<size_t>(
          engine.Random().Between(0, static_cast<int32_t>(count) - 1))]};
    case kSelectSequence:
    case kSelectSequenceHold:
    case kSelectCycle: {
      if (count == 0) return {};
      size_t at = entry.cursor;
      if (at >= count) {
        // The list is shorter than when the cursor moved (names resolved anew).
        if (entry.selectMode == kSelectSequence) {
          entry.cursor = kCursorUsedUp;
          return {};
        }
        at = entry.selectMode == kSelectSequenceHold ? count - 1 : 0;
      }
      size_t next = at + 1;
      if (next < count) {
        entry.cursor = static_cast<uint16_t>(next);
      } else if (entry.selectMode == kSelectSequence) {
        entry.cursor = kCursorUsedUp;
      } else {
        entry.cursor =
            entry.selectMode == kSelectSequenceHold ? static_cast<uint16_t>(count - 1) : 0;
      }
      return {targets[at]};
    }
    case kSelectAllOnce:
      entry.cursor = kCursorUsedUp;
      return targets;
    default:
      return targets;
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
    if (!item || !seen.insert(item).second) continue;
    out.push_back(item);
    if (!item->IsGroup()) continue;
    std::vector<Item*> members = item->Members();
    for (auto it = members.rbegin(); it != members.rend(); ++it)
      pending.push_back(*it);
  }
  return out;
}

void Apply(Item& owner, Item& target, ScriptEntry& entry) {
  Engine& engine = *owner.engine;
  const uint16_t opcode = entry.opcode;
  if (opcode >= kFirstDispatchOpcode && opcode <= kLastDispatchOpcode) {
    for (Item* item : GroupReach(target)) {
      if (owner.dead) return;
      bk::Dispatch(item, static_cast<uint16_t>(opcode - kFirstDispatchOpcode), 0, owner.id);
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
      std::vector<uint8_t> data = entry.propertyData;
      owner.SetProperty(entry.propertyKey, data, false);
      break;
    }
    default:
      engine.Log(port::Format("%s: script opcode 0x%04x not implemented", owner.name.c_str(),
                              static_cast<unsigned>(opcode)));
      break;
  }
}

void RunBlock(Item& owner, ScriptEntry& block) {
  Engine& engine = *owner.engine;
  // Jumps can go back, so a block can loop; the step budget ends one that never stops.
  ScriptActivity activity(engine.Script());
  size_t u = 0;
  while (u < block.subEntries.size()) {
    if (!activity.Charge(1)) {
      if (activity.TakeReport()) {
        const uint16_t eventNumber =
            engine.Events().Records().empty() ? 0 : engine.Events().Records().back().event;
        engine.Log(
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
  if (entry.compiledConditions.size() < entry.conditions.size())
    entry.compiledConditions.resize(entry.conditions.size());
  std::shared_ptr<const CompiledCondition> compiled = entry.compiledConditions[c];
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
    engine.Log(port::Format("%s: event %u dropped, events nested too deep", item->name.c_str(),
                            static_cast<unsigned>(eventNumber)));
    return;
  }
  EventStack::Scope scope(engine.Events(), item, eventNumber);
  // The event and everything it starts share one step budget.
  ScriptActivity activity(engine.Script());
  item->OnEvent(eventNumber);
  // By index, reading the list again each time: entries may be appended while one runs, and a
  // deque keeps the running one in place.
  for (size_t i = 0; i < item->scripts.size() && !activity.Spent(); ++i) {
    ScriptEntry& entry = item->scripts[i];
    if (entry.event != eventNumber) continue;
    if (eventNumber == kMessageEvent && !MessageMatches(entry, *item, data1, data2)) continue;
    bool holds = true;
    for (size_t c = 0; c < entry.conditions.size() && holds; ++c)
      holds = ConditionHolds(engine, item, entry, c);
    if (!holds) continue;
    if (entry.entryKind == kNotifyEntryKey) {
      QueueNotification(engine, entry);
    } else {
      Execute(*item, entry);
    }
  }
}

int32_t Execute(Item& owner, ScriptEntry& entry) {
  if (entry.cursor == kCursorUsedUp) return 0;
  if (entry.opcode == kOpcodeBlock) {
    RunBlock(owner, entry);
    return 0;
  }
  Engine& engine = *owner.engine;
  std::vector<Item*> chosen = ChooseTargets(engine, entry, BuildTargets(owner, entry));
  for (Item* target : chosen) {
    if (target != &owner && (!target || target->dead)) continue;
    if (entry.opcode == kOpcodeCodeJump || entry.opcode == kOpcodeComputedJump) {
      return ToInt(engine.RunPageCode(&owner, entry.codeOffset));
    }
    Apply(owner, *target, entry);
  }
  return 0;
}

}  // namespace bk

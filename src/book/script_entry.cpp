#include "book/script_entry.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/bytes.h"
#include "base/print.h"
#include "base/text.h"
#include "book/engine.h"
#include "book/item.h"
#include "formats/page_resources.h"
#include "script/compile.h"
#include "script/interpreter.h"

namespace bk {
namespace {

constexpr uint16_t kMessageEvent = event::kMessage;
constexpr uint16_t kFirstDispatchOpcode = 256;
constexpr uint16_t kLastDispatchOpcode = 511;
constexpr uint16_t kOpcodeDisable = 8;
constexpr uint16_t kOpcodeEnable = 9;
constexpr uint16_t kNotifyBookmarkOrText = 6;
constexpr uint16_t kNotifyModeValues = 1;
constexpr uint16_t kNotifyModeText = 3;
// The condition flag, and the flag whose 4 bytes after the entry are not used.
constexpr uint8_t kFlagCondition = 1;
constexpr uint8_t kFlagSkip4 = 2;

void ParseBody(uint16_t key, ScriptEntry& entry, port::ByteReader& r, int depth);

// A block's sub-entry: its length L (counted after the two length bytes), opcode and
// selectMode, then the body; it ends L + 2 bytes after its start.
ScriptEntry ParseSubEntry(port::ByteReader& r, int depth) {
  ScriptEntry entry;
  entry.event = 0xFFFF;
  entry.flagsByte = 0xFF;
  uint16_t length = r.U16BE();
  port::ByteReader sub(r.BytesUpTo(length));
  if (sub.Has(2)) entry.opcode = sub.U16BE();
  if (sub.Has(2)) entry.selectMode = sub.U16BE();
  ParseBody(kScriptEntryKey, entry, sub, depth);
  return entry;
}

void ParseTargets(ScriptEntry& entry, port::ByteReader& r) {
  if (!r.Has(2)) return;
  uint16_t count = r.U16BE();
  if (count == 0xFFFE || count == kPlainNames || count == kNamesMayBeGlobals) {
    entry.nameMode = count;
    if (!r.Has(2)) return;
    uint16_t names = r.U16BE();
    size_t areaStart = r.Position();
    for (uint16_t i = 0; i < names && !r.AtEnd(); ++i) {
      entry.targetNames.push_back(r.CString());
    }
    if ((r.Position() - areaStart) % 2 != 0 && r.Has(1)) r.Skip(1);
    return;
  }
  for (uint16_t i = 0; i < count && r.Has(4); ++i) {
    r.U16BE();  // not used
    entry.targetIds.push_back(r.U16BE());
  }
}

void ParseBody(uint16_t key, ScriptEntry& entry, port::ByteReader& r, int depth) {
  if (key == kScriptEntryKey) {
    if (entry.opcode == kOpcodeBlock) {
      if (depth < kMaxBlockDepth) {
        for (uint16_t i = 0; i < entry.selectMode && r.Has(2); ++i) {
          entry.subEntries.push_back(ParseSubEntry(r, depth + 1));
          if (r.Remaining() % 2 != 0) r.Skip(1);
        }
      }
    } else {
      ParseTargets(entry, r);
      if (entry.opcode == kOpcodeCodeJump) {
        if (r.Remaining() > 5) {
          entry.codeOffset = r.U32BE();
          entry.jumpIndex = r.U16BE();
        }
      } else if (entry.opcode == kOpcodeRunCode || entry.opcode == kOpcodeComputedJump) {
        if (r.Remaining() > 3) entry.codeOffset = r.U32BE();
      } else if (entry.opcode == kOpcodeSetProperty && r.Has(4)) {
        entry.propertyKey = r.U16BE();
        uint16_t length = r.U16BE();
        std::span<const uint8_t> data = r.BytesUpTo(length);
        entry.propertyData.assign(data.begin(), data.end());
      }
    }
  }
  if (key == kNotifyEntryKey && entry.opcode == kNotifyBookmarkOrText) {
    if (entry.selectMode == kNotifyModeValues && r.Has(8)) {
      for (uint16_t& v : entry.notifyValues)
        v = r.U16BE();
    } else if (entry.selectMode == kNotifyModeText) {
      entry.notifyText = r.CString();
    }
  }
  if (entry.event == kMessageEvent && r.Has(4)) {
    entry.messageSender = r.U16BE();
    entry.messageCode = r.U16BE();
  }
  if (entry.flagsByte == kFlagCondition && !r.AtEnd()) {
    std::string text = r.CString();
    if (text.empty() && !r.AtEnd()) text = r.CString();
    entry.conditions.push_back(std::move(text));
  } else if (entry.flagsByte == kFlagSkip4) {
    r.BytesUpTo(4);
  }
}

bool MessageMatches(const ScriptEntry& entry, const Item& item, uint16_t code, uint16_t sender) {
  if (code != entry.messageCode) return false;
  if (entry.messageSender == 0) return true;
  if (entry.messageSender == kSenderOwner) return sender == kSenderOwner || sender == item.id;
  return sender == entry.messageSender;
}

void QueueNotification(Engine& engine, const ScriptEntry& entry) {
  NotifyEvent n;
  switch (entry.opcode) {
    case 2:
      n.kind = notify::kGoToControl;
      break;
    case 3:
      n.kind = notify::kGoToPage;
      n.values[0] = entry.selectMode;
      break;
    case 4:
      n.kind = notify::kQuitRequest;
      break;
    case 5:
      n.kind = notify::kIntroDone;
      n.values[0] = entry.selectMode;
      break;
    case kNotifyBookmarkOrText:
      if (entry.selectMode == kNotifyModeValues) {
        n.kind = notify::kBookmark;
        n.values = {0, entry.notifyValues[1], entry.notifyValues[2], entry.notifyValues[3]};
      } else {
        n.kind = notify::kText;
        n.text = entry.notifyText;
      }
      break;
    case 13:
      n.kind = notify::kEndGame;
      break;
    default:
      return;
  }
  engine.QueueNotify(std::move(n));
}

// Keeps the dispatch on the engine's event stack for as long as it runs, also when a handler
// throws.
class EventScope {
 public:
  EventScope(Engine& engine, Item* item, uint16_t eventNumber) : engine_(engine) {
    engine_.PushEvent(item, eventNumber);
  }
  ~EventScope() { engine_.PopEvent(); }
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;

 private:
  Engine& engine_;
};

void SwitchModal(Engine& engine, Item& owner, uint16_t opcode) {
  engine.SetModal(opcode == kOpcodeDisable);
  if (opcode != kOpcodeDisable) return;
  for (Item* item : engine.Items()) {
    if (!item->dead) engine.EndHover(*item);
  }
  if (owner.type == varrok::kItemAnim && owner.playing) engine.WhitelistModal(owner.handle);
}

std::vector<Item*> BuildTargets(Item& owner, const ScriptEntry& entry) {
  Engine& engine = *owner.engine;
  std::vector<Item*> targets;
  if (!entry.targetNames.empty() &&
      (entry.nameMode == kNamesMayBeGlobals || entry.nameMode == kPlainNames)) {
    for (const std::string& name : entry.targetNames) {
      if (entry.nameMode == kNamesMayBeGlobals && engine.VariableExists(name)) {
        Value v = engine.Variable(name);
        if (v.IsList()) {
          for (const Value& element : v.list->elements)
            targets.push_back(engine.ItemFromValue(element));
        } else {
          targets.push_back(engine.ItemFromValue(v));
        }
      } else if (port::EqualsNoCase(name, "self")) {
        targets.push_back(&owner);
      } else {
        targets.push_back(engine.ItemFromValue(Value::FromText(name)));
      }
    }
  }
  for (uint16_t id : entry.targetIds) {
    if (id == kTargetOwner) {
      targets.push_back(&owner);
    } else if (id != kTargetEveryItem) {
      targets.push_back(engine.FindItemById(id));
    } else if (entry.opcode == kOpcodeDisable || entry.opcode == kOpcodeEnable) {
      SwitchModal(engine, owner, entry.opcode);
    } else {
      for (Item* item : engine.Items()) {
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
      return {
          targets[static_cast<size_t>(engine.RandomBetween(0, static_cast<int32_t>(count) - 1))]};
    case 0:
    case 1:
    case 2: {
      if (count == 0) return {};
      size_t at = entry.cursor;
      if (at >= count) {
        // The list is shorter than when the cursor moved (names resolved anew).
        if (entry.selectMode == 0) {
          entry.cursor = kCursorUsedUp;
          return {};
        }
        at = entry.selectMode == 1 ? count - 1 : 0;
      }
      size_t next = at + 1;
      if (next < count) {
        entry.cursor = static_cast<uint16_t>(next);
      } else if (entry.selectMode == 0) {
        entry.cursor = kCursorUsedUp;
      } else {
        entry.cursor = entry.selectMode == 1 ? static_cast<uint16_t>(count - 1) : 0;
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
    if (item->type != varrok::kItemGroup) continue;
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
    case 0:
    case 17:
    case 18:
    case 26:
    case 27:
    case 28:
    case kOpcodeStop:
      break;
    case 1:
    case 4:
      target.SetVisible(true);
      break;
    case 2:
      target.Play(false, true, 0);
      break;
    case 3:
      target.SetVisible(false);
      break;
    case 5:
      target.Destroy();
      break;
    case 6:
      target.SeekFrame(1);
      break;
    case 7:
      target.StopNow();
      break;
    case kOpcodeDisable:
      for (Item* item : GroupReach(target)) {
        if (item->type == varrok::kItemAnim && item->playing) item->Halt();
      }
      target.SetEnabled(false);
      break;
    case kOpcodeEnable:
      target.SetEnabled(true);
      break;
    case 11:
    case 12:
      target.SetShown(opcode == 12);
      break;
    case 13:
    case 14:
      target.SetActive(opcode == 14);
      break;
    case 15:
      target.SeekFrame(0xFFFF);
      break;
    case 19:
    case 20:
      target.Activate();
      break;
    case 21:
      target.Deactivate();
      break;
    case 22:
      target.SeekFrame(target.CurrentFrame() + 1);
      break;
    case 23:
      target.SeekFrame(std::max(1, target.CurrentFrame() - 1));
      break;
    case 24:
      engine.StartDrag(target, engine.MouseWorld());
      break;
    case 25:
      engine.EndDrag(target);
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
  ScriptActivity activity(engine);
  size_t u = 0;
  while (u < block.subEntries.size()) {
    if (!activity.Charge(1)) {
      if (activity.TakeReport()) {
        const uint16_t eventNumber =
            engine.EventStack().empty() ? 0 : engine.EventStack().back().event;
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

void EncodeBody(const ScriptEntry& entry, port::ByteWriter& w);

// A block's selection field counts the sub-entries that follow, so it is written as the number
// written: an entry read from cut data can hold fewer than its field said.
uint16_t SelectField(const ScriptEntry& entry) {
  if (entry.entryKind == kScriptEntryKey && entry.opcode == kOpcodeBlock) {
    return static_cast<uint16_t>(std::min<size_t>(entry.subEntries.size(), 0xFFFF));
  }
  return entry.selectMode;
}

std::vector<uint8_t> EncodeSubEntry(const ScriptEntry& entry) {
  port::ByteWriter body;
  body.U16BE(entry.opcode);
  body.U16BE(SelectField(entry));
  EncodeBody(entry, body);
  port::ByteWriter w;
  w.U16BE(static_cast<uint16_t>(body.Size()));
  w.Bytes(body.Data());
  return w.Take();
}

void EncodeBody(const ScriptEntry& entry, port::ByteWriter& w) {
  if (entry.entryKind == kScriptEntryKey) {
    if (entry.opcode == kOpcodeBlock) {
      for (size_t i = 0; i < SelectField(entry); ++i) {
        std::vector<uint8_t> bytes = EncodeSubEntry(entry.subEntries[i]);
        w.Bytes(bytes);
        if (bytes.size() % 2 != 0) w.U8(0);
      }
    } else {
      if (!entry.targetNames.empty()) {
        w.U16BE(entry.nameMode);
        w.U16BE(static_cast<uint16_t>(entry.targetNames.size()));
        size_t area = 0;
        for (const std::string& name : entry.targetNames) {
          w.CString(name);
          area += name.size() + 1;
        }
        if (area % 2 != 0) w.U8(0);
      } else {
        w.U16BE(static_cast<uint16_t>(entry.targetIds.size()));
        for (uint16_t id : entry.targetIds) {
          w.U16BE(0);
          w.U16BE(id);
        }
      }
      if (entry.opcode == kOpcodeCodeJump) {
        w.U32BE(entry.codeOffset);
        w.U16BE(entry.jumpIndex);
      } else if (entry.opcode == kOpcodeRunCode || entry.opcode == kOpcodeComputedJump) {
        w.U32BE(entry.codeOffset);
      } else if (entry.opcode == kOpcodeSetProperty) {
        w.U16BE(entry.propertyKey);
        w.U16BE(static_cast<uint16_t>(entry.propertyData.size()));
        w.Bytes(entry.propertyData);
      }
    }
  }
  if (entry.entryKind == kNotifyEntryKey && entry.opcode == kNotifyBookmarkOrText) {
    if (entry.selectMode == kNotifyModeValues) {
      for (uint16_t v : entry.notifyValues)
        w.U16BE(v);
    } else if (entry.selectMode == kNotifyModeText) {
      w.CString(entry.notifyText);
    }
  }
  if (entry.event == kMessageEvent) {
    w.U16BE(entry.messageSender);
    w.U16BE(entry.messageCode);
  }
  if (entry.flagsByte == kFlagCondition && !entry.conditions.empty()) {
    w.CString(entry.conditions.front());
  } else if (entry.flagsByte == kFlagSkip4) {
    w.U32BE(0);
  }
  // An even entry leaves the padding rule of the blocks around it undisturbed.
  if (w.Size() % 2 != 0) w.U8(0);
}

}  // namespace

std::vector<uint8_t> EncodeScriptEntry(const ScriptEntry& entry) {
  port::ByteWriter w;
  w.U8(entry.flagsByte);
  w.U8(static_cast<uint8_t>(entry.event));
  w.U16BE(entry.opcode);
  w.U16BE(SelectField(entry));
  EncodeBody(entry, w);
  return w.Take();
}

ScriptEntry ParseScriptEntry(uint16_t key, std::span<const uint8_t> bytes) {
  ScriptEntry entry;
  entry.entryKind = key;
  port::ByteReader r(bytes);
  if (r.Has(1)) entry.flagsByte = r.U8();
  if (r.Has(1)) entry.event = r.U8();
  if (r.Has(2)) entry.opcode = r.U16BE();
  if (r.Has(2)) entry.selectMode = r.U16BE();
  ParseBody(key, entry, r, 0);
  return entry;
}

namespace {

// A condition is compiled once and run from its kept module. The local reference keeps the
// module alive while it runs, whatever the run does to the entry.
bool ConditionHolds(Engine& engine, Item* item, ScriptEntry& entry, size_t c) {
  if (entry.compiledConditions.size() < entry.conditions.size())
    entry.compiledConditions.resize(entry.conditions.size());
  std::shared_ptr<const CompiledCondition> compiled = entry.compiledConditions[c];
  if (!compiled || compiled->text != entry.conditions[c] || compiled->module.engine != &engine) {
    auto fresh = std::make_shared<CompiledCondition>();
    fresh->text = entry.conditions[c];
    fresh->module.engine = &engine;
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
  if (engine.EventStack().size() >= kMaxDispatchDepth) {
    // Entries that send each other events for ever would otherwise exhaust the stack.
    engine.Log(port::Format("%s: event %u dropped, events nested too deep", item->name.c_str(),
                            static_cast<unsigned>(eventNumber)));
    return;
  }
  EventScope scope(engine, item, eventNumber);
  // The event and everything it starts share one step budget.
  ScriptActivity activity(engine);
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

std::string_view EventName(uint16_t eventNumber) {
  switch (eventNumber) {
    case event::kPhase0:
      return "phase 0 entered";
    case event::kPhase1:
      return "phase 1 entered";
    case event::kMouseDown:
      return "mouse down";
    case event::kPlayStarted:
      return "play started";
    case event::kPlayEnded:
      return "play ended";
    case event::kMouseUp:
      return "mouse up";
    case event::kPhase2:
      return "phase 2 entered";
    case event::kMessage:
      return "message";
    case event::kDragStarted:
      return "drag started";
    case event::kDragged:
      return "dragged";
    case event::kDragEnded:
      return "drag ended";
    case event::kHoverBegan:
      return "hover began";
    case event::kHoverMoved:
      return "hover moved";
    case event::kHoverEnded:
      return "hover ended";
    case event::kReleasedInside:
      return "released inside";
    case event::kReleasedOutside:
      return "released outside";
    case event::kCaptureEntered:
      return "mouse entered capture";
    case event::kCaptureMoved:
      return "mouse moved in capture";
    case event::kCaptureMovedInside:
      return "captured move inside";
    case event::kCaptureMovedOutside:
      return "captured move outside";
    case event::kCaptureLeft:
      return "mouse left capture";
    case event::kMediaLoaded:
      return "media loaded";
    case event::kActivated:
      return "activated";
    case event::kPageLoaded:
      return "page loaded";
    case event::kPhaseMinus1:
      return "phase -1 entered";
    default:
      return {};
  }
}

std::string OpcodeName(uint16_t opcode) {
  if (opcode >= kFirstDispatchOpcode && opcode <= kLastDispatchOpcode) {
    return port::Format("dispatch event %u", static_cast<unsigned>(opcode - kFirstDispatchOpcode));
  }
  switch (opcode) {
    case 0:
    case 17:
    case 18:
    case 26:
    case 27:
    case 28:
      return "nothing";
    case 1:
    case 4:
      return "show";
    case 2:
      return "play";
    case 3:
      return "hide";
    case 5:
      return "destroy";
    case 6:
      return "rewind";
    case 7:
      return "stop";
    case kOpcodeDisable:
      return "disable";
    case kOpcodeEnable:
      return "enable";
    case 11:
      return "unshow";
    case 12:
      return "reshow";
    case 13:
      return "deactivate flag";
    case 14:
      return "activate flag";
    case 15:
      return "seek to end";
    case 19:
    case 20:
      return "activate";
    case 21:
      return "deactivate";
    case 22:
      return "next frame";
    case 23:
      return "previous frame";
    case 24:
      return "start drag";
    case 25:
      return "end drag";
    case kOpcodeRunCode:
      return "run code";
    case kOpcodeCodeJump:
      return "code, jump when 0";
    case kOpcodeStop:
      return "stop block";
    case kOpcodeComputedJump:
      return "code, computed jump";
    case kOpcodeBlock:
      return "block";
    case kOpcodeSetProperty:
      return "set property";
    default:
      return {};
  }
}

std::string_view NotifyCodeName(uint16_t code) {
  switch (code) {
    case 2:
      return "go to control";
    case 3:
      return "go to page";
    case 4:
      return "quit request";
    case 5:
      return "intro done";
    case kNotifyBookmarkOrText:
      return "bookmark or text";
    case 13:
      return "end the game";
    default:
      return {};
  }
}

}  // namespace bk

/*
 * Parses script and notify entries from page resource bytes into ScriptEntry, encodes them back,
 * and names events and notify codes for logs. An entry starts with a flags byte, an event byte, an
 * opcode and a selection field, the last two big-endian. ParseBody then reads what the key and
 * opcode call for: block sub-entries, targets, code offsets, property data, a notify payload, a
 * message filter and a condition string. EncodeBody writes the same fields in the same order, with
 * the pad bytes the parser skips.
 */
#include "book/script_entry.h"

#include <algorithm>
#include <utility>

#include "base/bytes.h"
#include "base/print.h"
#include "book/item.h"
#include "formats/page_resources.h"
#include "script/builtin_ids.h"

namespace bk {
namespace {

constexpr uint16_t kMessageEvent = event::kMessage;
// The condition flag, and the flag whose 4 bytes after the entry are not used.
constexpr uint8_t kFlagCondition = 1;
constexpr uint8_t kFlagSkip4 = 2;

// Declared ahead because sub-entries recurse into ParseBody.
void ParseBody(uint16_t key, ScriptEntry& entry, port::ByteReader& r, int depth);

// A block's sub-entry: its length L (counted after the two length bytes), opcode and
// selectMode, then the body; it ends L + 2 bytes after its start.
ScriptEntry ParseSubEntry(port::ByteReader& r, int depth) {
  ScriptEntry entry;
  // flagsByte 0xFF matches neither flag, so ParseBody reads no condition or skip bytes for a
  // sub-entry.
  entry.event = 0xFFFF;
  entry.flagsByte = 0xFF;
  uint16_t length = r.U16BE();
  // A sub-reader bounded to L bytes (fewer if the data is cut) keeps a bad body from reading into
  // the next sub-entry.
  port::ByteReader sub(r.BytesUpTo(length));
  if (sub.Has(2)) entry.opcode = sub.U16BE();
  if (sub.Has(2)) entry.selectMode = sub.U16BE();
  ParseBody(kScriptEntryKey, entry, sub, depth);
  return entry;
}

void ParseTargets(ScriptEntry& entry, port::ByteReader& r) {
  if (!r.Has(2)) return;
  uint16_t count = r.U16BE();
  // A count equal to 0xFFFE or to one of the name modes introduces a names list: a name count,
  // NUL-terminated names, and a pad byte when their area is odd. Any other value counts 4-byte id
  // records, of which only the second half is kept.
  if (count == 0xFFFE || count == kPlainNames || count == kNamesMayBeGlobals) {
    entry.nameMode = count;
    if (!r.Has(2)) return;
    uint16_t names = r.U16BE();
    size_t areaStart = r.Position();
    for (uint16_t i = 0; i < names && !r.AtEnd(); ++i) {
      entry.targetNames.push_back(r.CString());
    }
    // For example, names "a" and "bc" take 2 + 3 = 5 bytes, so one pad byte is skipped.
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
      // Blocks nest at most kMaxBlockDepth deep; a deeper block keeps its opcode but gets no
      // sub-entries.
      if (depth < kMaxBlockDepth) {
        // selectMode counts the sub-entries, and the loop also stops when fewer than two bytes
        // remain.
        for (uint16_t i = 0; i < entry.selectMode && r.Has(2); ++i) {
          entry.subEntries.push_back(ParseSubEntry(r, depth + 1));
          // A pad byte is skipped whenever an odd number of bytes remains.
          if (r.Remaining() % 2 != 0) r.Skip(1);
        }
      }
    } else {
      ParseTargets(entry, r);
      if (entry.opcode == kOpcodeCodeJump) {
        // Code jumps need six bytes, for the offset and the index; with fewer, both stay at their
        // defaults.
        if (r.Remaining() > 5) {
          entry.codeOffset = r.U32BE();
          entry.jumpIndex = r.U16BE();
        }
      } else if (entry.opcode == kOpcodeRunCode || entry.opcode == kOpcodeComputedJump) {
        if (r.Remaining() > 3) entry.codeOffset = r.U32BE();
      } else if (entry.opcode == kOpcodeSetProperty && r.Has(4)) {
        entry.propertyKey = r.U16BE();
        uint16_t length = r.U16BE();
        // Property data takes up to the stated length, or fewer if the entry ends first.
        std::span<const uint8_t> data = r.BytesUpTo(length);
        entry.propertyData.assign(data.begin(), data.end());
      }
    }
  }
  // Notify entries have no targets. Their bookmark-or-text opcode carries either four 16-bit
  // values or a string, chosen by selectMode.
  if (key == kNotifyEntryKey && entry.opcode == kNotifyBookmarkOrText) {
    if (entry.selectMode == kNotifyModeValues && r.Has(8)) {
      for (uint16_t& v : entry.notifyValues)
        v = r.U16BE();
    } else if (entry.selectMode == kNotifyModeText) {
      entry.notifyText = r.CString();
    }
  }
  // Message entries end with the sender, then the code, after any other body fields.
  if (entry.event == kMessageEvent && r.Has(4)) {
    entry.messageSender = r.U16BE();
    entry.messageCode = r.U16BE();
  }
  if (entry.flagsByte == kFlagCondition && !r.AtEnd()) {
    std::string text = r.CString();
    // An empty first string is taken as padding, and the next string is read in its place.
    if (text.empty() && !r.AtEnd()) text = r.CString();
    entry.conditions.push_back(std::move(text));
  } else if (entry.flagsByte == kFlagSkip4) {
    // Skips up to four bytes without storing them.
    r.BytesUpTo(4);
  }
}

void EncodeBody(const ScriptEntry& entry, port::ByteWriter& w);

// A block's selection field counts the sub-entries that follow, so it is written as the number
// written: an entry read from cut data can hold fewer than its field said.
uint16_t SelectField(const ScriptEntry& entry) {
  if (entry.entryKind == kScriptEntryKey && entry.opcode == kOpcodeBlock) {
    // Capped at 0xFFFF so the count fits the 16-bit field.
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
  // The length counts the opcode, the selection field and the body but not itself, matching
  // ParseSubEntry.
  w.U16BE(static_cast<uint16_t>(body.Size()));
  w.Bytes(body.Data());
  return w.Take();
}

void EncodeBody(const ScriptEntry& entry, port::ByteWriter& w) {
  if (entry.entryKind == kScriptEntryKey) {
    if (entry.opcode == kOpcodeBlock) {
      // SelectField never exceeds subEntries.size(), so every index is valid.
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
        // Writes the pad byte the parser skips after an odd names area.
        if (area % 2 != 0) w.U8(0);
      } else {
        // Each id is written as a record whose first half is zero, the half the parser discards.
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
  // Only the first condition is written; the parser reads at most one per entry.
  if (entry.flagsByte == kFlagCondition && !entry.conditions.empty()) {
    w.CString(entry.conditions.front());
  } else if (entry.flagsByte == kFlagSkip4) {
    // Four zero bytes fill the area the parser skips.
    w.U32BE(0);
  }
  // An even entry leaves the padding rule of the blocks around it undisturbed.
  if (w.Size() % 2 != 0) w.U8(0);
}

}  // namespace

std::vector<uint8_t> EncodeScriptEntry(const ScriptEntry& entry) {
  port::ByteWriter w;
  w.U8(entry.flagsByte);
  // Only the low byte of the event is written.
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
  // Short input leaves the remaining header fields at their defaults.
  if (r.Has(1)) entry.flagsByte = r.U8();
  if (r.Has(1)) entry.event = r.U8();
  if (r.Has(2)) entry.opcode = r.U16BE();
  if (r.Has(2)) entry.selectMode = r.U16BE();
  ParseBody(key, entry, r, 0);
  return entry;
}

// Names for logs; an unknown number gives an empty view.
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

// Maps notify command codes to notification kinds; any other code gives nullopt.
std::optional<int32_t> NotifyKindOfCode(int32_t code) {
  switch (code) {
    case notify_cmd::kGoToControl:
      return notify::kGoToControl;
    case notify_cmd::kGoToPage:
      return notify::kGoToPage;
    case notify_cmd::kGoToQuit:
      return notify::kQuitRequest;
    case notify_cmd::kIntroDone:
      return notify::kIntroDone;
    case notify_cmd::kQuitBook:
      return notify::kEndGame;
    default:
      return std::nullopt;
  }
}

std::string_view NotifyCodeName(uint16_t code) {
  // The bookmark-or-text code has no kind of its own, so it is checked before the mapping. An
  // unmapped code becomes -1 and falls to the empty default.
  if (code == kNotifyBookmarkOrText) return "bookmark or text";
  switch (NotifyKindOfCode(code).value_or(-1)) {
    case notify::kGoToControl:
      return "go to control";
    case notify::kGoToPage:
      return "go to page";
    case notify::kQuitRequest:
      return "quit request";
    case notify::kIntroDone:
      return "intro done";
    case notify::kEndGame:
      return "end the game";
    default:
      return {};
  }
}

}  // namespace bk

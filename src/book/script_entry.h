#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "book/opcodes.h"
#include "formats/page_resources.h"
#include "script/builtin_ids.h"
#include "script/code_module.h"

namespace bk {

class Item;

// A notification from the book to its host (kinds and values are the book's own numbers).
struct NotifyEvent {
  int32_t kind = 0;
  std::array<int32_t, 4> values{};
  std::string text;
};

// Notification kinds. The engine keeps intro-done and input to itself.
namespace notify {
inline constexpr int32_t kGoToPage = 0;  // value 0: the page number; 0xFFFE next, 0xFFFF previous
inline constexpr int32_t kGoToControl = 1;
inline constexpr int32_t kQuitRequest = 2;
inline constexpr int32_t kEndGame = 3;
inline constexpr int32_t kIntroDone = 4;  // value 0: 1 marks the intro as done
inline constexpr int32_t kBookmark = 5;   // values 1-3: section number, page number, variant
inline constexpr int32_t kInput = 6;      // value 0: 0 switches mouse input off
inline constexpr int32_t kText = 7;
}  // namespace notify

// The notification kind of a code that 103 entries and the notify built-in share: 2 go to
// control, 3 go to page, 4 quit request, 5 intro done, 13 end the game. Each adds its own codes
// and values around these; nullopt for any other code.
[[nodiscard]] std::optional<int32_t> NotifyKindOfCode(int32_t code);

// Item property keys that carry script entries.
inline constexpr uint16_t kScriptEntryKey = varrok::property::kScript;
inline constexpr uint16_t kNotifyEntryKey = varrok::property::kNotification;

// Notification code 6 of 103 entries: a bookmark (mode 1, with values) or a text (mode 3).
inline constexpr uint16_t kNotifyBookmarkOrText = notify_cmd::kBookmarkOrText;
inline constexpr uint16_t kNotifyModeValues = 1;
inline constexpr uint16_t kNotifyModeText = 3;

// Target selection and naming.
inline constexpr uint16_t kCursorUsedUp = 0xFFFF;       // the entry does nothing any more
inline constexpr uint16_t kSelectSequence = 0;          // each target in turn, then used up
inline constexpr uint16_t kSelectSequenceHold = 1;      // each in turn, then the last for good
inline constexpr uint16_t kSelectCycle = 2;             // each in turn, round and round
inline constexpr uint16_t kSelectRandom = 3;            // one target at random
inline constexpr uint16_t kSelectAllOnce = 0xFFFE;      // all targets, then used up
inline constexpr uint16_t kNamesMayBeGlobals = 0x3F3F;  // a global of the name gives targets
inline constexpr uint16_t kPlainNames = 0xFFFF;
inline constexpr uint16_t kTargetOwner = 0xFFFF;  // target id of the entry's own item
inline constexpr uint16_t kTargetEveryItem = 0;   // target id of every live item
inline constexpr uint16_t kSenderOwner = 0xFFFF;  // message filter: the owner or the host

// Blocks nest at most this deep in one entry; deeper blocks are read without sub-entries, so
// hostile property data cannot exhaust the stack.
inline constexpr int kMaxBlockDepth = 32;

// A condition text compiled for one engine, kept with the text it was made from.
struct CompiledCondition {
  std::string text;
  CodeModule module;
  size_t start = 0;
};

// One per-event entry of an item (properties 102 and 103): an opcode applied to target items
// or a notification for the host, with optional condition texts.
struct ScriptEntry {
  uint16_t entryKind = kScriptEntryKey;  // 102 script entry, 103 notification entry
  uint16_t event = 0;                    // the event answered (0xFFFF in a block)
  uint16_t opcode = 0;                   // what the entry does; the code for 103
  uint16_t selectMode = 0;               // target choice; the code's parameter for 103
  uint8_t flagsByte = 0;                 // 1: a condition text follows
  uint16_t cursor = 0;                   // selection cursor; 0xFFFF disables the entry
  uint16_t nameMode = 0;                 // 0x3F3F, 0xFFFF: targets are names; else ids
  std::vector<uint16_t> targetIds;
  std::vector<std::string> targetNames;
  uint32_t codeOffset = 0;  // page-code offset for 29, 0xFFFB and 0xFFFD
  uint16_t jumpIndex = 0;   // sub-entry index for 0xFFFB
  uint16_t propertyKey = 0;
  std::vector<uint8_t> propertyData;
  uint16_t messageSender = 0;  // event 7: sender filter (0 any, 0xFFFF the owner or host)
  uint16_t messageCode = 0;    // event 7: the message code
  std::array<uint16_t, 4> notifyValues{};
  std::string notifyText;
  std::vector<std::string> conditions;  // all must be true
  // The conditions compiled on first use (shared by copies of the entry); a slot is made again
  // when its text or engine no longer match.
  std::vector<std::shared_ptr<const CompiledCondition>> compiledConditions;
  std::vector<ScriptEntry> subEntries;  // opcode 0xFFFE
};

// Reads an entry of property 102 or 103. Fields are read only while enough bytes remain; what
// remains at the end is skipped. Never fails: a short entry keeps the defaults.
ScriptEntry ParseScriptEntry(uint16_t key, std::span<const uint8_t> bytes);

// The bytes of a property 102 or 103 entry (by entry.entryKind) that ParseScriptEntry reads
// back as the same entry: a target count is always written, name lists and sub-entries are
// padded to even lengths, a condition text is written when there is one and flagsByte is 1, and
// a block's selectMode is written as the number of its sub-entries (the count the reader takes).
std::vector<uint8_t> EncodeScriptEntry(const ScriptEntry& entry);

// Readable names for listings: "mouse down", "phase 1 entered", ...; empty for numbers the
// engine never sends itself.
std::string_view EventName(uint16_t eventNumber);
// The notification a 103 entry's code queues ("next page", ...); empty for unknown codes.
std::string_view NotifyCodeName(uint16_t code);

}  // namespace bk

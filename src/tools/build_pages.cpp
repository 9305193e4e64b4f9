/*
 * Turns a manifest's page entries into an item-list resource and a page-code resource, and its
 * outline entry into a text file in the output directory. BuildPage keeps one PageState per page.
 * The page's own "code" and every item snippet (handler "run", "test" and "jumpTo", item "onLoad")
 * compile into that PageState's single code module, in the order they are read. BuildItem fills
 * one ItemRecord per item, with a list of properties, and Handler builds each script entry and its
 * optional block of sub-entries. Once all items succeed, the records and the packed code are
 * encoded and added under the page id. BuildOutline only gathers text maps, proxies and page lists
 * into an Outline and writes it.
 */
#include "tools/build_pages.h"

#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "book/item.h"
#include "book/item_factory.h"
#include "book/page.h"
#include "book/script_entry.h"
#include "formats/outline.h"
#include "formats/page_resources.h"
#include "formats/write/resource_writers.h"
#include "formats/write/text_writers.h"
#include "script/builtin_ids.h"
#include "script/code_module.h"
#include "script/compile.h"

namespace varrok::build {
namespace {

// Selection modes by name; any number is accepted too.
constexpr uint16_t kSelectAlways = 4;  // every target, on every event

// One name accepted by "select"; Handler compares the given JSON value against each name in turn.
struct Selection {
  std::string_view name;
  uint16_t mode;
};
// A "select" string matching none of these names falls through to being read as a number up to
// 0xFFFF.
constexpr Selection kSelections[] = {
    {"always", kSelectAlways},
    {"sequence", bk::kSelectSequence},
    {"sequence-hold", bk::kSelectSequenceHold},
    {"cycle", bk::kSelectCycle},
    {"random", bk::kSelectRandom},
    {"once", bk::kSelectAllOnce},
};

// The page being built: its records and the code its items' snippets compile into.
struct PageState {
  // Records in manifest item order; a record is appended only after its whole item has been read
  // without failure.
  std::vector<ItemRecord> records;
  // Shared by every snippet of the page, so each Compile call adds to what earlier snippets left.
  bk::CodeModule code;
};

// Compiles into the page's module and narrows the result to 32 bits; callers store it as a script
// entry's codeOffset or as the onLoad property's four bytes.
uint32_t CompileSnippet(PageState& page, const std::string& text) {
  return static_cast<uint32_t>(bk::Compile(page.code, text, bk::ToolCommandNames()));
}

// A number from 0 to 255 is taken as it is; a string is looked up by trying every event number
// 0..255 through EventName, and the first match wins. Anything else, including 256 or a negative
// number, fails with a message.
std::optional<uint16_t> EventNumber(Entry& e, const json& value) {
  if (value.is_number_unsigned() && value.get<uint64_t>() <= 255) {
    return static_cast<uint16_t>(value.get<uint64_t>());
  }
  if (value.is_string()) {
    for (uint16_t n = 0; n <= 255; ++n) {
      if (bk::EventName(n) == value.get<std::string>()) return n;
    }
  }
  e.Fail("\"event\" must be 0 to 255 or an event name such as \"released inside\"");
  return std::nullopt;
}

// Same scheme as EventNumber over 0..0xFFFF; the loop counter is 32-bit because a uint16_t counter
// would always satisfy n <= 0xFFFF and never stop.
std::optional<uint16_t> OpcodeNumber(Entry& e, const json& value) {
  if (value.is_number_unsigned() && value.get<uint64_t>() <= 0xFFFF) {
    return static_cast<uint16_t>(value.get<uint64_t>());
  }
  if (value.is_string()) {
    for (uint32_t n = 0; n <= 0xFFFF; ++n) {
      if (bk::OpcodeName(static_cast<uint16_t>(n)) == value.get<std::string>()) {
        return static_cast<uint16_t>(n);
      }
    }
  }
  e.Fail("\"do\" must be an opcode number or name such as \"show\"");
  return std::nullopt;
}

// Raw property data: "hex", "int16", "int32" or "text", or nothing for a flag property.
std::optional<std::vector<uint8_t>> PropertyData(Entry& e) {
  // "hex" is checked first and returned directly; of the rest only the first present in the order
  // int16, int32, text is written. With none of them the writer stays empty, so a flag property
  // gets no data.
  port::ByteWriter w;
  if (e.Has("hex")) {
    std::optional<std::string> hex = e.Text("hex", std::nullopt);
    if (!hex) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes = HexBytes(*hex);
    // On bad digits the failure is recorded and the empty optional is returned as it is.
    if (!bytes) e.Fail("\"hex\" must be pairs of hexadecimal digits");
    return bytes;
  }
  if (e.Has("int16")) {
    // The range -32768..65535 admits both signed and unsigned spellings; -1 and 65535 both become
    // FF FF.
    std::optional<int32_t> v = e.Signed("int16", -32768, 65535, std::nullopt);
    if (!v) return std::nullopt;
    w.U16BE(static_cast<uint16_t>(*v));
  } else if (e.Has("int32")) {
    std::optional<int32_t> v = e.Signed("int32", INT32_MIN, INT32_MAX, std::nullopt);
    if (!v) return std::nullopt;
    w.S32BE(*v);
  } else if (e.Has("text")) {
    std::optional<std::string> text = e.Text("text", std::nullopt);
    if (!text) return std::nullopt;
    w.CString(*text);
  }
  return w.Take();
}

// An item property: "key" and its data as PropertyData reads it.
std::optional<ItemProperty> ParseProperty(Entry& e) {
  // The key is read first, and the data is read only when the key is valid, so at most one failure
  // is reported.
  if (!e.CheckKeys({"key", "hex", "int16", "int32", "text"})) return std::nullopt;
  std::optional<uint32_t> key = e.Unsigned("key", 0xFFFF, std::nullopt);
  std::optional<std::vector<uint8_t>> data = key ? PropertyData(e) : std::nullopt;
  if (!data) return std::nullopt;
  return ItemProperty{static_cast<uint16_t>(*key), std::move(*data)};
}

// Keeps the listed order and any duplicates: "self" becomes kTargetOwner, "all" becomes
// kTargetEveryItem, and a number up to 0xFFFF is used as an item id. Handler checks that "targets"
// is a list before calling this.
std::optional<std::vector<uint16_t>> TargetIds(Entry& e) {
  std::vector<uint16_t> ids;
  for (const json& target : e.At("targets")) {
    if (target == "self") {
      ids.push_back(bk::kTargetOwner);
    } else if (target == "all") {
      ids.push_back(bk::kTargetEveryItem);
    } else if (target.is_number_unsigned() && target.get<uint64_t>() <= 0xFFFF) {
      ids.push_back(static_cast<uint16_t>(target.get<uint64_t>()));
    } else {
      e.Fail("\"targets\" lists item ids, \"self\" or \"all\"");
      return std::nullopt;
    }
  }
  return ids;
}

// nameMode is set before the list is checked. When both "names" and "globalNames" are given, both
// lists append to targetNames and the later call's mode is kept.
bool TargetNames(Entry& e, const char* key, uint16_t nameMode, bk::ScriptEntry& entry) {
  entry.nameMode = nameMode;
  for (const json& name : e.At(key)) {
    if (!name.is_string()) return e.Fail(std::string("\"") + key + "\" lists item names");
    entry.targetNames.push_back(name.get<std::string>());
  }
  return true;
}

// Marks the entry with the notify entry key, so BuildItem stores it under that property key, and
// encodes the target in selectMode.
bool Notification(Entry& e, bk::ScriptEntry& entry) {
  std::optional<std::string> what = e.Text("notify", std::nullopt);
  if (!what) return false;
  entry.entryKind = bk::kNotifyEntryKey;
  if (*what == "next" || *what == "previous") {
    entry.opcode = bk::notify_cmd::kGoToPage;
    // 0xFFFE means next and 0xFFFF means previous, which is why an explicit "page" is limited to
    // 0xFFFD.
    entry.selectMode = *what == "next" ? 0xFFFE : 0xFFFF;
  } else if (*what == "page") {
    std::optional<uint32_t> page = e.Unsigned("page", 0xFFFD, std::nullopt);
    if (!page) return false;
    entry.opcode = bk::notify_cmd::kGoToPage;
    entry.selectMode = static_cast<uint16_t>(*page);
  } else if (*what == "control") {
    entry.opcode = bk::notify_cmd::kGoToControl;
  } else if (*what == "gotoquit") {
    entry.opcode = bk::notify_cmd::kGoToQuit;
  } else if (*what == "quit") {
    entry.opcode = bk::notify_cmd::kQuitBook;
  } else if (*what == "introdone") {
    entry.opcode = bk::notify_cmd::kIntroDone;
    entry.selectMode = 1;
  } else if (*what == "bookmark") {
    // Each read runs only if the previous one succeeded, so only the first failure is reported.
    // section and variant default to 0 and page is required; {"page": 3} gives notifyValues {0, 0,
    // 3, 0}.
    std::optional<uint32_t> section = e.Unsigned("section", 0xFFFF, 0);
    std::optional<uint32_t> page = section ? e.Unsigned("page", 0xFFFF, std::nullopt) : section;
    std::optional<uint32_t> variant = page ? e.Unsigned("variant", 0xFFFF, 0) : page;
    if (!variant) return false;
    entry.opcode = bk::kNotifyBookmarkOrText;
    entry.selectMode = bk::kNotifyModeValues;
    entry.notifyValues = {0, static_cast<uint16_t>(*section), static_cast<uint16_t>(*page),
                          static_cast<uint16_t>(*variant)};
  } else if (*what == "text") {
    std::optional<std::string> text = e.Text("text", std::nullopt);
    if (!text) return false;
    entry.opcode = bk::kNotifyBookmarkOrText;
    entry.selectMode = bk::kNotifyModeText;
    entry.notifyText = *text;
  } else {
    return e.Fail(
        "\"notify\" is next, previous, page, control, quit, gotoquit, introdone, "
        "bookmark or text");
  }
  return true;
}

// Declared ahead because Block and Handler call each other.
bool Handler(Entry& e, PageState& page, bool inBlock, bk::ScriptEntry& entry);

// The block's own entry keeps the event and condition that Handler read. Its sub-entries are read
// with inBlock set, so they skip event and "if" and instead carry the markers event 0xFFFF and
// flags 0xFF.
bool Block(Entry& e, PageState& page, bk::ScriptEntry& entry) {
  entry.opcode = bk::kOpcodeBlock;
  const json& list = e.At("block");
  if (!list.is_array()) return e.Fail("\"block\" must be a list");
  for (size_t i = 0; i < list.size(); ++i) {
    // Location text for errors, for example "<item>.on[0].block[2]".
    Entry sub(list[i], e.WhereText() + ".block[" + std::to_string(i) + "]", e.Context());
    bk::ScriptEntry subEntry;
    subEntry.event = 0xFFFF;
    subEntry.flagsByte = 0xFF;
    if (!Handler(sub, page, true, subEntry)) return false;
    entry.subEntries.push_back(std::move(subEntry));
  }
  // selectMode carries the number of sub-entries. Handler returns right after Block, so its later
  // default select of 4 does not overwrite this count.
  entry.selectMode = static_cast<uint16_t>(entry.subEntries.size());
  return true;
}

// Top-level entries first read the event, an optional "if" and, for message events, the code and
// sender. A "notify" ends the reading there. Otherwise exactly one action is taken, by priority:
// run, test, jumpTo, stop, block, property, send, do; extra action keys pass CheckKeys but are
// ignored. Targets, names and select are read last.
bool Handler(Entry& e, PageState& page, bool inBlock, bk::ScriptEntry& entry) {
  if (!e.CheckKeys({"event", "if",      "message", "sender",      "run",     "do",
                    "send",  "targets", "names",   "globalNames", "select",  "property",
                    "block", "notify",  "page",    "section",     "variant", "text",
                    "test",  "else",    "stop",    "jumpTo"})) {
    return false;
  }
  if (!inBlock) {
    if (!e.Has("event")) return e.Fail("needs \"event\"");
    std::optional<uint16_t> event = EventNumber(e, e.At("event"));
    if (!event) return false;
    entry.event = *event;
    if (e.Has("if")) {
      std::optional<std::string> condition = e.Text("if", std::nullopt);
      if (!condition) return false;
      // flagsByte 1 marks that the entry carries a condition.
      entry.flagsByte = 1;
      entry.conditions.push_back(*condition);
    }
    if (entry.event == bk::event::kMessage) {
      std::optional<uint32_t> code = e.Unsigned("message", 0xFFFF, std::nullopt);
      // "sender" defaults to 0 and is read only when "message" was valid.
      std::optional<uint32_t> sender = code ? e.Unsigned("sender", 0xFFFF, 0) : code;
      if (!sender) return false;
      entry.messageCode = static_cast<uint16_t>(*code);
      entry.messageSender = static_cast<uint16_t>(*sender);
    }
  }
  if (e.Has("notify")) {
    if (inBlock) return e.Fail("a block holds script entries, not notifications");
    return Notification(e, entry);
  }

  if (e.Has("run")) {
    std::optional<std::string> code = e.Text("run", std::nullopt);
    if (!code) return false;
    entry.opcode = bk::kOpcodeRunCode;
    entry.codeOffset = CompileSnippet(page, *code);
  } else if (e.Has("test")) {
    std::optional<std::string> code = e.Text("test", std::nullopt);
    // A missing "test" text makes the placeholder 0 skip reading "else"; the following check then
    // fails on the text alone. "else" is required otherwise.
    std::optional<uint32_t> elseIndex = code ? e.Unsigned("else", 0xFFFF, std::nullopt) : 0;
    if (!code || !elseIndex) return false;
    entry.opcode = bk::kOpcodeCodeJump;
    entry.codeOffset = CompileSnippet(page, *code);
    entry.jumpIndex = static_cast<uint16_t>(*elseIndex);
  } else if (e.Has("jumpTo")) {
    std::optional<std::string> code = e.Text("jumpTo", std::nullopt);
    if (!code) return false;
    entry.opcode = bk::kOpcodeComputedJump;
    entry.codeOffset = CompileSnippet(page, *code);
  } else if (e.Has("stop")) {
    entry.opcode = bk::kOpcodeStop;
  } else if (e.Has("block")) {
    if (inBlock) return e.Fail("blocks do not nest here");
    // Returning here means a block entry's own "targets" and "select" are never read.
    return Block(e, page, entry);
  } else if (e.Has("property")) {
    Entry given(e.At("property"), e.WhereText() + ".property", e.Context());
    std::optional<ItemProperty> property = ParseProperty(given);
    if (!property) return false;
    entry.opcode = bk::kOpcodeSetProperty;
    entry.propertyKey = property->key;
    entry.propertyData = std::move(property->data);
  } else if (e.Has("send")) {
    std::optional<uint32_t> event = e.Unsigned("send", 255, std::nullopt);
    if (!event) return false;
    // Sent events take opcodes 256..511; "send": 5 gives opcode 261.
    entry.opcode = static_cast<uint16_t>(256 + *event);
  } else if (e.Has("do")) {
    std::optional<uint16_t> opcode = OpcodeNumber(e, e.At("do"));
    if (!opcode) return false;
    entry.opcode = *opcode;
  } else {
    return e.Fail(
        "needs one of \"run\", \"do\", \"send\", \"property\", \"block\", \"test\", "
        "\"jumpTo\", \"stop\" or \"notify\"");
  }

  if (e.Has("targets")) {
    if (!e.At("targets").is_array()) return e.Fail("\"targets\" must be a list");
    std::optional<std::vector<uint16_t>> ids = TargetIds(e);
    if (!ids) return false;
    entry.targetIds = std::move(*ids);
  }
  if (e.Has("names") && !TargetNames(e, "names", bk::kPlainNames, entry)) return false;
  if (e.Has("globalNames") && !TargetNames(e, "globalNames", bk::kNamesMayBeGlobals, entry)) {
    return false;
  }
  // Without "select", every entry uses mode 4; "cycle", for example, gives bk::kSelectCycle.
  entry.selectMode = kSelectAlways;
  if (e.Has("select")) {
    const json& select = e.At("select");
    bool found = false;
    for (const Selection& s : kSelections) {
      if (select == s.name) {
        entry.selectMode = s.mode;
        found = true;
      }
    }
    if (!found) {
      // A string missing from kSelections reaches here and fails as a non-number.
      std::optional<uint32_t> mode = e.Unsigned("select", 0xFFFF, std::nullopt);
      if (!mode) return false;
      entry.selectMode = static_cast<uint16_t>(*mode);
    }
  }
  return true;
}

// "picture, hotspot, ... or motion".
std::string KindNamesText() {
  // Joins names with commas and puts " or " before the last one; a single kind gives just its
  // name.
  std::string text;
  const std::span<const bk::ItemKind> kinds = bk::ItemKinds();
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) text += i + 1 == kinds.size() ? " or " : ", ";
    text += kinds[i].name;
  }
  return text;
}

ItemProperty Property(uint16_t key, std::vector<uint8_t> data = {}) {
  return ItemProperty{key, std::move(data)};
}

// Writes 20 bytes, all big-endian: six unsigned 16-bit words (loops through param2, each
// defaulting to 0), reloc dx and dy, then level and priority as signed 16-bit words.
bool TimingProperty(Entry& item, ItemRecord& record) {
  Entry timing(item.At("timing"), item.WhereText() + ".timing", item.Context());
  if (!timing.CheckKeys({"loops", "delayMin", "delayMax", "mode", "param1", "param2", "reloc",
                         "level", "priority"})) {
    return false;
  }
  port::ByteWriter w;
  for (const char* key : {"loops", "delayMin", "delayMax", "mode", "param1", "param2"}) {
    std::optional<uint32_t> v = timing.Unsigned(key, 0xFFFF, 0);
    if (!v) return false;
    w.U16BE(static_cast<uint16_t>(*v));
  }
  // Without "reloc" the default-constructed Point16 is written.
  Point16 reloc;
  if (timing.Has("reloc")) {
    std::optional<Point16> given = PointFrom(timing.At("reloc"));
    if (!given) return timing.Fail("\"reloc\" must be [dx, dy], each from -32768 to 32767");
    reloc = *given;
  }
  w.S16BE(reloc.x);
  w.S16BE(reloc.y);
  for (const char* key : {"level", "priority"}) {
    std::optional<int32_t> v = timing.Signed(key, kMinInt16, kMaxInt16, 0);
    if (!v) return false;
    w.S16BE(static_cast<int16_t>(*v));
  }
  record.properties.push_back(Property(property::kTiming, w.Take()));
  return true;
}

// An animation item with neither "rect" nor "at" takes its rect from the placement recorded for
// its resource id. Otherwise exactly one of "rect" or "at" must be given. "at" needs the bitmap
// size of the item's resource: at [10, 20] with a 100x50 bitmap gives {10, 20, 110, 70}. The sums
// are taken in 32 bits and then narrowed to 16 bits.
bool ItemRect(Entry& item, ItemRecord& record) {
  if (!item.Has("rect") && !item.Has("at") && record.type == kItemAnim) {
    // An animation draws where its placement says; the item's rect takes the mouse there.
    auto placement = item.Context().animationPlacements.find(record.resourceId);
    if (placement == item.Context().animationPlacements.end()) {
      return item.Fail("needs \"rect\", or \"resource\" naming an animation of this manifest");
    }
    record.rect = placement->second;
    return true;
  }
  if (item.Has("rect") == item.Has("at")) return item.Fail("needs either \"rect\" or \"at\"");
  if (item.Has("rect")) {
    std::optional<Rect16> rect = item.Rect("rect");
    if (!rect) return false;
    record.rect = *rect;
    return true;
  }
  std::optional<Point16> at = PointFrom(item.At("at"));
  if (!at) return item.Fail("\"at\" must be [x, y]");
  auto size = item.Context().bitmapSizes.find(record.resourceId);
  if (size == item.Context().bitmapSizes.end()) {
    return item.Fail("\"at\" needs \"resource\" to name a bitmap of this manifest");
  }
  record.rect = {at->x, at->y,
                 static_cast<int16_t>(at->x + static_cast<int32_t>(size->second.first)),
                 static_cast<int16_t>(at->y + static_cast<int32_t>(size->second.second))};
  return true;
}

// "kind" and "type" exclude each other. "name" defaults to empty, "id" is required and "resource"
// defaults to 0. Properties are appended in a fixed order whatever the JSON order: timing,
// loadPhase, the four flags, pixelHit, soundOverrides, members, listed properties, text, onLoad,
// then one per handler.
bool BuildItem(Entry& item, PageState& page) {
  if (!item.CheckKeys({"kind",    "type",       "name",           "id",        "resource",
                       "rect",    "at",         "visible",        "enabled",   "active",
                       "shown",   "pixelHit",   "soundOverrides", "loadPhase", "timing",
                       "members", "properties", "text",           "onLoad",    "on"})) {
    return false;
  }
  ItemRecord record;
  if (item.Has("kind") == item.Has("type")) return item.Fail("needs either \"kind\" or \"type\"");
  if (item.Has("kind")) {
    std::optional<std::string> kind = item.Text("kind", std::nullopt);
    if (!kind) return false;
    std::optional<uint16_t> type = bk::ItemKindFromName(*kind);
    if (!type) return item.Fail("\"kind\" is " + KindNamesText() + " (or give \"type\")");
    record.type = *type;
  } else {
    std::optional<uint32_t> type = item.Unsigned("type", 0xFFFF, std::nullopt);
    if (!type) return false;
    record.type = static_cast<uint16_t>(*type);
  }
  std::optional<std::string> name = item.Text("name", std::string());
  // Chained reads again: each runs only after the previous one succeeded.
  std::optional<uint32_t> id = name ? item.Unsigned("id", 0xFFFF, std::nullopt) : std::nullopt;
  std::optional<uint32_t> resource = id ? item.Unsigned("resource", 0xFFFF, 0) : std::nullopt;
  if (!resource) return false;
  record.name = *name;
  record.itemId = static_cast<uint16_t>(*id);
  record.resourceId = static_cast<uint16_t>(*resource);
  if (!ItemRect(item, record)) return false;

  if (item.Has("timing") && !TimingProperty(item, record)) return false;
  if (item.Has("loadPhase")) {
    std::optional<int32_t> phase = item.Signed("loadPhase", kMinInt16, kMaxInt16, std::nullopt);
    if (!phase) return false;
    port::ByteWriter w;
    w.S16BE(static_cast<int16_t>(*phase));
    record.properties.push_back(Property(property::kLoadPhase, w.Take()));
  }
  struct FlagKey {
    const char* key;
    // For example "visible": true adds kHide + 1, and false adds kHide, both with no data.
    uint16_t off;  // property for false; the next key stands for true
  };
  for (FlagKey flag :
       {FlagKey{"enabled", property::kDisable}, FlagKey{"visible", property::kHide},
        FlagKey{"active", property::kDeactivate}, FlagKey{"shown", property::kUnshow}}) {
    if (!item.Has(flag.key)) continue;
    std::optional<bool> on = item.Flag(flag.key, true);
    if (!on) return false;
    record.properties.push_back(Property(static_cast<uint16_t>(flag.off + (*on ? 1 : 0))));
  }
  if (item.Has("pixelHit")) {
    std::optional<bool> on = item.Flag("pixelHit", true);
    if (!on) return false;
    // Two data bytes, 0 then 1 for true or 0 then 0 for false.
    record.properties.push_back(
        Property(property::kPixelHit, {0, static_cast<uint8_t>(*on ? 1 : 0)}));
  }
  if (item.Has("soundOverrides")) {
    std::optional<bool> on = item.Flag("soundOverrides", false);
    if (!on) return false;
    // A false value adds nothing at all.
    if (*on) record.properties.push_back(Property(property::kSoundOverrides));
  }
  if (item.Has("members")) {
    const json& members = item.At("members");
    if (!members.is_array()) return item.Fail("\"members\" must list item ids");
    port::ByteWriter w;
    // A count word, then a zero word before each id; [7, 9] gives 0002 0000 0007 0000 0009.
    w.U16BE(static_cast<uint16_t>(members.size()));
    for (const json& member : members) {
      if (!member.is_number_unsigned() || member.get<uint64_t>() > 0xFFFF) {
        return item.Fail("\"members\" must list item ids");
      }
      w.U16BE(0);
      w.U16BE(static_cast<uint16_t>(member.get<uint64_t>()));
    }
    record.properties.push_back(Property(property::kMembers, w.Take()));
  }
  if (item.Has("properties")) {
    const json& list = item.At("properties");
    if (!list.is_array()) return item.Fail("\"properties\" must be a list");
    for (size_t i = 0; i < list.size(); ++i) {
      Entry given(list[i], item.WhereText() + ".properties[" + std::to_string(i) + "]",
                  item.Context());
      std::optional<ItemProperty> property = ParseProperty(given);
      if (!property) return false;
      record.properties.push_back(std::move(*property));
    }
  }
  if (item.Has("text")) {
    std::optional<std::string> text = item.Text("text", std::nullopt);
    if (!text) return false;
    port::ByteWriter w;
    w.CString(*text);
    record.properties.push_back(Property(property::kScriptText, w.Take()));
  }
  if (item.Has("onLoad")) {
    std::optional<std::string> code = item.Text("onLoad", std::nullopt);
    if (!code) return false;
    port::ByteWriter w;
    // The onLoad property's data is the compile result as a big-endian 32-bit value.
    w.U32BE(CompileSnippet(page, *code));
    record.properties.push_back(Property(property::kLoadScript, w.Take()));
  }
  if (item.Has("on")) {
    const json& handlers = item.At("on");
    if (!handlers.is_array()) return item.Fail("\"on\" must be a list");
    for (size_t i = 0; i < handlers.size(); ++i) {
      Entry handler(handlers[i], item.WhereText() + ".on[" + std::to_string(i) + "]",
                    item.Context());
      bk::ScriptEntry entry;
      if (!Handler(handler, page, false, entry)) return false;
      // Keyed by the entry's entryKind, which Notification changes; other entries keep the
      // ScriptEntry default.
      record.properties.push_back(Property(entry.entryKind, bk::EncodeScriptEntry(entry)));
    }
  }
  page.records.push_back(std::move(record));
  return true;
}

}  // namespace

// The item list and page code go out under the same page id. The second Add is tried only when the
// first one succeeds.
bool BuildPage(Entry& e, BuildContext& context) {
  if (!e.CheckKeys({"id", "name", "flags", "code", "items"})) return false;
  std::optional<uint32_t> id = e.Unsigned("id", 0xFFFF, std::nullopt);
  if (!id) return false;
  PageState page;
  if (e.Has("code")) {
    std::optional<std::string> code = e.Text("code", std::nullopt);
    if (!code) return false;
    // Compiled before any item so it comes first in the module; its result is not kept.
    CompileSnippet(page, *code);
  }
  if (!e.Has("items") || !e.At("items").is_array()) return e.Fail("needs \"items\", a list");
  const json& items = e.At("items");
  for (size_t i = 0; i < items.size(); ++i) {
    Entry item(items[i], e.WhereText() + ".items[" + std::to_string(i) + "]", context);
    if (!BuildItem(item, page)) return false;
  }
  std::string error;
  std::optional<std::vector<uint8_t>> list = EncodeItemList(page.records, &error);
  if (!list) return e.Fail(error);
  std::optional<PageCode> code = bk::PackPageCode(page.code);
  // PackPageCode gives nothing when the code's strings exceed 64 KiB.
  if (!code) return e.Fail("the page code's strings need more than 64 KiB");
  std::optional<std::vector<uint8_t>> bcod = EncodePageCode(*code, &error);
  if (!bcod) return e.Fail(error);
  const uint16_t pageId = static_cast<uint16_t>(*id);
  return e.Add(kTagItemList, pageId, std::move(*list)) &&
         e.Add(kTagPageCode, pageId, std::move(*bcod));
}

// "file" is required. "bookInfo" and "globals" must map names to strings; a missing map stays
// empty. Each proxy needs "file", with "number" defaulting to 0. Each section page needs "key" and
// "file", with "fade" defaulting to false. The outline text is written under outDir at the given
// path.
bool BuildOutline(Entry& e, BuildContext& context) {
  if (!e.CheckKeys({"file", "bookInfo", "proxies", "globals", "sections"})) return false;
  std::optional<std::string> file = e.Text("file", std::nullopt);
  if (!file) return false;
  Outline outline;
  auto textMap = [&e](const char* key, TextMap& into) {
    if (!e.Has(key)) return true;
    const json& map = e.At(key);
    if (!map.is_object()) return e.Fail(std::string("\"") + key + "\" must map names to text");
    for (const auto& [name, value] : map.items()) {
      if (!value.is_string()) return e.Fail(std::string("\"") + key + "\" must map names to text");
      into[name] = value.get<std::string>();
    }
    return true;
  };
  if (!textMap("bookInfo", outline.bookInfo) || !textMap("globals", outline.globals)) return false;
  if (e.Has("proxies")) {
    const json& proxies = e.At("proxies");
    if (!proxies.is_object()) return e.Fail("\"proxies\" must map names to {file, number}");
    for (const auto& [name, value] : proxies.items()) {
      Entry proxy(value, e.WhereText() + ".proxies." + name, context);
      if (!proxy.CheckKeys({"file", "number"})) return false;
      std::optional<std::string> proxyFile = proxy.Text("file", std::nullopt);
      // The placeholder 0 keeps a missing file from reading "number"; the next check reports the
      // failure.
      std::optional<uint32_t> number = proxyFile ? proxy.Unsigned("number", 0xFFFF, 0) : 0;
      if (!proxyFile || !number) return false;
      outline.proxies[name] = ProxyEntry{*proxyFile, static_cast<uint16_t>(*number)};
    }
  }
  if (e.Has("sections")) {
    const json& sections = e.At("sections");
    if (!sections.is_object()) return e.Fail("\"sections\" must map names to page lists");
    for (const auto& [name, pages] : sections.items()) {
      if (!pages.is_array()) return e.Fail("section \"" + name + "\" must be a list of pages");
      for (size_t i = 0; i < pages.size(); ++i) {
        Entry pageEntry(
            pages[i], e.WhereText() + ".sections." + name + "[" + std::to_string(i) + "]", context);
        if (!pageEntry.CheckKeys({"key", "file", "fade"})) return false;
        std::optional<std::string> key = pageEntry.Text("key", std::nullopt);
        std::optional<std::string> pageFile = key ? pageEntry.Text("file", std::nullopt) : key;
        std::optional<bool> fade = pageFile ? pageEntry.Flag("fade", false) : std::nullopt;
        if (!fade) return false;
        outline.pageSections[name].push_back(PageEntry{*key, *pageFile, *fade});
      }
    }
  }
  std::string error;
  std::optional<std::string> text = WriteOutline(outline, &error);
  if (!text) return e.Fail(error);
  std::filesystem::path target = context.outDir / port::PathFromUtf8(*file);
  std::error_code ec;
  // Errors here are ignored; if the directory cannot be made, the write below fails and is
  // reported.
  std::filesystem::create_directories(target.parent_path(), ec);
  if (!port::WriteTextFile(target, *text)) {
    return e.Fail("cannot write " + port::Utf8FromPath(target));
  }
  return true;
}

}  // namespace varrok::build

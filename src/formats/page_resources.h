#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/anim_resources.h"

namespace varrok {

// BITL type codes the engine turns into item kinds (bk::ItemKinds, src/book/item_factory.cpp);
// any other code makes a plain item.
inline constexpr uint16_t kItemPicture = 2;
inline constexpr uint16_t kItemHotspot = 3;
inline constexpr uint16_t kItemAnim = 64;
inline constexpr uint16_t kItemSound = 65;
inline constexpr uint16_t kItemGroup = 66;
inline constexpr uint16_t kItemMovie = 67;
inline constexpr uint16_t kItemPalette = 69;
inline constexpr uint16_t kItemProxy = 70;
inline constexpr uint16_t kItemVectorMotion = 4000;

// Property keys of BITL records that the item kinds read.
namespace property {
inline constexpr uint16_t kMembers = 100;
inline constexpr uint16_t kScript = 102;
inline constexpr uint16_t kNotification = 103;
inline constexpr uint16_t kTiming = 104;
inline constexpr uint16_t kPictureValue = 107;
inline constexpr uint16_t kLoadPhase = 110;
inline constexpr uint16_t kScriptText = 112;
inline constexpr uint16_t kPaletteFade = 114;
// Flag properties, each pair false then true.
inline constexpr uint16_t kDisable = 115;
inline constexpr uint16_t kEnable = 116;
inline constexpr uint16_t kHide = 117;
inline constexpr uint16_t kShow = 118;
inline constexpr uint16_t kDeactivate = 119;
inline constexpr uint16_t kActivate = 120;
inline constexpr uint16_t kUnshow = 121;
inline constexpr uint16_t kShown = 122;
inline constexpr uint16_t kSoundOverrides = 123;
inline constexpr uint16_t kPixelHit = 128;
inline constexpr uint16_t kLoadScript = 404;
}  // namespace property

// The fixed part of a BITL record; the name and the property block follow it.
inline constexpr size_t kItemHeaderSize = 16;
// A record is read while this much of the list remains; the numbers a cut header lacks read as 0.
inline constexpr size_t kMinItemRecordBytes = 10;
// A property entry's key and data length.
inline constexpr size_t kPropertyHeaderSize = 4;

struct ItemProperty {
  uint16_t key = 0;
  std::vector<uint8_t> data;  // cut at the end of its block
  bool operator==(const ItemProperty&) const = default;
};

// One BITL record.
struct ItemRecord {
  Rect16 rect;                           // 0: left, top, right, bottom in page coordinates
  uint16_t type = 0;                     // 8: type code
  uint16_t resourceId = 0;               // 10: id of the item's main resource
  uint16_t itemId = 0;                   // 12: the item's number within the page
  uint16_t propertyLength = 0;           // 14: declared property block length
  std::string name;                      // 16: up to the zero byte (cut at the end of the resource)
  std::vector<ItemProperty> properties;  // after the name's zero byte
  bool operator==(const ItemRecord&) const = default;
};

// Reads the record at offset, tolerating truncation: missing numbers read as 0, the name and
// the property block are cut at the end. next (when given) receives the offset after the
// record's property block, at most the resource size.
ItemRecord ReadItemRecord(std::span<const uint8_t> bytes, size_t offset, size_t* next = nullptr);

// Every record while at least kMinItemRecordBytes remain, each moving on by at least one byte.
// The only reader of item lists: the engine's page loader creates one item per record, and
// `vrk page` lists the same records.
std::vector<ItemRecord> ReadItemList(std::span<const uint8_t> bytes);

// Property entries while a whole 4-byte entry header fits; data is cut at the block's end.
std::vector<ItemProperty> ReadProperties(std::span<const uint8_t> block);

// The name of a property key the item kinds know ("script", "timing", ...), or empty.
std::string_view PropertyKeyName(uint16_t key);

// BCOD: the page's code and its string table.
struct PageCode {
  static constexpr size_t kHeaderSize = 8;  // total length, then code length
  std::vector<uint8_t> code;
  // Offset of the entry from the start of the string table -> text.
  std::map<uint16_t, std::string> strings;
  bool operator==(const PageCode&) const = default;
};

// A string-table entry: two unused bytes, the text and its zero byte.
inline constexpr size_t kStringEntryPrefix = 2;
inline constexpr size_t kStringEntryOverhead = kStringEntryPrefix + 1;

// Reads a BCOD. The code is taken only when it lies wholly inside the resource; then the rest
// is the string table. Entries whose offsets a 16-bit reference cannot reach are not kept.
PageCode ReadPageCode(std::span<const uint8_t> bytes);

}  // namespace varrok

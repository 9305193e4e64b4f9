/*
 * Decodes two page resources: BITL item lists and BCOD page code. ReadItemList walks the list
 * through ReadItemRecord, which reads a fixed header and a zero-terminated name, then hands a
 * block cut to the declared property length to ReadProperties. Short input never fails: missing
 * fields read as 0 and blocks are cut at the end. ReadPageCode keeps the code only when its
 * declared length fits, then indexes the remaining strings by their offset in the table.
 * PropertyKeyName gives display names for known keys.
 */
#include "formats/page_resources.h"

#include <algorithm>

#include "base/bytes.h"

namespace varrok {

namespace {

// String references are 16 bits, so entries starting beyond this offset are not stored.
constexpr size_t kMaxStringOffset = 0xFFFF;

}  // namespace

std::vector<ItemProperty> ReadProperties(std::span<const uint8_t> block) {
  std::vector<ItemProperty> properties;
  port::ByteReader r(block);
  while (r.Has(kPropertyHeaderSize)) {
    ItemProperty property;
    property.key = r.U16BE();
    const uint16_t length = r.U16BE();
    // When the block ends early this yields fewer than length bytes and the loop then stops.
    std::span<const uint8_t> data = r.BytesUpTo(length);
    property.data.assign(data.begin(), data.end());
    properties.push_back(std::move(property));
  }
  return properties;
}

ItemRecord ReadItemRecord(std::span<const uint8_t> bytes, size_t offset, size_t* next) {
  ItemRecord record;
  port::ByteReader r(bytes.subspan(std::min(offset, bytes.size())));
  record.rect = ReadRect16(r);
  record.type = r.U16BE();
  record.resourceId = r.U16BE();
  record.itemId = r.U16BE();
  record.propertyLength = r.U16BE();
  record.name = r.CString();
  // Limiting the block to propertyLength keeps property parsing from running into the next record.
  record.properties = ReadProperties(r.BytesUpTo(record.propertyLength));
  // A reader that ran short reports the whole remaining size, so next lands at the end of bytes
  // and the list loop stops.
  if (next) *next = std::min(offset, bytes.size()) + (r.Ok() ? r.Position() : r.Size());
  return record;
}

std::vector<ItemRecord> ReadItemList(std::span<const uint8_t> bytes) {
  std::vector<ItemRecord> records;
  size_t offset = 0;
  // next is at most bytes.size() and offset + 1 stays below it here, so offset never passes the
  // end and the subtraction cannot wrap.
  while (bytes.size() - offset >= kMinItemRecordBytes) {
    size_t next = 0;
    records.push_back(ReadItemRecord(bytes, offset, &next));
    // A record always moves the reader on, even a cut one.
    offset = std::max(next, offset + 1);
  }
  return records;
}

std::string_view PropertyKeyName(uint16_t key) {
  switch (key) {
    case property::kMembers:
      return "members";
    case property::kScript:
      return "script";
    case property::kNotification:
      return "notification";
    case property::kTiming:
      return "timing";
    case property::kPictureValue:
      return "pictureValue";
    case property::kLoadPhase:
      return "loadPhase";
    case property::kScriptText:
      return "scriptText";
    case property::kPaletteFade:
      return "paletteFade";
    case property::kDisable:
      return "disable";
    case property::kEnable:
      return "enable";
    case property::kHide:
      return "hide";
    case property::kShow:
      return "show";
    case property::kDeactivate:
      return "deactivate";
    case property::kActivate:
      return "activate";
    case property::kUnshow:
      return "unshow";
    case property::kShown:
      return "shown";
    case property::kSoundOverrides:
      return "soundOverrides";
    case property::kPixelHit:
      return "pixelHit";
    case property::kLoadScript:
      return "loadScript";
    default:
      return {};
  }
}

PageCode ReadPageCode(std::span<const uint8_t> bytes) {
  PageCode page;
  if (bytes.size() < PageCode::kHeaderSize) return page;
  // Bytes 4 to 7 hold the code length; the total length in bytes 0 to 3 is not used.
  const size_t codeLength = port::LoadU32BE(&bytes[4]);
  // Comparing against the remaining size avoids adding to codeLength; for a 20-byte resource, a
  // length of 13 exceeds 12 and yields an empty page.
  if (codeLength > bytes.size() - PageCode::kHeaderSize) return page;
  std::span<const uint8_t> code = bytes.subspan(PageCode::kHeaderSize, codeLength);
  page.code.assign(code.begin(), code.end());

  port::ByteReader table(bytes.subspan(PageCode::kHeaderSize + codeLength));
  size_t offset = 0;
  // offset counts each entry's prefix, text and zero byte: "AB" at 0 puts the next entry at 5.
  while (table.Has(kStringEntryPrefix) && offset <= kMaxStringOffset) {
    table.Skip(kStringEntryPrefix);
    std::string text = table.CString();
    const size_t length = text.size();
    page.strings[static_cast<uint16_t>(offset)] = std::move(text);
    offset += length + kStringEntryOverhead;
  }
  return page;
}

}  // namespace varrok

/*
 * Serializes palette, animation, item and page-code resources into their big-endian byte layouts.
 * Each function fills a fresh port::ByteWriter and returns its bytes. The functions are
 * independent, except that EncodeItemList first builds each record's property block through
 * EncodeProperties, so the block's length is known before the record header is written. Where a
 * count or length is narrowed into a fixed-width field, the writer checks it first and returns
 * nothing rather than truncating. Failures that carry a reason set *error only when a pointer is
 * given.
 */
#include "formats/write/resource_writers.h"

#include "base/bytes.h"

namespace varrok {

namespace {

// The largest data an animation operation may carry, because its length is stored in a single
// byte.
constexpr size_t kMaxAnimOpData = 0xFF;
// The largest value a 16-bit count or length field can hold.
constexpr size_t kMaxField16 = 0xFFFF;

// Eight bytes: left, top, right, bottom, each a signed big-endian 16-bit value; the ANI and
// item-list records both use this order.
void WriteRect(port::ByteWriter& out, const Rect16& rect) {
  out.S16BE(rect.left);
  out.S16BE(rect.top);
  out.S16BE(rect.right);
  out.S16BE(rect.bottom);
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodePalette(const Palette& palette, uint16_t first,
                                                  uint16_t count) {
  // The sum is taken in size_t before comparing. For example, first 200 with count 100 ends past
  // the palette and is refused.
  if (size_t{first} + count > kPaletteColors) return std::nullopt;
  port::ByteWriter out;
  out.U16BE(first);
  out.U16BE(count);
  // Four bytes per colour: the three components from palette.rgb, then a zero pad byte. A count of
  // 0 writes only the 4-byte header.
  for (size_t i = first; i < size_t{first} + count; ++i) {
    out.U8(palette.rgb[i * 3]);
    out.U8(palette.rgb[i * 3 + 1]);
    out.U8(palette.rgb[i * 3 + 2]);
    out.U8(0);
  }
  return out.Take();
}

std::vector<uint8_t> EncodeAni(const AniResource& ani) {
  port::ByteWriter out;
  // Thirty bytes in all: a zero word, two 8-byte rectangles, then three 32-bit words of which only
  // the middle one carries data.
  out.U16BE(0);
  WriteRect(out, ani.placement);
  WriteRect(out, ani.clip);
  out.U32BE(0);
  out.U32BE(ani.spriteField);
  out.U32BE(0);
  return out.Take();
}

std::optional<std::vector<uint8_t>> EncodeSpriteList(const SpriteList& list) {
  // Up to 65536 ids are allowed because the first record stores the record count minus one. An
  // empty list still writes one record with script id 0.
  if (list.scriptIds.size() > kMaxField16 + 1) return std::nullopt;
  const size_t records = list.scriptIds.empty() ? 1 : list.scriptIds.size();
  port::ByteWriter out;
  for (size_t k = 0; k < records; ++k) {
    // Only record 0 carries the extra-record count and the shape list id. For example, three ids
    // write 2 and the id in record 0, and zeros in records 1 and 2.
    out.U32BE(k == 0 ? static_cast<uint32_t>(records - 1) : 0);
    out.U32BE(k == 0 ? list.shapeListId : 0);
    out.U32BE(0);
    out.U32BE(list.scriptIds.empty() ? 0 : list.scriptIds[k]);
    out.U32BE(0);
    out.U32BE(0);
  }
  return out.Take();
}

std::optional<std::vector<uint8_t>> EncodeShapes(std::span<const Shape> shapes) {
  if (shapes.size() > kMaxField16) return std::nullopt;
  port::ByteWriter out;
  out.U16BE(static_cast<uint16_t>(shapes.size()));
  for (const Shape& shape : shapes) {
    out.U16BE(shape.bitmapId);
    out.S16BE(shape.registrationX);
    out.S16BE(shape.registrationY);
  }
  return out.Take();
}

std::optional<std::vector<uint8_t>> EncodeAnimScript(std::span<const AnimOp> ops) {
  port::ByteWriter out;
  for (const AnimOp& op : ops) {
    // The end opcode is reserved for the terminator appended after the loop, and the data length
    // must fit the one length byte.
    if (op.opcode == static_cast<uint8_t>(AnimOpcode::End) || op.data.size() > kMaxAnimOpData) {
      return std::nullopt;
    }
    out.U8(op.opcode);
    out.U8(static_cast<uint8_t>(op.data.size()));
    out.Bytes(op.data);
  }
  // The terminator is the end opcode with a zero length. It is written even for an empty list,
  // which gives a 2-byte script.
  out.U8(static_cast<uint8_t>(AnimOpcode::End));
  out.U8(0);
  return out.Take();
}

std::optional<std::vector<uint8_t>> EncodeProperties(std::span<const ItemProperty> properties,
                                                     std::string* error) {
  port::ByteWriter out;
  for (const ItemProperty& property : properties) {
    if (property.data.size() > kMaxField16) {
      if (error) *error = "property " + std::to_string(property.key) + " longer than 65535 bytes";
      return std::nullopt;
    }
    out.U16BE(property.key);
    out.U16BE(static_cast<uint16_t>(property.data.size()));
    out.Bytes(property.data);
  }
  // The whole block must also fit, because EncodeItemList stores its size in 16 bits. For example,
  // two 40000-byte properties each pass the first check but fail here.
  if (out.Size() > kMaxField16) {
    if (error) *error = "property block longer than 65535 bytes";
    return std::nullopt;
  }
  return out.Take();
}

std::optional<std::vector<uint8_t>> EncodeItemList(std::span<const ItemRecord> records,
                                                   std::string* error) {
  port::ByteWriter out;
  for (const ItemRecord& record : records) {
    // Names are written as zero-terminated strings, so an embedded zero would cut the name short.
    if (record.name.find('\0') != std::string::npos) {
      if (error) *error = "item " + std::to_string(record.itemId) + " has a zero byte in its name";
      return std::nullopt;
    }
    // The block is built before anything of this record is written, so its length can go in the
    // header. On failure, EncodeProperties has already set the reason.
    std::optional<std::vector<uint8_t>> block = EncodeProperties(record.properties, error);
    if (!block) return std::nullopt;
    // Record layout: rectangle, type, resource id, item id, property length, the terminated name,
    // then the property bytes.
    WriteRect(out, record.rect);
    out.U16BE(record.type);
    out.U16BE(record.resourceId);
    out.U16BE(record.itemId);
    out.U16BE(static_cast<uint16_t>(block->size()));
    out.CString(record.name);
    out.Bytes(*block);
  }
  return out.Take();
}

std::optional<std::vector<uint8_t>> EncodePageCode(const PageCode& page, std::string* error) {
  // Sets the reason when asked and yields an empty optional, so each check can return in one line.
  auto fail = [error](std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  // Checked first, so the header-plus-code total cannot pass 32 bits through the code alone.
  if (page.code.size() > UINT32_MAX - PageCode::kHeaderSize) return fail("code too long");
  port::ByteWriter table;
  // Offsets are measured from the start of the string table, and each string's entry is placed to
  // start exactly at its offset; offsets must therefore rise.
  for (const auto& [offset, text] : page.strings) {
    if (text.find('\0') != std::string::npos) {
      return fail("string at " + std::to_string(offset) + " has a zero byte");
    }
    // A table already past this offset means the previous entry, or an earlier offset, runs into
    // this one.
    if (table.Size() > offset) {
      return fail("string at " + std::to_string(offset) + " overlaps the one before");
    }
    // A filler entry needs kStringEntryOverhead bytes for its zero word and terminator. For
    // example, with the table at 10 and the next offset at 17, the 7-byte gap gets a dash string
    // of 7 minus that overhead.
    const size_t gap = offset - table.Size();
    if (gap > 0 && gap < kStringEntryOverhead) {
      return fail("no filler entry fits the " + std::to_string(gap) + "-byte gap before " +
                  std::to_string(offset));
    }
    if (gap > 0) {
      table.U16BE(0);
      table.CString(std::string(gap - kStringEntryOverhead, '-'));
    }
    table.U16BE(0);
    table.CString(text);
  }
  port::ByteWriter out;
  // The first word counts the whole resource, header included; the second is the code length, so
  // the table starts right after the code.
  const size_t total = PageCode::kHeaderSize + page.code.size() + table.Size();
  if (total > UINT32_MAX) return fail("page code too long");
  out.U32BE(static_cast<uint32_t>(total));
  out.U32BE(static_cast<uint32_t>(page.code.size()));
  out.Bytes(page.code);
  out.Bytes(table.Data());
  return out.Take();
}

}  // namespace varrok

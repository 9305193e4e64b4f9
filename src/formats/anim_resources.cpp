/*
 * Decodes the big-endian animation resources (ANI , SPR#, SHP#, SCRP) into plain structs and turns
 * script delay and shape values into player values. The readers stop early or give nothing when
 * the data runs short.
 */
#include "formats/anim_resources.h"

#include <algorithm>

#include "base/bytes.h"

namespace varrok {

Rect16 ReadRect16(port::ByteReader& r) {
  Rect16 rect;
  rect.left = r.S16BE();
  rect.top = r.S16BE();
  rect.right = r.S16BE();
  rect.bottom = r.S16BE();
  return rect;
}

namespace {

// Field 3 of a SPR# record: the SCRP id.
constexpr size_t kScriptField = 12;
// Field 1 of record 0: the SHP# id.
constexpr size_t kShapeListField = 4;
// Low half of field 0 of record 0: the number of further records.
constexpr size_t kRecordCountField = 2;

}  // namespace

std::optional<AniResource> ReadAni(std::span<const uint8_t> bytes) {
  if (bytes.size() < AniResource::kMinSize) return std::nullopt;
  port::ByteReader r(bytes);
  // The placement rectangle starts at byte 2.
  r.Skip(2);
  AniResource ani;
  ani.placement = ReadRect16(r);
  ani.clip = ReadRect16(r);
  // The clip ends at 18; the sprite field is at 22.
  r.Skip(4);
  ani.spriteField = r.U32BE();
  return ani;
}

std::optional<SpriteList> ReadSpriteList(std::span<const uint8_t> bytes) {
  if (bytes.size() < SpriteList::kRecordSize) return std::nullopt;
  SpriteList list;
  list.shapeListId = port::LoadU32BE(&bytes[kShapeListField]);
  const size_t further = port::LoadU16BE(&bytes[kRecordCountField]);
  const size_t whole = bytes.size() / SpriteList::kRecordSize;
  // The declared count can exceed the data: 60 bytes hold two whole records, so a count of 5 still
  // yields two script ids.
  const size_t records = std::min(further + 1, whole);
  for (size_t k = 0; k < records; ++k) {
    // Field 3 lies 12 bytes into each 24-byte record.
    list.scriptIds.push_back(port::LoadU32BE(&bytes[k * SpriteList::kRecordSize + kScriptField]));
  }
  return list;
}

std::vector<Shape> ReadShapes(std::span<const uint8_t> bytes) {
  std::vector<Shape> shapes;
  port::ByteReader r(bytes);
  const size_t count = r.U16BE();
  // The declared count is only an upper bound; reading stops at the first entry that does not fit.
  while (shapes.size() < count && r.Has(Shape::kSize)) {
    Shape shape;
    shape.bitmapId = r.U16BE();
    shape.registrationX = r.S16BE();
    shape.registrationY = r.S16BE();
    shapes.push_back(shape);
  }
  return shapes;
}

std::vector<AnimOp> ReadAnimScript(std::span<const uint8_t> bytes) {
  std::vector<AnimOp> ops;
  port::ByteReader r(bytes);
  while (r.Has(2)) {
    const uint8_t opcode = r.U8();
    const uint8_t length = r.U8();
    // An operation whose data passes the end is dropped, along with everything after it.
    if (opcode == static_cast<uint8_t>(AnimOpcode::End) || !r.Has(length)) break;
    std::span<const uint8_t> data = r.Bytes(length);
    ops.push_back(AnimOp{opcode, std::vector<uint8_t>(data.begin(), data.end())});
  }
  return ops;
}

uint32_t DelayFromSixtieths(uint16_t n) {
  // n = 1 gives 16 ms; n = 0 gives 1 ms, not 0.
  return std::max<uint32_t>(1, uint32_t{n} * 1000 / 60);
}

std::optional<uint32_t> DelayFromRate(uint16_t framesPerSecond) {
  if (framesPerSecond == 0) return std::nullopt;
  // Rates above 1000 would give 0 ms and are raised to 1.
  return std::max<uint32_t>(1, 1000u / framesPerSecond);
}

std::optional<size_t> ShapeIndex(uint32_t shapeNumber, size_t shapeCount) {
  if (shapeNumber == 0 || shapeNumber > shapeCount) return std::nullopt;
  // Script shape 1 is index 0.
  return size_t{shapeNumber} - 1;
}

}  // namespace varrok

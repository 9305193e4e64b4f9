#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace port {
class ByteReader;
}

namespace varrok {

struct Rect16 {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;
  bool operator==(const Rect16&) const = default;
};

// Reads left, top, right, bottom as signed big-endian 16-bit numbers.
Rect16 ReadRect16(port::ByteReader& r);

// ANI  resource: an animation's placement and its SPR#.
struct AniResource {
  static constexpr size_t kMinSize = 30;  // shorter ones are not used
  Rect16 placement;                       // 2: left and top are the animation's origin
  Rect16 clip;                            // 10: limits drawing when left < right
  uint32_t spriteField = 0;               // 22: only the low 16 bits can name a SPR#
  uint16_t SpriteId() const { return static_cast<uint16_t>(spriteField); }
  bool operator==(const AniResource&) const = default;
};

// SPR# resource: 24-byte records of six 32-bit fields.
struct SpriteList {
  static constexpr size_t kRecordSize = 24;
  uint32_t shapeListId = 0;  // record 0, field 1: id of the SHP#
  // Field 3 of record 0, then of records 1 to N (N = low half of record 0's field 0), as far
  // as the resource holds whole records. 0 means the record has no script.
  std::vector<uint32_t> scriptIds;
  bool operator==(const SpriteList&) const = default;
};

// One entry of a SHP# resource. Shapes are numbered from 1 in the scripts.
struct Shape {
  static constexpr size_t kSize = 6;
  uint16_t bitmapId = 0;      // tBMP id
  int16_t registrationX = 0;  // subtracted from the drawing position
  int16_t registrationY = 0;
  bool operator==(const Shape&) const = default;
};

// One SCRP operation: opcode, then a length byte and that many data bytes.
struct AnimOp {
  uint8_t opcode = 0;
  std::vector<uint8_t> data;
  bool operator==(const AnimOp&) const = default;
};

// SCRP opcodes the animation player acts on; others have no effect.
enum class AnimOpcode : uint8_t {
  End = 0,
  Broadcast = 2,       // 2-byte message value
  DelaySixtieths = 3,  // 2-byte n
  Position = 5,        // 2-byte x, 2-byte y, signed
  Show = 6,
  SelectShape = 7,  // 2-byte shape number
  WaitFrame = 8,    // 4-byte frame count
  StartSound = 10,  // 2-byte tWAV id
  WaitSound = 11,   // 2-byte tWAV id
  StopSound = 12,
  StopSound2 = 13,
  DelayRate = 14,  // 2-byte frames per second
  Hold = 15,       // 4-byte step count
};

// Nothing when the resource is shorter than AniResource::kMinSize.
[[nodiscard]] std::optional<AniResource> ReadAni(std::span<const uint8_t> bytes);
// Nothing when the resource holds no whole first record.
[[nodiscard]] std::optional<SpriteList> ReadSpriteList(std::span<const uint8_t> bytes);
// Shapes while a whole entry fits, up to the declared count.
std::vector<Shape> ReadShapes(std::span<const uint8_t> bytes);
// Operations up to an end opcode, an operation whose data passes the end, or fewer than two
// bytes left.
std::vector<AnimOp> ReadAnimScript(std::span<const uint8_t> bytes);

// Frame delay of operation 3: n sixtieths of a second in whole milliseconds, at least 1.
uint32_t DelayFromSixtieths(uint16_t n);
// Frame delay of operation 14: 1000 / f ms, at least 1; nothing (delay unchanged) for f = 0.
[[nodiscard]] std::optional<uint32_t> DelayFromRate(uint16_t framesPerSecond);
// The 0-based index of the shape a script number selects, or nothing for 0 and numbers beyond
// the shape count.
[[nodiscard]] std::optional<size_t> ShapeIndex(uint32_t shapeNumber, size_t shapeCount);

}  // namespace varrok

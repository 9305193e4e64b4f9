#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/anim_resources.h"
#include "formats/page_resources.h"
#include "formats/palette.h"

namespace varrok {

// tPAL setting colours first .. first + count - 1 from palette. Nothing when the range passes
// index 255.
[[nodiscard]] std::optional<std::vector<uint8_t>> EncodePalette(const Palette& palette,
                                                                uint16_t first = 0,
                                                                uint16_t count = 256);

// ANI : 30 bytes.
std::vector<uint8_t> EncodeAni(const AniResource& ani);
// SPR#: one 24-byte record per script id (at least one; an empty list writes a record with no
// script). Nothing for more than 65536 scripts.
[[nodiscard]] std::optional<std::vector<uint8_t>> EncodeSpriteList(const SpriteList& list);
// SHP#: the count, then 6 bytes per shape. Nothing for more than 65535 shapes.
[[nodiscard]] std::optional<std::vector<uint8_t>> EncodeShapes(std::span<const Shape> shapes);
// SCRP: the operations and a closing end operation. Nothing when an operation is the end
// opcode or its data passes 255 bytes.
[[nodiscard]] std::optional<std::vector<uint8_t>> EncodeAnimScript(std::span<const AnimOp> ops);

// BITL records (propertyLength is computed, not taken from the records). Nothing, with the
// reason, for a name with a zero byte or a property that does not fit its 16-bit lengths.
[[nodiscard]] std::optional<std::vector<uint8_t>> EncodeItemList(
    std::span<const ItemRecord> records, std::string* error = nullptr);
[[nodiscard]] std::optional<std::vector<uint8_t>> EncodeProperties(
    std::span<const ItemProperty> properties, std::string* error = nullptr);

// BCOD with every string at its offset. Gaps between strings are filled with unused entries,
// which needs a gap of at least 3 bytes; nothing, with the reason, for a gap of 1 or 2, a
// string that overlaps the next offset, or a string with a zero byte.
[[nodiscard]] std::optional<std::vector<uint8_t>> EncodePageCode(const PageCode& page,
                                                                 std::string* error = nullptr);

}  // namespace varrok

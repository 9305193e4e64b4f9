#include <gtest/gtest.h>

#include <vector>

#include "base/bytes.h"
#include "formats/anim_resources.h"
#include "formats/page_resources.h"
#include "formats/write/resource_writers.h"

namespace varrok {
namespace {

TEST(AnimResources, RoundTripThroughTheWriters) {
  AniResource ani{{-5, 10, 300, 200}, {0, 0, 640, 480}, 0x00010007};
  std::vector<uint8_t> aniBytes = EncodeAni(ani);
  ASSERT_EQ(aniBytes.size(), AniResource::kMinSize);
  std::optional<AniResource> readAni = ReadAni(aniBytes);
  ASSERT_TRUE(readAni);
  EXPECT_EQ(*readAni, ani);
  EXPECT_EQ(readAni->SpriteId(), 7);  // only the low half can match an id

  SpriteList sprites{300, {11, 0, 13}};
  std::optional<SpriteList> readSprites = ReadSpriteList(*EncodeSpriteList(sprites));
  ASSERT_TRUE(readSprites);
  EXPECT_EQ(*readSprites, sprites);

  std::vector<Shape> shapes = {{128, -3, 4}, {129, 0, 0}};
  EXPECT_EQ(ReadShapes(*EncodeShapes(shapes)), shapes);

  std::vector<AnimOp> ops = {
      {7, {0, 1}}, {5, {0xFF, 0xFE, 0, 2}}, {6, {}}, {99, std::vector<uint8_t>(255, 1)}};
  EXPECT_EQ(ReadAnimScript(*EncodeAnimScript(ops)), ops);
  EXPECT_FALSE(EncodeAnimScript(std::vector<AnimOp>{{0, {}}}));
  EXPECT_FALSE(EncodeAnimScript(std::vector<AnimOp>{{3, std::vector<uint8_t>(256)}}));
}

TEST(AnimResources, ReadingLimits) {
  EXPECT_FALSE(ReadAni(std::vector<uint8_t>(28)));
  EXPECT_TRUE(ReadAni(std::vector<uint8_t>(30)));

  // Count 2 but only one whole entry (and a partial one).
  const std::vector<uint8_t> shapes = {0, 2, 0, 9, 0, 1, 0, 2, 0, 10, 0};
  ASSERT_EQ(ReadShapes(shapes).size(), 1u);
  EXPECT_EQ(ReadShapes(shapes)[0], (Shape{9, 1, 2}));
  EXPECT_TRUE(ReadShapes(std::vector<uint8_t>{0}).empty());

  // Record 0 announces 3 further records, the resource holds one: scripts of records 0 and 1.
  std::vector<uint8_t> sprites = *EncodeSpriteList(SpriteList{5, {21, 22, 23, 24}});
  sprites.resize(2 * SpriteList::kRecordSize + 23);
  std::optional<SpriteList> list = ReadSpriteList(sprites);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->shapeListId, 5u);
  EXPECT_EQ(list->scriptIds, (std::vector<uint32_t>{21, 22}));
  EXPECT_FALSE(ReadSpriteList(std::vector<uint8_t>(23)));

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t ops;
  };
  const std::vector<Case> scripts = {
      {"StopsAtEndOpcode", {6, 0, 0, 0, 6, 0}, 1},
      {"LastLengthOneBytePastEnd", {6, 0, 7, 2, 0, 1, 3, 2, 0}, 2},
      {"OneByteLeft", {6, 0, 6}, 1},
      {"Empty", {}, 0},
  };
  for (const Case& c : scripts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAnimScript(c.bytes).size(), c.ops);
  }
}

TEST(AnimResources, DelaysAndShapeNumbers) {
  EXPECT_EQ(DelayFromRate(3), 333u);
  EXPECT_EQ(DelayFromRate(2000), 1u);
  EXPECT_FALSE(DelayFromRate(0));
  EXPECT_EQ(DelayFromSixtieths(1), 16u);
  EXPECT_EQ(DelayFromSixtieths(0), 1u);
  EXPECT_EQ(DelayFromSixtieths(60), 1000u);
  EXPECT_EQ(ShapeIndex(1, 2), 0u);
  EXPECT_EQ(ShapeIndex(2, 2), 1u);
  EXPECT_FALSE(ShapeIndex(3, 2));
  EXPECT_FALSE(ShapeIndex(0, 2));
}

ItemRecord Record(std::string name, std::vector<ItemProperty> properties) {
  ItemRecord record;
  record.rect = {-1, 2, 30, 40};
  record.type = kItemAnim;
  record.resourceId = 500;
  record.itemId = 3;
  record.name = std::move(name);
  record.properties = std::move(properties);
  return record;
}

TEST(ItemList, RoundTripThroughTheWriter) {
  std::vector<ItemRecord> records = {
      Record("door", {{102, {0, 1, 2, 3, 4, 5}}, {118, {}}, {404, {0, 0, 0, 9}}}),
      Record("", {}),
  };
  std::string error;
  std::optional<std::vector<uint8_t>> bytes = EncodeItemList(records, &error);
  ASSERT_TRUE(bytes) << error;
  std::vector<ItemRecord> read = ReadItemList(*bytes);
  records[0].propertyLength = 22;
  EXPECT_EQ(read, records);

  records[1].name = std::string("a\0b", 3);
  EXPECT_FALSE(EncodeItemList(records, &error));
}

TEST(ItemList, TruncationRules) {
  // 16 header bytes and a zero byte, P = 0: one object, empty name and properties.
  std::vector<uint8_t> minimal(17, 0);
  std::vector<ItemRecord> read = ReadItemList(minimal);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, "");
  EXPECT_TRUE(read[0].properties.empty());

  // A last record ending 3 bytes before the end: the 3 bytes are ignored.
  std::vector<uint8_t> twoAndCrumbs =
      *EncodeItemList(std::vector{Record("a", {}), Record("b", {})});
  twoAndCrumbs.insert(twoAndCrumbs.end(), {1, 2, 3});
  EXPECT_EQ(ReadItemList(twoAndCrumbs).size(), 2u);

  // 10 to 15 bytes left still make a record (rect and type; the rest reads as 0), as the
  // engine's loader creates an item for them.
  std::vector<uint8_t> twoAndAHead = *EncodeItemList(std::vector{Record("a", {}), Record("b", {})});
  twoAndAHead.insert(twoAndAHead.end(), {0, 1, 0, 2, 0, 3, 0, 4, 0, 66, 0, 9});
  read = ReadItemList(twoAndAHead);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[2].rect.right, 3);
  EXPECT_EQ(read[2].type, 66);
  EXPECT_EQ(read[2].resourceId, 9);
  EXPECT_EQ(read[2].itemId, 0);
  EXPECT_EQ(read[2].name, "");

  // Key 5, length 10, only 6 data bytes left in the block.
  port::ByteWriter w;
  w.Zeros(14);
  w.U16BE(4 + 6);
  w.CString("x");
  w.U16BE(5);
  w.U16BE(10);
  w.Bytes(std::vector<uint8_t>{1, 2, 3, 4, 5, 6});
  read = ReadItemList(w.Data());
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(read[0].properties.size(), 1u);
  EXPECT_EQ(read[0].properties[0], (ItemProperty{5, {1, 2, 3, 4, 5, 6}}));

  // A name without its zero byte and a block past the end are cut at the end.
  port::ByteWriter cut;
  cut.Zeros(14);
  cut.U16BE(100);
  cut.Text("unterminated");
  read = ReadItemList(cut.Data());
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, "unterminated");
  EXPECT_EQ(read[0].propertyLength, 100);

  // Fewer than 4 bytes left in a block end the walk.
  EXPECT_EQ(ReadProperties(std::vector<uint8_t>{0, 1, 0}).size(), 0u);
  EXPECT_EQ(ReadProperties(std::vector<uint8_t>{0, 1, 0, 0, 9, 9, 9}).size(), 1u);
}

TEST(ItemList, SingleRecordReadToleratesTruncation) {
  std::vector<uint8_t> bytes = *EncodeItemList(std::vector{Record("lamp", {{110, {0, 2}}})});
  size_t next = 0;
  ItemRecord whole = ReadItemRecord(bytes, 0, &next);
  EXPECT_EQ(next, bytes.size());
  EXPECT_EQ(whole.name, "lamp");

  // Only 12 bytes: item id read, property length and name missing.
  ItemRecord partial = ReadItemRecord(std::span(bytes).first(12), 0, &next);
  EXPECT_EQ(next, 12u);
  EXPECT_EQ(partial.resourceId, 500);
  EXPECT_EQ(partial.itemId, 0);
  EXPECT_EQ(partial.propertyLength, 0);
  EXPECT_EQ(partial.name, "");

  ItemRecord beyond = ReadItemRecord(bytes, bytes.size() + 5, &next);
  EXPECT_EQ(next, bytes.size());
  EXPECT_EQ(beyond.type, 0);
}

TEST(PageCode, StringTableRoundTripAndGaps) {
  PageCode page;
  page.code = {0x06, 0x00, 0x05, 0x08};
  page.strings = {{0, "AB"}, {5, "C"}, {0xF000, "late"}};
  std::string error;
  std::optional<std::vector<uint8_t>> bytes = EncodePageCode(page, &error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(port::LoadU32BE(bytes->data()), bytes->size());
  PageCode read = ReadPageCode(*bytes);
  EXPECT_EQ(read.code, page.code);
  EXPECT_EQ(read.strings.at(0), "AB");
  EXPECT_EQ(read.strings.at(5), "C");
  EXPECT_EQ(read.strings.at(0xF000), "late");
  EXPECT_EQ(read.strings.size(), 4u);  // with the filler entry before 0xF000

  page.strings = {{0, "AB"}, {6, "C"}};
  EXPECT_FALSE(EncodePageCode(page, &error)) << "a 1-byte gap cannot hold an entry";
  page.strings = {{0, "AB"}, {4, "C"}};
  EXPECT_FALSE(EncodePageCode(page, &error));
}

TEST(PageCode, ReadingRules) {
  // Code length past the end: no code and no strings.
  EXPECT_EQ(ReadPageCode(std::vector<uint8_t>{0, 0, 0, 9, 0, 0, 0, 2, 1}), PageCode{});
  EXPECT_EQ(ReadPageCode(std::vector<uint8_t>{0, 0, 0}), PageCode{});
  // The last string may end at the end of the resource.
  PageCode read = ReadPageCode(
      std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 0x08, 0, 0, 'h', 'i', 0, 0, 0, 'y', 'o'});
  EXPECT_EQ(read.code, (std::vector<uint8_t>{0x08}));
  EXPECT_EQ(read.strings, (std::map<uint16_t, std::string>{{0, "hi"}, {5, "yo"}}));
}

}  // namespace
}  // namespace varrok

/*
 * Exercises ByteReader and ByteWriter over in-memory byte vectors. It covers reads in both byte
 * orders, and a failure flag that stays set and turns later reads into zeros and empty results. It
 * also covers NUL-terminated strings, reads clamped to what remains, a writer placeholder patched
 * before reading back, and FourCC packing checked at compile time.
 */
#include "base/bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace port {
namespace {

TEST(ByteReader, ReadsBothByteOrders) {
  const std::vector<uint8_t> data = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  ByteReader r(data);
  EXPECT_EQ(r.U16BE(), 0x1234);
  // The four bytes after 0x12 0x34 are read least significant first, so 0x56 0x78 0x9A 0xBC gives
  // 0xBC9A7856.
  EXPECT_EQ(r.U32LE(), 0xBC9A7856u);
  EXPECT_TRUE(r.Ok());
  EXPECT_TRUE(r.AtEnd());
}

TEST(ByteReader, FailureIsStickyAndReadsZero) {
  const std::vector<uint8_t> data = {0xFF, 0xFF, 0xFF};
  ByteReader r(data);
  EXPECT_EQ(r.U32BE(), 0u);  // one byte short
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.U8(), 0);  // still failed although a byte remains
  EXPECT_TRUE(r.Bytes(1).empty());
}

TEST(ByteReader, CStringWithAndWithoutTerminator) {
  const std::vector<uint8_t> data = {'a', 'b', 0, 'c', 'd'};
  ByteReader r(data);
  EXPECT_EQ(r.CString(), "ab");
  // The terminator is consumed: two characters plus the NUL leave the position at 3.
  EXPECT_EQ(r.Position(), 3u);
  EXPECT_EQ(r.CString(), "cd");  // runs to the end without failing
  EXPECT_TRUE(r.Ok());
  EXPECT_TRUE(r.AtEnd());
}

TEST(ByteReader, BytesUpToCutsAtTheEnd) {
  const std::vector<uint8_t> data = {1, 2, 3};
  ByteReader r(data);
  r.Skip(1);
  EXPECT_EQ(r.BytesUpTo(10).size(), 2u);
  EXPECT_TRUE(r.Ok());
}

TEST(ByteWriter, RoundTripsThroughReader) {
  ByteWriter w;
  w.U16BE(0xBEEF);
  w.S32BE(-2);
  w.U16LE(0x1234);
  w.CString("hi");
  w.U32BE(0);
  // Size() - 4 is the offset of the zero placeholder just written, 11 here: 2 + 4 + 2 bytes, then
  // 3 for "hi" and its NUL.
  w.PatchU32BE(w.Size() - 4, 0xCAFEBABE);
  ByteReader r(w.Data());
  EXPECT_EQ(r.U16BE(), 0xBEEF);
  EXPECT_EQ(r.S32BE(), -2);
  EXPECT_EQ(r.U16LE(), 0x1234);
  EXPECT_EQ(r.CString(), "hi");
  EXPECT_EQ(r.U32BE(), 0xCAFEBABEu);
  EXPECT_TRUE(r.AtEnd());
}

TEST(FourCC, IsBigEndian) {
  static_assert(FourCC("tBMP") == 0x74424D50u);
  static_assert(FourCC("ANI ") == 0x414E4920u);
}

}  // namespace
}  // namespace port

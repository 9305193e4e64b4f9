/*
 * Tests bitmap decoding in raw, RLE8 and LZ-packed forms, the LZ unpacker on its own, the bitmap
 * writer and LZ packer by round trip, and the palette parser's size rules. Small builders make
 * images by hand: Header writes the four big-endian header words, RleRow adds one run-length row
 * with its byte count, and LzBitmap wraps a stream in the 10-byte block head of unpacked length,
 * packed length and window. Broken input is expected to give valid false and no pixels, while the
 * writers return no value and may set an error.
 */
#include "formats/bitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/bytes.h"
#include "formats/palette.h"
#include "formats/write/bitmap_writer.h"
#include "formats/write/resource_writers.h"

namespace varrok {
namespace {

std::vector<uint8_t> Header(uint16_t width, uint16_t height, uint16_t bytesPerRow, uint16_t format,
                            std::vector<uint8_t> data = {}) {
  port::ByteWriter w;
  w.U16BE(width);
  w.U16BE(height);
  w.U16BE(bytesPerRow);
  w.U16BE(format);
  w.Bytes(data);
  return w.Take();
}

// An RLE8 bitmap of one row with the given codes.
std::vector<uint8_t> RleRow(uint16_t width, std::vector<uint8_t> codes) {
  // The row's code byte count comes first as a big-endian 16-bit number; bytesPerRow is 0 in these
  // RLE images.
  std::vector<uint8_t> data = {static_cast<uint8_t>(codes.size() >> 8),
                               static_cast<uint8_t>(codes.size())};
  data.insert(data.end(), codes.begin(), codes.end());
  // Format 0x12 is the RLE8 form these cases decode; the cases below refuse 0x11, 0x22 and 0x202,
  // and LzBitmap uses 0x102.
  return Header(width, 1, 0, 0x12, data);
}

std::vector<uint8_t> LzBitmap(uint32_t unpacked, uint32_t packedLength, uint16_t window,
                              std::vector<uint8_t> stream, uint16_t width, uint16_t height) {
  port::ByteWriter w;
  w.U32BE(unpacked);
  w.U32BE(packedLength);
  w.U16BE(window);
  w.Bytes(stream);
  // bytesPerRow equals width, so the unpacked data must hold width * height bytes of rows.
  return Header(width, height, width, 0x102, w.Take());
}

TEST(DecodeBitmap, RawRowsSkipPaddingAndMaskTheSize) {
  // Width bytes C0 03: the top two bits are dropped, leaving 3.
  std::vector<uint8_t> bytes = Header(0xC003, 2, 4, 0x0002, {1, 2, 3, 99, 4, 5, 6});
  // Rows are 4 bytes, of which only the first 3 are pixels; the 99 is padding and is left out of
  // the output.
  EXPECT_FALSE(DecodeBitmap(bytes).valid) << "7 data bytes for 2 rows of 4";
  bytes.push_back(98);
  Bitmap bitmap = DecodeBitmap(bytes);
  ASSERT_TRUE(bitmap.valid);
  EXPECT_EQ(bitmap.width, 3);
  EXPECT_EQ(bitmap.height, 2);
  EXPECT_EQ(bitmap.format, 0x0002);
  EXPECT_EQ(bitmap.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  // 0xC280 masks to 0x280 = 640.
  EXPECT_EQ(DecodeBitmap(Header(0xC280, 1, 0x280, 2, std::vector<uint8_t>(640))).width, 640);
}

TEST(DecodeBitmap, Rle8Rows) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> pixels;  // empty: invalid
  };
  // A code with the top bit set repeats the next byte (code & 0x7F) + 1 times, so 0x84 gives 5; a
  // code below 0x80 copies the next code + 1 bytes, so 0x01 copies 2. Runs and literals that pass
  // the row's width are cut there, a row whose codes run out before it is full is refused, and at
  // most one spare byte may follow a full row.
  const std::vector<Case> cases = {
      {"RunOfFive", RleRow(5, {0x84, 0x07}), {7, 7, 7, 7, 7}},
      {"OneSpareByte", RleRow(5, {0x84, 0x07, 0x00}), {7, 7, 7, 7, 7}},
      {"TwoSpareBytes", RleRow(5, {0x84, 0x07, 0x00, 0x00}), {}},
      {"RunOvershootIsCut", RleRow(5, {0x85, 0x07}), {7, 7, 7, 7, 7}},
      {"LiteralThenRun", RleRow(4, {0x01, 1, 2, 0x81, 3}), {1, 2, 3, 3}},
      {"LiteralOvershootIsCut", RleRow(2, {0x03, 1, 2}), {1, 2}},
      {"RowEndsEarly", RleRow(5, {0x83, 0x07}), {}},
      {"RunWithoutValue", RleRow(5, {0x84}), {}},
      {"LiteralPastRow", RleRow(3, {0x02, 1, 2}), {}},
      {"NoRowLength", Header(1, 1, 0, 0x12, {0x00}), {}},
      {"RowLengthPastData", Header(1, 1, 0, 0x12, {0x00, 0x03, 0x80, 1}), {}},
      {"SecondRowMissing", Header(1, 2, 0, 0x12, {0x00, 0x02, 0x80, 1}), {}},
      {"ZeroWidth", Header(0x4000, 1, 0, 0x12, {0x00, 0x02, 0x80, 1}), {}},
      {"ZeroHeight", Header(1, 0xC000, 0, 0x12, {0x00, 0x02, 0x80, 1}), {}},
      {"FourBitDepth", Header(1, 1, 0, 0x11, {0x00, 0x02, 0x80, 1}), {}},
      {"UnknownMode", Header(1, 1, 1, 0x22, {0x00, 0x02, 0x80, 1}), {}},
      {"UnknownPacking", Header(1, 1, 1, 0x202, {1}), {}},
      {"ShortHeader", {0, 1, 0, 1, 0, 1, 0}, {}},
      // 16383 x 16383 from a few bytes: refused without allocating 268 MB.
      {"HugeFromNothing", Header(0x3FFF, 0x3FFF, 0, 0x12, {0x00, 0x02, 0xFF, 0}), {}},
  };
  // An empty expected vector marks the invalid cases, which must also leave pixels empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap bitmap = DecodeBitmap(c.bytes);
    EXPECT_EQ(bitmap.valid, !c.pixels.empty());
    EXPECT_EQ(bitmap.pixels, c.pixels);
  }
}

TEST(UnpackLz, LiteralsAndTheFirstBackReference) {
  // Eight literals, then a copy of 3 from window position 958 (= 1024 - 66), where the first
  // literal was written.
  const std::vector<uint8_t> stream = {0xFF, 'a', 'b', 'c',  'd',  'e',
                                       'f',  'g', 'h', 0x00, 0x03, 0xBE};
  std::vector<uint8_t> out;
  // Flag bits are read from the lowest up, 1 for a literal byte and 0 for a two-byte big-endian
  // copy word; 0x03BE gives position 0x3BE = 958 and length (0x03BE >> 10) + 3 = 3.
  ASSERT_TRUE(UnpackLz(stream, 1024, 11, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "abcdefghabc");
  // The copy is cut when the wanted length is reached mid-way.
  ASSERT_TRUE(UnpackLz(stream, 1024, 9, out));
  EXPECT_EQ(out.size(), 9u);
  // Ending exactly at the wanted length is fine; one byte short is not.
  ASSERT_TRUE(UnpackLz(std::span(stream).first(9), 1024, 8, out));
  // Eight bytes hold the flag and only seven of the eight literals.
  EXPECT_FALSE(UnpackLz(std::span(stream).first(8), 1024, 8, out));
  EXPECT_FALSE(UnpackLz(std::span(stream).first(11), 1024, 11, out)) << "half a copy word";
  // A copy that reads what it has just written repeats the pattern; the initial window is 0.
  const std::vector<uint8_t> overlap = {0x01, 'x', 0x0F, 0xBE, 0x00, 0x00};
  // Flag 0x01 makes x a literal at 958, word 0x0FBE copies 6 from 958 while writing from 959, and
  // word 0x0000 copies zeros from position 0, cut after one byte to reach 8.
  ASSERT_TRUE(UnpackLz(overlap, 1024, 8, out));
  EXPECT_EQ(out, (std::vector<uint8_t>{'x', 'x', 'x', 'x', 'x', 'x', 'x', 0}));
}

TEST(UnpackLz, CopiesReachingTheInitialZerosAndAWholeWindowBack) {
  // Window 128 starts writing at 62. Two literals, then a copy of 4 from 60: two initial zeros,
  // then the two literals again.
  std::vector<uint8_t> out;
  // Flag 0x03: two literals, then word 0x043C: position 0x3C = 60, length 1 + 3 = 4.
  ASSERT_TRUE(UnpackLz(std::vector<uint8_t>{0x03, 'a', 'b', 0x04, 60}, 128, 6, out));
  EXPECT_EQ(out, (std::vector<uint8_t>{'a', 'b', 0, 0, 'a', 'b'}));

  // 128 literals fill the window; a copy from the write position itself (62 again) reads the
  // oldest byte before overwriting it.
  std::vector<uint8_t> stream;
  for (int i = 0; i < 128; ++i) {
    if (i % 8 == 0) stream.push_back(0xFF);
    stream.push_back(static_cast<uint8_t>(i + 1));
  }
  stream.insert(stream.end(), {0x00, 0x00, 62});
  // Word 0x003E means position 62 and length 3; the 128 literals wrapped the window exactly once,
  // so 1, 2 and 3 are what lies there.
  ASSERT_TRUE(UnpackLz(stream, 128, 131, out));
  EXPECT_EQ(out[128], 1);
  EXPECT_EQ(out[129], 2);
  EXPECT_EQ(out[130], 3);
}

TEST(UnpackLz, WindowMustBeAPowerOfTwoAbove66) {
  const std::vector<uint8_t> stream = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> out;
  // 64 fails the above-66 rule; 0, 66, 100 and 1000 are not powers of two.
  for (uint32_t window : {0u, 64u, 66u, 100u, 1000u}) {
    EXPECT_FALSE(UnpackLz(stream, window, 8, out)) << window;
  }
  for (uint32_t window : {128u, 1024u, 32768u}) {
    EXPECT_TRUE(UnpackLz(stream, window, 8, out)) << window;
  }
}

TEST(UnpackLz, WideWindowsTakeThePositionFromTheLowBits) {
  // Window 4096: position = word & 4095, length = (word >> 10) + 3. The zero window start is at
  // 4030 = 0xFBE; word 0xFFBE gives position 0xFBE and length 63 + 3.
  const std::vector<uint8_t> stream = {0x01, 'q', 0xFF, 0xBE};
  std::vector<uint8_t> out;
  ASSERT_TRUE(UnpackLz(stream, 4096, 67, out));
  EXPECT_EQ(out, std::vector<uint8_t>(67, 'q'));
}

TEST(DecodeBitmap, LzBlockRules) {
  const std::vector<uint8_t> stream = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
  // Eight literals fill a 4 by 2 bitmap, and packed length 9 is the whole stream.
  EXPECT_TRUE(DecodeBitmap(LzBitmap(8, 9, 1024, stream, 4, 2)).valid);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Each case breaks one rule: a window that is not a power of two above 66, a packed length past
  // the data, an unpacked length over 64 MiB (0x4000000), a stream that yields fewer bytes than
  // claimed, fewer unpacked bytes than width * height, or fewer than the 10 head bytes.
  const std::vector<Case> invalid = {
      {"Window100", LzBitmap(8, 9, 100, stream, 4, 2)},
      {"Window64", LzBitmap(8, 9, 64, stream, 4, 2)},
      {"PackedLengthPastEnd", LzBitmap(8, 10, 1024, stream, 4, 2)},
      {"UnpackedAbove64MiB", LzBitmap(0x4000001, 9, 1024, stream, 4, 2)},
      {"StreamTooShort", LzBitmap(9, 9, 1024, stream, 4, 2)},
      {"UnpackedShortOfRows", LzBitmap(8, 9, 1024, stream, 4, 3)},
      {"NoBlockHeader", Header(4, 2, 4, 0x102, {0, 0, 0, 8, 0, 0, 0, 0, 4})},
  };
  for (const Case& c : invalid) {
    SCOPED_TRACE(c.name);
    Bitmap bitmap = DecodeBitmap(c.bytes);
    EXPECT_FALSE(bitmap.valid);
    EXPECT_TRUE(bitmap.pixels.empty());
  }
}

std::vector<uint8_t> TestPicture(uint32_t width, uint32_t height, uint32_t seed) {
  // Flat areas, gradients and noise: runs, literals and repeats all occur.
  std::mt19937 random(seed);
  std::vector<uint8_t> pixels(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t v = 0;
      if (y < height / 3)
        v = static_cast<uint8_t>(x / 7);
      else if (y < 2 * height / 3)
        v = static_cast<uint8_t>((x / 16 + y / 16) % 3 * 40);
      else
        v = static_cast<uint8_t>(random() % 4 == 0 ? random() : 200);
      pixels[size_t{y} * width + x] = v;
    }
  }
  return pixels;
}

TEST(BitmapWriter, RoundTripsEveryEncoding) {
  struct Case {
    const char* name;
    BitmapEncoding encoding;
  };
  const std::vector<Case> cases = {
      {"Raw", {BitmapDrawMode::Raw, false, 0, 0}},
      {"RawPadded", {BitmapDrawMode::Raw, false, 0, 300}},
      {"Rle8", {BitmapDrawMode::Rle8, false, 0, 0}},
      {"RawLz128", {BitmapDrawMode::Raw, true, 128, 0}},
      {"RawLz1024", {BitmapDrawMode::Raw, true, 1024, 0}},
      {"Rle8Lz2048", {BitmapDrawMode::Rle8, true, 2048, 0}},
      {"RawLz4096", {BitmapDrawMode::Raw, true, 4096, 0}},
      {"RawLz32768", {BitmapDrawMode::Raw, true, 32768, 0}},
  };
  const uint32_t width = 257;
  const uint32_t height = 61;
  const std::vector<uint8_t> pixels = TestPicture(width, height, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::optional<std::vector<uint8_t>> bytes =
        EncodeBitmap(width, height, pixels, c.encoding, &error);
    ASSERT_TRUE(bytes) << error;
    Bitmap bitmap = DecodeBitmap(*bytes);
    ASSERT_TRUE(bitmap.valid);
    EXPECT_EQ(bitmap.width, 257);
    EXPECT_EQ(bitmap.pixels, pixels);
    if (c.encoding.lz) {
      // Bytes 8 to 11 are the LZ block's unpacked length, right after the 8-byte bitmap header.
      const size_t unpacked = port::LoadU32BE(&(*bytes)[8]);
      EXPECT_LT(bytes->size(), unpacked * 3 / 4) << "the packer should find matches";
    }
  }
}

TEST(PackLz, RoundTripsAwkwardData) {
  std::mt19937 random(7);
  std::vector<std::vector<uint8_t>> inputs = {
      {},
      {0},
      std::vector<uint8_t>(5000, 0),  // zeros match the window's initial contents
      std::vector<uint8_t>(5000, 0xAB),
  };
  std::vector<uint8_t> noise(20000);
  for (uint8_t& b : noise)
    b = static_cast<uint8_t>(random() % 6);
  inputs.push_back(noise);
  std::vector<uint8_t> repeats;
  // Rows of 70 to 109 bytes repeat one pattern, so matches sit at varying distances.
  for (int i = 0; i < 300; ++i) {
    for (int j = 0; j < 70 + i % 40; ++j)
      repeats.push_back(static_cast<uint8_t>(j * 13 + i % 3));
  }
  inputs.push_back(repeats);
  for (uint32_t window : {128u, 1024u, 2048u, 8192u, 32768u}) {
    for (const std::vector<uint8_t>& input : inputs) {
      SCOPED_TRACE(testing::Message() << "window " << window << " size " << input.size());
      std::optional<std::vector<uint8_t>> packed = PackLz(input, window);
      ASSERT_TRUE(packed);
      std::vector<uint8_t> out;
      ASSERT_TRUE(UnpackLz(*packed, window, input.size(), out));
      EXPECT_EQ(out, input);
    }
  }
  // 1000 is not a power of two, so packing is refused even for empty input.
  EXPECT_FALSE(PackLz({}, 1000));
}

TEST(BitmapWriter, RefusesWhatTheFormatCannotHold) {
  std::string error;
  const std::vector<uint8_t> one = {1};
  // Width 0 and width 16384 are refused; 16383 is the most the 14 bits left after the width mask
  // can hold.
  EXPECT_FALSE(EncodeBitmap(0, 1, {}, {}, &error));
  EXPECT_FALSE(EncodeBitmap(16384, 1, std::vector<uint8_t>(16384), {}, &error));
  EXPECT_FALSE(EncodeBitmap(2, 1, one, {}, &error));
  EXPECT_EQ(error, "pixel count does not match the size");
  // Windows of 65536 and 100 are refused for the LZ form.
  EXPECT_FALSE(EncodeBitmap(1, 1, one, {BitmapDrawMode::Rle8, true, 65536, 0}, &error));
  EXPECT_FALSE(EncodeBitmap(1, 1, one, {BitmapDrawMode::Rle8, true, 100, 0}, &error));
}

TEST(ParsePalette, SizeRules) {
  Palette palette;
  palette.rgb[30] = 1;
  palette.rgb[31] = 2;
  palette.rgb[32] = 3;
  palette.rgb[33] = 4;
  // Entries 10 and 11 cover rgb[30] to rgb[35], three bytes each; the 12 bytes are a 4-byte head
  // plus 4 bytes per entry.
  std::vector<uint8_t> bytes = *EncodePalette(palette, 10, 2);
  ASSERT_EQ(bytes.size(), 12u);
  Palette parsed = ParsePalette(bytes);
  ASSERT_TRUE(parsed.valid);
  EXPECT_EQ(parsed.rgb, palette.rgb);  // everything else stays black

  // One byte short of the second entry, and then shorter than the head.
  EXPECT_FALSE(ParsePalette(std::span(bytes).first(11)).valid);
  EXPECT_FALSE(ParsePalette(std::span(bytes).first(3)).valid);
  // Start 250 with count 10 would run past entry 255, so parsing and encoding both refuse it, even
  // with all 40 entry bytes present.
  const std::vector<uint8_t> tooFar = {0, 250, 0, 10};
  std::vector<uint8_t> padded = tooFar;
  padded.resize(4 + 40);
  EXPECT_FALSE(ParsePalette(padded).valid);
  EXPECT_FALSE(EncodePalette(palette, 250, 10));

  for (size_t i = 0; i < palette.rgb.size(); ++i)
    palette.rgb[i] = static_cast<uint8_t>(i * 7);
  // Without a start and count, EncodePalette writes every entry, and all of them round-trip.
  EXPECT_EQ(ParsePalette(*EncodePalette(palette)).rgb, palette.rgb);
}

}  // namespace
}  // namespace varrok

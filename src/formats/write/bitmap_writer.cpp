#include "formats/write/bitmap_writer.h"

#include <algorithm>
#include <array>

#include "base/bytes.h"
#include "formats/bitmap.h"

namespace varrok {

namespace {

constexpr uint32_t kMaxDimension = kBitmapSizeMask;
constexpr size_t kRleMaxCount = 128;
// The window size field has 16 bits; the largest power of two it holds.
constexpr uint32_t kMaxLzWindow = 0x8000;

// Hash-chain parameters: a 3-byte hash into 2^15 heads (2^12 for small inputs, where clearing
// the table would cost more than packing), and how many older candidates each position
// examines (more finds longer matches, slower).
constexpr int kHashBits = 15;
constexpr int kSmallHashBits = 12;
constexpr size_t kSmallInput = 4096;
constexpr int kMaxChain = 96;
constexpr uint32_t kNoPosition = UINT32_MAX;

uint32_t Hash3(const uint8_t* p, int bits) {
  const uint32_t v = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  return (v * 2654435761u) >> (32 - bits);
}

// Collects items under flag bytes: each flag byte governs the next eight items, bit 0 first,
// a set bit meaning a literal.
class LzStream {
 public:
  void Literal(uint8_t b) {
    Item(true);
    out_.push_back(b);
  }
  void Copy(uint16_t word) {
    Item(false);
    out_.push_back(static_cast<uint8_t>(word >> 8));
    out_.push_back(static_cast<uint8_t>(word));
  }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  void Item(bool literal) {
    if (bits_ == 8) {
      flagAt_ = out_.size();
      out_.push_back(0);
      bits_ = 0;
    }
    if (literal) out_[flagAt_] = static_cast<uint8_t>(out_[flagAt_] | 1u << bits_);
    ++bits_;
  }

  std::vector<uint8_t> out_;
  size_t flagAt_ = 0;
  int bits_ = 8;
};

}  // namespace

std::optional<std::vector<uint8_t>> PackLz(std::span<const uint8_t> data, uint32_t windowSize) {
  if (!IsValidLzWindow(windowSize)) return std::nullopt;
  const uint32_t mask = windowSize - 1;
  // The unpacker's window starts as zeros with its write position 66 bytes before the end, so
  // the stream behaves as if the data followed windowSize zero bytes; byte b of that virtual
  // history sits at window position (b - 66) mod windowSize.
  std::vector<uint8_t> history(windowSize + data.size(), 0);
  std::copy(data.begin(), data.end(), history.begin() + windowSize);
  const size_t end = history.size();

  const int hashBits = data.size() < kSmallInput ? kSmallHashBits : kHashBits;
  std::vector<uint32_t> head(size_t{1} << hashBits, kNoPosition);
  std::vector<uint32_t> previous(windowSize, kNoPosition);
  auto insert = [&](size_t pos) {
    if (pos + 2 >= end) return;
    const uint32_t h = Hash3(&history[pos], hashBits);
    previous[pos & mask] = head[h];
    head[h] = static_cast<uint32_t>(pos);
  };
  for (size_t pos = windowSize - 3; pos < windowSize; ++pos)
    insert(pos);

  // With windows above 1024 the position's upper bits share the word with the length, so a
  // source at window position s allows only lengths whose low bits equal s >> 10.
  const uint32_t lengthStep = windowSize > 1024 ? windowSize >> 10 : 1;

  LzStream stream;
  size_t pos = windowSize;
  while (pos < end) {
    uint32_t bestLength = 0;
    uint32_t bestSource = 0;
    if (pos + kLzMinCopy <= end) {
      const size_t limit = std::min<size_t>(kLzMaxCopy, end - pos);
      uint32_t candidate = head[Hash3(&history[pos], hashBits)];
      for (int steps = 0; candidate != kNoPosition && pos - candidate < windowSize &&
                          steps < kMaxChain && bestLength < limit;
           ++steps) {
        size_t length = 0;
        while (length < limit && history[candidate + length] == history[pos + length])
          ++length;
        const uint32_t source = static_cast<uint32_t>(candidate - kLzMaxCopy) & mask;
        const uint32_t high = source >> 10;
        uint32_t usable = 0;
        if (length >= kLzMinCopy + high) {
          const uint32_t extra = static_cast<uint32_t>(length) - kLzMinCopy - high;
          usable = kLzMinCopy + high + extra / lengthStep * lengthStep;
        }
        if (usable > bestLength) {
          bestLength = usable;
          bestSource = source;
        }
        candidate = previous[candidate & mask];
      }
    }
    if (bestLength >= kLzMinCopy) {
      const uint32_t word = (bestLength - kLzMinCopy) << 10 | (bestSource & 0x3FF);
      stream.Copy(static_cast<uint16_t>(word));
      for (uint32_t i = 0; i < bestLength; ++i)
        insert(pos + i);
      pos += bestLength;
    } else {
      stream.Literal(history[pos]);
      insert(pos);
      ++pos;
    }
  }
  return stream.Take();
}

std::vector<uint8_t> EncodeRle8Rows(uint32_t width, uint32_t height,
                                    std::span<const uint8_t> pixels) {
  port::ByteWriter out;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = &pixels[size_t{y} * width];
    const size_t lengthAt = out.Size();
    out.U16BE(0);
    size_t x = 0;
    while (x < width) {
      size_t run = 1;
      while (x + run < width && run < kRleMaxCount && row[x + run] == row[x])
        ++run;
      if (run >= 2) {
        out.U8(static_cast<uint8_t>(0x80 | (run - 1)));
        out.U8(row[x]);
        x += run;
        continue;
      }
      // Literal bytes until a run of three starts (two equal bytes cost the same either way).
      size_t count = 1;
      while (x + count < width && count < kRleMaxCount &&
             !(x + count + 2 < width && row[x + count] == row[x + count + 1] &&
               row[x + count] == row[x + count + 2]))
        ++count;
      out.U8(static_cast<uint8_t>(count - 1));
      out.Bytes({row + x, count});
      x += count;
    }
    out.PatchU16BE(lengthAt, static_cast<uint16_t>(out.Size() - lengthAt - 2));
  }
  return out.Take();
}

std::optional<std::vector<uint8_t>> EncodeBitmap(uint32_t width, uint32_t height,
                                                 std::span<const uint8_t> pixels,
                                                 const BitmapEncoding& encoding,
                                                 std::string* error) {
  auto fail = [error](const char* message) {
    if (error) *error = message;
    return std::nullopt;
  };
  if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) {
    return fail("bitmap size must be 1 to 16383 pixels each way");
  }
  if (pixels.size() != size_t{width} * height) return fail("pixel count does not match the size");

  std::vector<uint8_t> drawing;
  uint16_t bytesPerRow = 0;
  uint16_t format = kBitmapDepth8;
  if (encoding.mode == BitmapDrawMode::Raw) {
    bytesPerRow = encoding.bytesPerRow ? encoding.bytesPerRow : static_cast<uint16_t>(width);
    if (bytesPerRow < width) return fail("bytes per row below the width");
    drawing.assign(size_t{bytesPerRow} * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
      std::copy_n(&pixels[size_t{y} * width], width, &drawing[size_t{y} * bytesPerRow]);
    }
    format |= kBitmapModeRaw;
  } else {
    drawing = EncodeRle8Rows(width, height, pixels);
    format |= kBitmapModeRle8;
  }

  port::ByteWriter out;
  out.U16BE(static_cast<uint16_t>(width));
  out.U16BE(static_cast<uint16_t>(height));
  out.U16BE(bytesPerRow);
  if (!encoding.lz) {
    out.U16BE(format);
    out.Bytes(drawing);
    return out.Take();
  }
  if (drawing.size() > kMaxLzUnpacked) return fail("drawing data above the 64 MiB LZ limit");
  std::optional<std::vector<uint8_t>> packed;
  if (encoding.lzWindow <= kMaxLzWindow) packed = PackLz(drawing, encoding.lzWindow);
  if (!packed) return fail("LZ window must be a power of two from 128 to 32768");
  if (packed->size() > UINT32_MAX) return fail("LZ stream too long");
  out.U16BE(static_cast<uint16_t>(format | kBitmapPackLz));
  out.U32BE(static_cast<uint32_t>(drawing.size()));
  out.U32BE(static_cast<uint32_t>(packed->size()));
  out.U16BE(static_cast<uint16_t>(encoding.lzWindow));
  out.Bytes(*packed);
  return out.Take();
}

}  // namespace varrok

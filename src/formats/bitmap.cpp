#include "formats/bitmap.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"

namespace varrok {

namespace {

// Each copy of up to 66 bytes costs at least two input bytes, so no stream yields more than
// this many bytes per input byte. A wanted length beyond that cannot succeed and is refused
// before its buffer is allocated.
constexpr size_t kLzMaxExpansion = kLzMaxCopy / 2;

// Copies at least this far back are done in chunks of this size, when the output has room for
// the longest copy rounded up to whole chunks.
constexpr size_t kLzChunk = 16;
constexpr size_t kLzChunkedRoom = (kLzMaxCopy + kLzChunk - 1) / kLzChunk * kLzChunk;

// An RLE8 code yields at most 128 pixels and takes at least two bytes (a run and its value).
constexpr size_t kRlePixelsPerCode = 128;

bool DrawRaw(std::span<const uint8_t> data, uint16_t bytesPerRow, Bitmap& bitmap) {
  const size_t width = static_cast<size_t>(bitmap.width);
  const size_t height = static_cast<size_t>(bitmap.height);
  if (bytesPerRow < width || data.size() < size_t{bytesPerRow} * height) return false;
  bitmap.pixels.assign(width * height, 0);
  for (size_t y = 0; y < height; ++y) {
    std::memcpy(&bitmap.pixels[y * width], &data[y * bytesPerRow], width);
  }
  return true;
}

// Drops the padding after each row of raw rows in place, as DrawRaw would copy them.
bool CompactRows(std::vector<uint8_t>& rows, uint16_t bytesPerRow, size_t width, size_t height) {
  if (bytesPerRow < width || rows.size() < size_t{bytesPerRow} * height) return false;
  if (bytesPerRow != width) {
    // Each row moves towards the front, never past a row still to be read.
    for (size_t y = 1; y < height; ++y)
      std::memmove(&rows[y * width], &rows[y * bytesPerRow], width);
  }
  rows.resize(width * height);
  return true;
}

bool DrawRle8(std::span<const uint8_t> data, Bitmap& bitmap) {
  const size_t width = static_cast<size_t>(bitmap.width);
  const size_t height = static_cast<size_t>(bitmap.height);
  // Every row needs its length field and at least one two-byte code per 128 pixels; refusing
  // shorter data first keeps the pixel buffer proportional to the input.
  const size_t minRowBytes = 2 + 2 * ((width + kRlePixelsPerCode - 1) / kRlePixelsPerCode);
  if (data.size() / minRowBytes < height) return false;
  bitmap.pixels.assign(width * height, 0);
  size_t pos = 0;
  for (size_t y = 0; y < height; ++y) {
    if (data.size() - pos < 2) return false;
    const size_t rowLength = port::LoadU16BE(&data[pos]);
    pos += 2;
    if (data.size() - pos < rowLength) return false;
    const size_t rowEnd = pos + rowLength;
    uint8_t* row = &bitmap.pixels[y * width];
    size_t x = 0;
    while (x < width) {
      if (pos >= rowEnd) return false;
      const uint8_t code = data[pos++];
      // A count that overshoots the row is cut to what the row still needs.
      const size_t count = std::min<size_t>((code & 0x7Fu) + 1, width - x);
      if (code & 0x80) {
        if (pos >= rowEnd) return false;
        std::memset(row + x, data[pos++], count);
      } else {
        if (rowEnd - pos < count) return false;
        std::memcpy(row + x, &data[pos], count);
        pos += count;
      }
      x += count;
    }
    if (rowEnd - pos > 1) return false;
    pos = rowEnd;
  }
  return true;
}

}  // namespace

bool IsValidLzWindow(uint32_t windowSize) {
  return windowSize > kLzMaxCopy && (windowSize & (windowSize - 1)) == 0;
}

bool UnpackLz(std::span<const uint8_t> packed, uint32_t windowSize, size_t wanted,
              std::vector<uint8_t>& out) {
  out.clear();
  if (!IsValidLzWindow(windowSize)) return false;
  if (wanted / kLzMaxExpansion > packed.size()) return false;
  // The window always holds the last windowSize bytes written, preceded by zeros: byte i of the
  // output sits at window position (windowSize - 66 + i) mod windowSize. So a copy from window
  // position s reads the output d bytes back, d = (p - s) mod windowSize (windowSize when 0),
  // or a zero before the first output byte, and no window buffer is needed.
  const uint32_t mask = windowSize - 1;
  out.resize(wanted);
  uint8_t* const o = out.data();
  size_t produced = 0;
  size_t in = 0;
  unsigned flags = 0;
  int flagBits = 0;
  auto fail = [&out, &produced] {
    out.resize(produced);
    return false;
  };
  while (produced < wanted) {
    if (flagBits == 0) {
      if (in >= packed.size()) return fail();
      flags = packed[in++];
      flagBits = 8;
      // Eight literals in a row are common in detailed pictures: take them at once.
      if (flags == 0xFF && packed.size() - in >= 8 && wanted - produced >= 8) {
        std::memcpy(o + produced, &packed[in], 8);
        in += 8;
        produced += 8;
        flagBits = 0;
        continue;
      }
    }
    const bool literal = flags & 1u;
    flags >>= 1;
    --flagBits;
    if (literal) {
      if (in >= packed.size()) return fail();
      o[produced++] = packed[in++];
      continue;
    }
    if (packed.size() - in < 2) return fail();
    const uint32_t word = port::LoadU16BE(&packed[in]);
    in += 2;
    const size_t length = std::min<size_t>((word >> 10) + kLzMinCopy, wanted - produced);
    const uint32_t p = static_cast<uint32_t>((windowSize - kLzMaxCopy + produced) & mask);
    size_t distance = (p - (word & mask)) & mask;
    if (distance == 0) distance = windowSize;
    uint8_t* const to = o + produced;
    if (distance >= kLzChunk && produced >= distance && wanted - produced >= kLzChunkedRoom) {
      // Whole chunks, each reading only bytes already final: the common case runs without a
      // library call. The last chunk may write past the copy; the bytes after it replace that.
      for (size_t j = 0; j < length; j += kLzChunk)
        std::memcpy(to + j, to + j - distance, kLzChunk);
    } else if (produced < distance) {
      // Reaches back before the first output byte: the window's initial zeros.
      // Indexed from the output's start: `to[j - distance]` would form a pointer before it.
      for (size_t j = 0; j < length; ++j)
        to[j] = produced + j < distance ? 0 : o[produced + j - distance];
    } else if (distance >= length) {
      std::memcpy(to, to - distance, length);
    } else if (distance == 1) {
      std::memset(to, to[-1], length);
    } else {
      // An overlapping copy repeats the last `distance` bytes. Copying from the pattern's start
      // in chunks that grow with what is already written keeps each memcpy non-overlapping.
      size_t j = 0;
      size_t back = distance;
      while (j < length) {
        const size_t chunk = std::min(back, length - j);
        std::memcpy(to + j, to + j - back, chunk);
        j += chunk;
        back = j + distance;
      }
    }
    produced += length;
  }
  return true;
}

Bitmap DecodeBitmap(std::span<const uint8_t> bytes) {
  Bitmap invalid;
  if (bytes.size() < kBitmapHeaderSize) return invalid;
  port::ByteReader r(bytes);
  const int32_t width = r.U16BE() & kBitmapSizeMask;
  const int32_t height = r.U16BE() & kBitmapSizeMask;
  const uint16_t bytesPerRow = r.U16BE();
  const uint16_t format = r.U16BE();
  if (width == 0 || height == 0) return invalid;
  if ((format & kBitmapDepthMask) != kBitmapDepth8) return invalid;

  std::span<const uint8_t> data = bytes.subspan(kBitmapHeaderSize);
  std::vector<uint8_t> unpacked;
  switch (format & kBitmapPackMask) {
    case kBitmapPackNone:
      break;
    case kBitmapPackLz: {
      if (data.size() < kLzHeaderSize) return invalid;
      const uint32_t unpackedLength = r.U32BE();
      const uint32_t packedLength = r.U32BE();
      const uint16_t windowSize = r.U16BE();
      if (packedLength > data.size() - kLzHeaderSize || unpackedLength > kMaxLzUnpacked) {
        return invalid;
      }
      if (!UnpackLz(data.subspan(kLzHeaderSize, packedLength), windowSize, unpackedLength,
                    unpacked)) {
        return invalid;
      }
      if ((format & kBitmapModeMask) == kBitmapModeRaw) {
        // The unpacked rows become the picture where they lie: a second picture-sized buffer
        // would double the allocation and the page faults of every page turn.
        if (!CompactRows(unpacked, bytesPerRow, static_cast<size_t>(width),
                         static_cast<size_t>(height))) {
          return invalid;
        }
        Bitmap bitmap;
        bitmap.width = width;
        bitmap.height = height;
        bitmap.format = format;
        bitmap.pixels = std::move(unpacked);
        bitmap.valid = true;
        return bitmap;
      }
      data = unpacked;
      break;
    }
    default:
      return invalid;
  }

  Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.format = format;
  bool drawn = false;
  switch (format & kBitmapModeMask) {
    case kBitmapModeRaw:
      drawn = DrawRaw(data, bytesPerRow, bitmap);
      break;
    case kBitmapModeRle8:
      drawn = DrawRle8(data, bitmap);
      break;
    default:
      break;
  }
  if (!drawn) return invalid;
  bitmap.valid = true;
  return bitmap;
}

}  // namespace varrok

/*
 * Implements the byte cursor and writer. Every fixed-size ByteReader read goes through Take. Take
 * checks the length against what remains and clears ok_ for good, so after one short read all
 * later reads return zeros. BytesUpTo and CString do not go through Take; they clamp to the end
 * instead. ByteWriter appends to its vector, and the Patch calls overwrite bytes already written,
 * with at() checking the position.
 */
#include "base/bytes.h"

#include <cstring>

namespace port {

bool ByteReader::Skip(size_t n) {
  const uint8_t* unused = nullptr;
  return Take(n, &unused);
}

// A short read fails even when some bytes remain: asking for 4 with 2 left clears ok_, leaves pos_
// unchanged and gives a null pointer.
bool ByteReader::Take(size_t n, const uint8_t** out) {
  if (!ok_ || n > Remaining()) {
    ok_ = false;
    *out = nullptr;
    return false;
  }
  *out = bytes_.data() + pos_;
  pos_ += n;
  return true;
}

uint8_t ByteReader::U8() {
  const uint8_t* p = nullptr;
  return Take(1, &p) ? p[0] : 0;
}

uint16_t ByteReader::U16BE() {
  const uint8_t* p = nullptr;
  return Take(2, &p) ? LoadU16BE(p) : 0;
}

uint32_t ByteReader::U32BE() {
  const uint8_t* p = nullptr;
  return Take(4, &p) ? LoadU32BE(p) : 0;
}

uint16_t ByteReader::U16LE() {
  const uint8_t* p = nullptr;
  return Take(2, &p) ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
}

uint32_t ByteReader::U32LE() {
  const uint8_t* p = nullptr;
  if (!Take(4, &p)) return 0;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::span<const uint8_t> ByteReader::Bytes(size_t n) {
  const uint8_t* p = nullptr;
  if (!Take(n, &p)) return {};
  return {p, n};
}

// After a failure this returns nothing. Otherwise it takes min(n, Remaining()): n of 10 with 3
// left gives 3 bytes, and ok_ stays true.
std::span<const uint8_t> ByteReader::BytesUpTo(size_t n) {
  size_t take = n < Remaining() ? n : Remaining();
  if (!ok_) return {};
  std::span<const uint8_t> out = bytes_.subspan(pos_, take);
  pos_ += take;
  return out;
}

std::string ByteReader::CString() {
  if (!ok_) return {};
  std::span<const uint8_t> rest = Rest();
  const void* zero = std::memchr(rest.data(), 0, rest.size());
  size_t len =
      zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - rest.data()) : rest.size();
  std::string text(reinterpret_cast<const char*>(rest.data()), len);
  // The terminator is stepped over as well; with no zero byte the cursor lands at the end.
  pos_ += zero ? len + 1 : len;
  return text;
}

void ByteWriter::U16BE(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
  bytes_.push_back(static_cast<uint8_t>(v));
}

void ByteWriter::U32BE(uint32_t v) {
  U16BE(static_cast<uint16_t>(v >> 16));
  U16BE(static_cast<uint16_t>(v));
}

void ByteWriter::U16LE(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::U32LE(uint32_t v) {
  U16LE(static_cast<uint16_t>(v));
  U16LE(static_cast<uint16_t>(v >> 16));
}

void ByteWriter::PatchU16BE(size_t at, uint16_t v) {
  bytes_.at(at) = static_cast<uint8_t>(v >> 8);
  bytes_.at(at + 1) = static_cast<uint8_t>(v);
}

void ByteWriter::PatchU32BE(size_t at, uint32_t v) {
  PatchU16BE(at, static_cast<uint16_t>(v >> 16));
  PatchU16BE(at + 2, static_cast<uint16_t>(v));
}

}  // namespace port

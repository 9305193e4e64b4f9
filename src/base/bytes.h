#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// Bounds-checked cursor over outside bytes. Every read names its byte order. A read past the
// end returns 0 (or nothing) and sets a sticky failure flag, so a decoder can read a whole
// record and check ok() once.
class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Size() const { return bytes_.size(); }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return pos_ <= bytes_.size() ? bytes_.size() - pos_ : 0; }
  [[nodiscard]] bool Ok() const { return ok_; }
  [[nodiscard]] bool AtEnd() const { return Remaining() == 0; }

  // True when n more bytes can be read from the current position.
  [[nodiscard]] bool Has(size_t n) const { return ok_ && n <= Remaining(); }

  bool Skip(size_t n);

  uint8_t U8();
  uint16_t U16BE();
  uint32_t U32BE();
  int16_t S16BE() { return static_cast<int16_t>(U16BE()); }
  int32_t S32BE() { return static_cast<int32_t>(U32BE()); }
  uint16_t U16LE();
  uint32_t U32LE();

  // The next n bytes; an empty span (and failure) when fewer remain.
  std::span<const uint8_t> Bytes(size_t n);
  // Up to n bytes: what remains when fewer are left. Never fails.
  std::span<const uint8_t> BytesUpTo(size_t n);
  // Bytes up to the next zero byte (consumed) or to the end when there is none. Never fails.
  std::string CString();

  std::span<const uint8_t> Rest() const {
    return bytes_.subspan(pos_ <= bytes_.size() ? pos_ : bytes_.size());
  }

 private:
  [[nodiscard]] bool Take(size_t n, const uint8_t** out);

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Big- and little-endian writer into a growing byte vector.
class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16BE(uint16_t v);
  void U32BE(uint32_t v);
  void S16BE(int16_t v) { U16BE(static_cast<uint16_t>(v)); }
  void S32BE(int32_t v) { U32BE(static_cast<uint32_t>(v)); }
  void U16LE(uint16_t v);
  void U32LE(uint32_t v);
  void Bytes(std::span<const uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  void Text(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  // The text and a terminating zero byte.
  void CString(std::string_view text) {
    Text(text);
    U8(0);
  }
  void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }

  // Overwrites already written bytes (for sizes known only at the end).
  void PatchU16BE(size_t at, uint16_t v);
  void PatchU32BE(size_t at, uint32_t v);

  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Big-endian helpers for fixed positions inside an already checked buffer.
inline uint16_t LoadU16BE(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t LoadU32BE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline uint64_t LoadU64BE(const uint8_t* p) {
  return uint64_t{LoadU32BE(p)} << 32 | LoadU32BE(p + 4);
}
inline void StoreU16BE(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void StoreU32BE(uint8_t* p, uint32_t v) {
  StoreU16BE(p, static_cast<uint16_t>(v >> 16));
  StoreU16BE(p + 2, static_cast<uint16_t>(v));
}
inline void StoreU64BE(uint8_t* p, uint64_t v) {
  StoreU32BE(p, static_cast<uint32_t>(v >> 32));
  StoreU32BE(p + 4, static_cast<uint32_t>(v));
}

// A four-character type tag as one big-endian number ("tBMP" is 0x74424D50).
constexpr uint32_t FourCC(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

}  // namespace port

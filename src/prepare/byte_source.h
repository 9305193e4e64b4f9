#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <vector>

namespace port {

// Bytes read by position, so that the preparation holds what one movie or sound needs rather
// than a whole archive: an archive file, or bytes already in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The length seen when the source was opened.
  [[nodiscard]] virtual uint64_t Size() const = 0;
  // Fills `out` from `offset` on; returns how many bytes were read, fewer at the end of the
  // source or when a read fails (a file cut short after it was opened).
  [[nodiscard]] virtual size_t ReadAt(uint64_t offset, std::span<uint8_t> out) = 0;

 protected:
  ByteSource() = default;
  ByteSource(const ByteSource&) = default;
  ByteSource(ByteSource&&) = default;
  ByteSource& operator=(const ByteSource&) = default;
  ByteSource& operator=(ByteSource&&) = default;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  size_t ReadAt(uint64_t offset, std::span<uint8_t> out) override;

 private:
  std::span<const uint8_t> bytes_;
};

class FileSource final : public ByteSource {
 public:
  // Nothing when the file cannot be opened for reading (a folder included).
  [[nodiscard]] static std::optional<FileSource> Open(const std::filesystem::path& path);
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, std::span<uint8_t> out) override;

 private:
  FileSource() = default;
  std::ifstream in_;
  uint64_t size_ = 0;
};

// Exactly `size` bytes from `offset`, or nothing when fewer can be read.
[[nodiscard]] std::optional<std::vector<uint8_t>> ReadExactly(ByteSource& source, uint64_t offset,
                                                              size_t size);

// The big-endian 32-bit number at `offset`, or nothing when it cannot be read whole.
[[nodiscard]] std::optional<uint32_t> ReadU32BEAt(ByteSource& source, uint64_t offset);

}  // namespace port

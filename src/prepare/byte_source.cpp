/*
 * Implements the two byte sources and the reading helpers. MemorySource copies from a span it does
 * not own; FileSource seeks its ifstream before each read, so reads may come in any order.
 * ReadExactly and ReadU32BEAt turn a short read into nothing.
 */
#include "prepare/byte_source.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "base/file_io.h"

namespace port {

size_t MemorySource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (offset >= bytes_.size() || out.empty()) return 0;  // an empty span may have no buffer
  // e.g. 10 bytes, offset 8, out of 4 gives 2.
  const size_t n = std::min<uint64_t>(out.size(), bytes_.size() - offset);
  std::memcpy(out.data(), bytes_.data() + offset, n);
  return n;
}

std::optional<FileSource> FileSource::Open(const std::filesystem::path& path) {
  FileSource source;
  if (!OpenForReading(path, source.in_)) return std::nullopt;
  // The size is measured once, by seeking to the end.
  source.in_.seekg(0, std::ios::end);
  const std::streamoff end = source.in_.tellg();
  if (!source.in_ || end < 0) return std::nullopt;
  source.size_ = static_cast<uint64_t>(end);
  return source;
}

size_t FileSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (offset >= size_ || out.empty()) return 0;
  in_.clear();  // an earlier short read leaves the stream failed
  in_.seekg(static_cast<std::streamoff>(offset));
  in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<size_t>(in_.gcount());
}

std::optional<std::vector<uint8_t>> ReadExactly(ByteSource& source, uint64_t offset, size_t size) {
  // Checked before allocating: a size read from the archive may be anything.
  if (offset > source.Size() || size > source.Size() - offset) return std::nullopt;
  std::vector<uint8_t> bytes(size);
  if (source.ReadAt(offset, bytes) != size) return std::nullopt;
  return bytes;
}

std::optional<uint32_t> ReadU32BEAt(ByteSource& source, uint64_t offset) {
  uint8_t bytes[4];
  if (source.ReadAt(offset, bytes) != sizeof bytes) return std::nullopt;
  // Most significant byte first.
  return LoadU32BE(bytes);
}

}  // namespace port

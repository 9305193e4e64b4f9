#include "prepare/resource_scan.h"

#include <algorithm>

#include "base/bytes.h"

namespace port {
namespace {

constexpr size_t kMinArchiveSize = 26;  // up to the directory-relative file-table offset
constexpr size_t kTypeEntrySize = 8;    // tag, resource-table offset, name-table offset
constexpr size_t kResourceEntrySize = 4;
constexpr size_t kFileEntrySize = 10;   // offset, size low 16 bits, size high byte, flags, unused
constexpr uint64_t kMaxCount = 0xFFFF;  // type counts, table offsets and file indexes are 16-bit
// How far past the directory's start the scan can reach: the last type entry, the last entry
// of a resource table at the largest offset, or the file entry of the largest index (which
// lies furthest). Only this much of an archive is read to find its resources.
constexpr uint64_t kDirectoryReach =
    std::max({4 + kMaxCount * kTypeEntrySize + 6, kMaxCount + 2 + kMaxCount* kResourceEntrySize,
              kMaxCount + 4 + kMaxCount* kFileEntrySize});

// The bytes from the directory's start on, as far as the scan can reach or the file goes.
struct Window {
  std::vector<uint8_t> bytes;
  uint64_t start = 0;

  // True when n bytes from the archive offset `at` lie inside the window (in 64 bits, so no
  // sum can wrap); positions before the directory are never asked for.
  bool Fits(uint64_t at, uint64_t n) const {
    return at >= start && at - start <= bytes.size() && n <= bytes.size() - (at - start);
  }
  const uint8_t* At(uint64_t at) const { return &bytes[at - start]; }
};

}  // namespace

std::vector<ScannedResource> ScanResources(ByteSource& archive) {
  std::vector<ScannedResource> resources;
  uint8_t header[kMinArchiveSize];
  if (archive.ReadAt(0, header) != sizeof header || LoadU32BE(&header[0]) != FourCC("VRRK") ||
      LoadU32BE(&header[8]) != FourCC("RSRC")) {
    return resources;
  }
  Window window;
  window.start = LoadU32BE(&header[20]);
  if (window.start < archive.Size()) {
    window.bytes.resize(std::min(kDirectoryReach, archive.Size() - window.start));
    window.bytes.resize(archive.ReadAt(window.start, window.bytes));
  }
  const uint64_t directory = window.start;
  const uint64_t fileTable = directory + LoadU16BE(&header[24]);
  if (!window.Fits(fileTable, 4) || !window.Fits(directory, 4)) return resources;
  const uint32_t fileCount = LoadU32BE(window.At(fileTable));
  const uint16_t typeCount = LoadU16BE(window.At(directory + 2));
  // Each resource entry is read once: a damaged directory whose type entries share or overlap
  // their tables would otherwise list up to 65,535 x 65,535 resources (gigabytes).
  std::vector<bool> entryRead(window.bytes.size());

  for (uint16_t t = 0; t < typeCount; ++t) {
    const uint64_t typeEntry = directory + 4 + uint64_t{t} * kTypeEntrySize;
    if (!window.Fits(typeEntry, 6)) break;
    const uint32_t type = LoadU32BE(window.At(typeEntry));
    const uint64_t table = directory + LoadU16BE(window.At(typeEntry + 4));
    if (!window.Fits(table, 2)) continue;
    const uint16_t count = LoadU16BE(window.At(table));
    for (uint16_t r = 0; r < count; ++r) {
      const uint64_t entry = table + 2 + uint64_t{r} * kResourceEntrySize;
      if (!window.Fits(entry, kResourceEntrySize)) break;
      if (entryRead[entry - window.start]) continue;
      entryRead[entry - window.start] = true;
      const uint16_t id = LoadU16BE(window.At(entry));
      const uint16_t index = LoadU16BE(window.At(entry + 2));
      if (index == 0 || index > fileCount) continue;
      const uint64_t file = fileTable + 4 + uint64_t{index - 1u} * kFileEntrySize;
      if (!window.Fits(file, 7)) continue;
      const uint8_t* at = window.At(file);
      const uint32_t size = LoadU16BE(at + 4) | uint32_t{at[6]} << 16;
      resources.push_back({type, id, LoadU32BE(at), size});
    }
  }
  return resources;
}

std::vector<ScannedResource> ScanResources(std::span<const uint8_t> archive) {
  MemorySource source(archive);
  return ScanResources(source);
}

}  // namespace port

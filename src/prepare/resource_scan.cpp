#include "prepare/resource_scan.h"

#include "base/bytes.h"

namespace port {
namespace {

constexpr size_t kMinArchiveSize = 26;  // up to the directory-relative file-table offset
constexpr size_t kTypeEntrySize = 8;    // tag, resource-table offset, name-table offset
constexpr size_t kResourceEntrySize = 4;
constexpr size_t kFileEntrySize = 10;  // offset, size low 16 bits, size high byte, flags, unused

// True when n bytes from `at` lie inside `bytes` (in 64 bits, so no sum can wrap).
bool Fits(std::span<const uint8_t> bytes, uint64_t at, uint64_t n) {
  return at <= bytes.size() && n <= bytes.size() - at;
}

}  // namespace

std::vector<ScannedResource> ScanResources(std::span<const uint8_t> archive) {
  std::vector<ScannedResource> resources;
  if (archive.size() < kMinArchiveSize || LoadU32BE(&archive[0]) != FourCC("VRRK") ||
      LoadU32BE(&archive[8]) != FourCC("RSRC")) {
    return resources;
  }
  const uint64_t directory = LoadU32BE(&archive[20]);
  const uint64_t fileTable = directory + LoadU16BE(&archive[24]);
  if (!Fits(archive, fileTable, 4) || !Fits(archive, directory, 4)) return resources;
  const uint32_t fileCount = LoadU32BE(&archive[fileTable]);
  const uint16_t typeCount = LoadU16BE(&archive[directory + 2]);

  for (uint16_t t = 0; t < typeCount; ++t) {
    const uint64_t typeEntry = directory + 4 + uint64_t{t} * kTypeEntrySize;
    if (!Fits(archive, typeEntry, 6)) break;
    const uint32_t type = LoadU32BE(&archive[typeEntry]);
    const uint64_t table = directory + LoadU16BE(&archive[typeEntry + 4]);
    if (!Fits(archive, table, 2)) continue;
    const uint16_t count = LoadU16BE(&archive[table]);
    for (uint16_t r = 0; r < count; ++r) {
      const uint64_t entry = table + 2 + uint64_t{r} * kResourceEntrySize;
      if (!Fits(archive, entry, kResourceEntrySize)) break;
      const uint16_t id = LoadU16BE(&archive[entry]);
      const uint16_t index = LoadU16BE(&archive[entry + 2]);
      if (index == 0 || index > fileCount) continue;
      const uint64_t file = fileTable + 4 + uint64_t{index - 1u} * kFileEntrySize;
      if (!Fits(archive, file, 7)) continue;
      const uint32_t size = LoadU16BE(&archive[file + 4]) | uint32_t{archive[file + 6]} << 16;
      resources.push_back({type, id, LoadU32BE(&archive[file]), size});
    }
  }
  return resources;
}

}  // namespace port

/*
 * Assembles a resource archive in memory from resources keyed by type and id, plus loose byte
 * blocks that belong to no resource. LayOutData assigns file offsets to the data, letting unnamed
 * resources with equal bytes and flags share one file entry. Build, DataOffset and LooseDataOffset
 * each recompute that layout from the current contents, so reported offsets match what Build
 * writes if nothing changes in between. Build writes a zeroed header, the data, then a directory
 * of type table, per-type resource and name tables, a shared name list and the file table, and
 * patches the header last.
 */
#include "formats/write/archive_writer.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "base/bytes.h"
#include "base/file_io.h"
#include "base/hash.h"
#include "formats/archive.h"

namespace varrok {

namespace {

// The largest value a 16-bit directory offset, count or file index can hold.
constexpr size_t kMaxOffset16 = 0xFFFF;

// A block of the directory that 16-bit offsets point at: its start must stay below 64 KiB.
struct Block {
  // The encoded table or name list.
  std::vector<uint8_t> bytes;
  // Start of the block within the directory, set by the layout search in Build.
  size_t offset = 0;
};

}  // namespace

void ArchiveWriter::Add(uint32_t type, uint16_t id, std::vector<uint8_t> data, std::string name,
                        uint8_t flags) {
  // Assignment replaces any earlier resource with the same type and id, name and flags included.
  resources_[ResourceKey{type, id}] = Resource{std::move(name), flags, std::move(data)};
}

bool ArchiveWriter::Replace(uint32_t type, uint16_t id, std::vector<uint8_t> data) {
  auto at = resources_.find(ResourceKey{type, id});
  if (at == resources_.end()) return false;
  at->second.data = std::move(data);
  return true;
}

std::optional<std::vector<uint8_t>> ArchiveWriter::Data(uint32_t type, uint16_t id) const {
  auto at = resources_.find(ResourceKey{type, id});
  if (at == resources_.end()) return std::nullopt;
  return at->second.data;
}

std::optional<ArchiveWriter::DataLayout> ArchiveWriter::LayOutData(std::string* error) const {
  auto fail = [error](std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  // Data blocks first, right after the header; identical data shares one file entry.
  DataLayout layout;
  // Data begins after the header, which Build first writes as zeros and patches at the end.
  size_t size = kArchiveHeaderSize;
  // Unnamed resources with equal bytes and flags share a file entry. Named ones keep their
  // own: a type's name table finds the resource through its file index.
  std::multimap<uint64_t, uint16_t> sharedByHash;
  for (const auto& [key, r] : resources_) {
    if (r.data.size() > kMaxResourceSize) {
      return fail("resource " + Archive::TagToText(key.type) + " " + std::to_string(key.id) +
                  " is larger than " + std::to_string(kMaxResourceSize) + " bytes");
    }
    if (r.name.find('\0') != std::string::npos) {
      return fail("resource " + Archive::TagToText(key.type) + " " + std::to_string(key.id) +
                  " has a zero byte in its name");
    }
    // The hash only narrows the search; a shared entry is taken only after flags and bytes compare
    // equal below.
    const uint64_t hash = port::Fnv1a64(r.data) ^ r.flags;
    uint16_t fileIndex = 0;
    if (r.name.empty()) {
      auto [first, last] = sharedByHash.equal_range(hash);
      for (auto it = first; it != last && fileIndex == 0; ++it) {
        // File indices count from 1, so index i lives at fileEntries[i - 1], and 0 means no match
        // found.
        const Resource* owner = layout.fileEntries[it->second - 1].owner;
        if (owner->flags == r.flags && owner->data == r.data) fileIndex = it->second;
      }
    }
    if (fileIndex == 0) {
      // Checked before the push so the new index still fits in 16 bits.
      if (layout.fileEntries.size() >= kMaxOffset16) return fail("too many distinct resources");
      // Written as a subtraction so the size test cannot itself overflow.
      if (size > UINT32_MAX - r.data.size()) return fail("archive larger than 4 GiB");
      layout.fileEntries.push_back({static_cast<uint32_t>(size), &r});
      size += r.data.size();
      fileIndex = static_cast<uint16_t>(layout.fileEntries.size());
      // Named resources are never entered here, so they always get their own file entry.
      if (r.name.empty()) sharedByHash.emplace(hash, fileIndex);
    }
    layout.fileIndexOf[key] = fileIndex;
  }
  // Loose blocks come after all resource data, in the order AddLooseData returned their handles.
  for (const std::vector<uint8_t>& block : loose_) {
    if (size > UINT32_MAX - block.size()) return fail("archive larger than 4 GiB");
    layout.looseOffsets.push_back(static_cast<uint32_t>(size));
    size += block.size();
  }
  layout.end = size;
  return layout;
}

size_t ArchiveWriter::AddLooseData(std::vector<uint8_t> data) {
  loose_.push_back(std::move(data));
  return loose_.size() - 1;
}

std::optional<uint32_t> ArchiveWriter::LooseDataOffset(size_t handle) const {
  // The layout is rebuilt on each call; a later Add or Replace that changes sizes or sharing moves
  // the offset.
  std::optional<DataLayout> layout = LayOutData(nullptr);
  if (!layout || handle >= layout->looseOffsets.size()) return std::nullopt;
  return layout->looseOffsets[handle];
}

std::optional<uint32_t> ArchiveWriter::DataOffset(uint32_t type, uint16_t id) const {
  std::optional<DataLayout> layout = LayOutData(nullptr);
  if (!layout) return std::nullopt;
  auto at = layout->fileIndexOf.find(ResourceKey{type, id});
  if (at == layout->fileIndexOf.end()) return std::nullopt;
  // Shared data reports the offset of its single file entry.
  return layout->fileEntries[at->second - 1].offset;
}

std::optional<std::vector<uint8_t>> ArchiveWriter::Build(std::string* error) const {
  auto fail = [error](std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
  };

  std::optional<DataLayout> layout = LayOutData(error);
  if (!layout) return std::nullopt;
  const std::vector<DataLayout::FileEntry>& fileEntries = layout->fileEntries;
  // operator[] is used below; every key in resources_ was given an index by LayOutData, so no
  // entry is created.
  std::map<ResourceKey, uint16_t>& fileIndexOf = layout->fileIndexOf;
  port::ByteWriter file;
  file.Zeros(kArchiveHeaderSize);
  for (const DataLayout::FileEntry& entry : fileEntries)
    file.Bytes(entry.owner->data);
  for (const std::vector<uint8_t>& block : loose_)
    file.Bytes(block);

  // Per type: a resource table and a name table; one name list for all.
  std::vector<uint32_t> types;
  for (const auto& [key, r] : resources_) {
    // resources_ is ordered by type first, so each type appears in one contiguous run and is
    // recorded once.
    if (types.empty() || types.back() != key.type) types.push_back(key.type);
  }
  if (types.size() > kMaxOffset16) return fail("too many resource types");
  std::vector<uint8_t> nameList;
  std::vector<Block> resourceTables(types.size());
  std::vector<Block> nameTables(types.size());
  for (size_t t = 0; t < types.size(); ++t) {
    port::ByteWriter resources;
    port::ByteWriter names;
    // Placeholder count, patched once the type's entries are known.
    resources.U16BE(0);
    names.U16BE(0);
    uint16_t resourceCount = 0;
    uint16_t nameCount = 0;
    for (auto it = resources_.lower_bound(ResourceKey{types[t], 0});
         it != resources_.end() && it->first.type == types[t]; ++it) {
      // Stops before the 16-bit count would wrap.
      if (resourceCount == UINT16_MAX) return fail("too many resources of one type");
      const uint16_t fileIndex = fileIndexOf[it->first];
      resources.U16BE(it->first.id);
      resources.U16BE(fileIndex);
      ++resourceCount;
      if (it->second.name.empty()) continue;
      // Only the start of a name must be addressable; a name may run past 64 KiB.
      if (nameList.size() > kMaxOffset16) return fail("resource names too long");
      names.U16BE(static_cast<uint16_t>(nameList.size()));
      names.U16BE(fileIndex);
      ++nameCount;
      nameList.insert(nameList.end(), it->second.name.begin(), it->second.name.end());
      nameList.push_back(0);
    }
    // Fills in the counts reserved at the start of each table.
    resources.PatchU16BE(0, resourceCount);
    names.PatchU16BE(0, nameCount);
    resourceTables[t].bytes = resources.Take();
    nameTables[t].bytes = names.Take();
  }

  port::ByteWriter fileTable;
  fileTable.U32BE(static_cast<uint32_t>(fileEntries.size()));
  for (const DataLayout::FileEntry& entry : fileEntries) {
    const auto size = static_cast<uint32_t>(entry.owner->data.size());
    fileTable.U32BE(entry.offset);
    // The 24-bit size is stored as its low 16 bits then its high 8 bits; 0x012345 gives 0x2345
    // then 0x01.
    fileTable.U16BE(static_cast<uint16_t>(size));
    fileTable.U8(static_cast<uint8_t>(size >> 16));
    fileTable.U8(entry.owner->flags);
    fileTable.U16BE(0);
  }

  // Layout: the type table, then the blocks, with the file table after as many of them as
  // fit. The directory's length is only declared as file-table offset + length, so blocks
  // that cannot start before the file table go after it, inside the declared length.
  // Small blocks go first and the largest resource tables last, where one of them may run
  // past 64 KiB.
  std::vector<Block*> blocks;
  for (Block& b : nameTables)
    blocks.push_back(&b);
  // A copy of the name list, so the list can be placed like the other blocks.
  Block nameBlock{nameList, 0};
  blocks.push_back(&nameBlock);
  for (Block& b : resourceTables)
    blocks.push_back(&b);
  // Only the resource tables are sorted; name tables and the name list keep their places at the
  // front.
  std::stable_sort(
      blocks.begin() + static_cast<std::ptrdiff_t>(nameTables.size()) + 1, blocks.end(),
      [](const Block* a, const Block* b) { return a->bytes.size() < b->bytes.size(); });
  // A 4-byte header (name list offset, type count) plus 8 bytes per type: tag, resource table
  // offset, name table offset.
  const size_t typeTableSize = 4 + 8 * types.size();
  std::optional<size_t> fileTableOffset;
  size_t directoryLength = 0;
  // split is the block index the file table goes before, tried from after every block down to
  // first; with two blocks: types b0 b1 ft, then types b0 ft b1, then types ft b0 b1. The first
  // arrangement that fits wins.
  for (size_t split = blocks.size() + 1; split-- > 0;) {
    size_t at = typeTableSize;
    bool fits = true;
    std::optional<size_t> ftAt;
    for (size_t i = 0; i <= blocks.size() && fits; ++i) {
      if (i == split) {
        ftAt = at;
        // The file table's start is stored in 16 bits in the header.
        fits = at <= kMaxOffset16;
        at += fileTable.Size();
      }
      if (i == blocks.size()) break;
      blocks[i]->offset = at;
      fits = fits && at <= kMaxOffset16;
      at += blocks[i]->bytes.size();
    }
    // The span from the file table to the directory's end is declared in 16 bits, so the file
    // table and the blocks after it must fit in 64 KiB.
    if (fits && ftAt && at - *ftAt <= kMaxOffset16) {
      fileTableOffset = ftAt;
      directoryLength = at;
      break;
    }
  }
  if (!fileTableOffset) return fail("archive directory too large for 16-bit offsets");

  port::ByteWriter dir;
  dir.U16BE(static_cast<uint16_t>(nameBlock.offset));
  dir.U16BE(static_cast<uint16_t>(types.size()));
  for (size_t t = 0; t < types.size(); ++t) {
    dir.U32BE(types[t]);
    dir.U16BE(static_cast<uint16_t>(resourceTables[t].offset));
    dir.U16BE(static_cast<uint16_t>(nameTables[t].offset));
  }
  std::vector<std::pair<size_t, const std::vector<uint8_t>*>> placed;
  for (Block* b : blocks)
    placed.emplace_back(b->offset, &b->bytes);
  placed.emplace_back(*fileTableOffset, &fileTable.Data());
  // Sorting by the offsets just chosen lays the pieces out back to back, since those offsets were
  // assigned consecutively.
  std::sort(placed.begin(), placed.end());
  for (const auto& [offset, bytes] : placed)
    dir.Bytes(*bytes);

  // The directory follows all data, resource and loose.
  const size_t directoryOffset = file.Size();
  if (directoryOffset > UINT32_MAX - directoryLength) return fail("archive larger than 4 GiB");
  file.Bytes(dir.Data());
  // The check above keeps this size within 32 bits.
  const uint32_t total = static_cast<uint32_t>(file.Size());
  file.PatchU32BE(0, kArchiveMagic);
  file.PatchU32BE(4, total);
  file.PatchU32BE(8, kArchiveResourceMagic);
  file.PatchU16BE(12, kArchiveVersion);
  file.PatchU32BE(16, total);
  file.PatchU32BE(20, static_cast<uint32_t>(directoryOffset));
  file.PatchU16BE(24, static_cast<uint16_t>(*fileTableOffset));
  // The directory's length is declared only as its length after the file table start.
  file.PatchU16BE(26, static_cast<uint16_t>(directoryLength - *fileTableOffset));
  return file.Take();
}

bool ArchiveWriter::WriteFile(std::string_view path, std::string* error) const {
  std::optional<std::vector<uint8_t>> bytes = Build(error);
  if (!bytes) return false;
  if (!port::WriteFile(port::PathFromUtf8(path), *bytes)) {
    if (error) *error = "cannot write " + std::string(path);
    return false;
  }
  return true;
}

}  // namespace varrok

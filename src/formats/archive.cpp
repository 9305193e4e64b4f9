#include "formats/archive.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "base/bytes.h"
#include "base/file_io.h"

namespace varrok {

namespace {

// What the reader takes from the file header; the file length at 4 and the declared archive
// size at 16 are not used.
struct ArchiveHeader {
  uint32_t directoryOffset = 0;  // 20: absolute file offset of the directory
  uint16_t fileTableOffset = 0;  // 24: directory-relative offset of the file table
  uint16_t fileTableLength = 0;  // 26: file-table length in bytes; ends the directory block

  // The directory block runs to the end of the file table.
  size_t DirectoryLength() const { return size_t{fileTableOffset} + fileTableLength; }
};

std::optional<ArchiveHeader> ReadHeader(std::span<const uint8_t> bytes, std::string* error) {
  auto fail = [error](const char* message) {
    if (error) *error = message;
    return std::nullopt;
  };
  if (bytes.size() < kArchiveHeaderSize) return fail("short header");
  port::ByteReader r(bytes);
  uint32_t magic = r.U32BE();
  r.Skip(4);
  uint32_t resourceMagic = r.U32BE();
  uint16_t version = r.U16BE();
  r.Skip(6);
  ArchiveHeader header;
  header.directoryOffset = r.U32BE();
  header.fileTableOffset = r.U16BE();
  header.fileTableLength = r.U16BE();
  if (magic != kArchiveMagic || resourceMagic != kArchiveResourceMagic)
    return fail("not a Varrok archive");
  if (version != kArchiveVersion) return fail("unsupported RSRC version");
  return header;
}

// One file-table entry: where a resource's data lies.
struct FileEntry {
  static constexpr size_t kSize = 10;
  uint32_t offset = 0;  // 0: absolute file offset
  uint32_t size = 0;    // 4: low 16 bits; 6: bits 16-18 in the low three bits
  uint8_t flags = 0;    // 7: kept with the resource; 8: two unused bytes
};

// Parses the directory block into index. Every read is checked against the block; the first
// failed check rejects the whole directory.
bool ParseDirectory(std::span<const uint8_t> dir, uint16_t fileTableOffset, ResourceIndex& index) {
  const size_t length = dir.size();
  auto fits = [length](size_t end) { return end <= length; };

  // All file-table entries come first: resource tables refer to them by index. The count is
  // not trusted for allocation; entries are taken one by one while they fit.
  if (!fits(size_t{fileTableOffset} + 4)) return false;
  uint32_t fileCount = port::LoadU32BE(&dir[fileTableOffset]);
  std::vector<FileEntry> files;
  for (size_t k = 0; k < fileCount; ++k) {
    size_t at = size_t{fileTableOffset} + 4 + FileEntry::kSize * k;
    if (!fits(at + FileEntry::kSize)) return false;
    FileEntry entry;
    entry.offset = port::LoadU32BE(&dir[at]);
    entry.size = port::LoadU16BE(&dir[at + 4]) | uint32_t{dir[at + 6] & 0x07u} << 16;
    entry.flags = dir[at + 7];
    files.push_back(entry);
  }

  if (!fits(4)) return false;
  const size_t nameListOffset = port::LoadU16BE(&dir[0]);
  const size_t typeCount = port::LoadU16BE(&dir[2]);
  for (size_t i = 0; i < typeCount; ++i) {
    size_t at = 4 + 8 * i;
    if (!fits(at + 8)) return false;
    const uint32_t tag = port::LoadU32BE(&dir[at]);
    const size_t resourceTable = port::LoadU16BE(&dir[at + 4]);
    const size_t nameTable = port::LoadU16BE(&dir[at + 6]);

    std::map<uint16_t, uint16_t> idOfFileIndex;
    if (!fits(resourceTable + 2)) return false;
    const size_t resourceCount = port::LoadU16BE(&dir[resourceTable]);
    for (size_t k = 0; k < resourceCount; ++k) {
      size_t entryAt = resourceTable + 2 + 4 * k;
      if (!fits(entryAt + 4)) return false;
      const uint16_t id = port::LoadU16BE(&dir[entryAt]);
      const uint16_t fileIndex = port::LoadU16BE(&dir[entryAt + 2]);
      if (fileIndex == 0 || fileIndex > files.size()) continue;
      const FileEntry& file = files[fileIndex - 1];
      index[ResourceKey{tag, id}] = ResourceEntry{tag, id, {}, file.offset, file.size, file.flags};
      idOfFileIndex[fileIndex] = id;
    }

    if (!fits(nameTable + 2)) return false;
    const size_t nameCount = port::LoadU16BE(&dir[nameTable]);
    for (size_t j = 0; j < nameCount; ++j) {
      size_t entryAt = nameTable + 2 + 4 * j;
      if (!fits(entryAt + 4)) return false;
      const size_t nameOffset = port::LoadU16BE(&dir[entryAt]);
      const uint16_t fileIndex = port::LoadU16BE(&dir[entryAt + 2]);
      auto named = idOfFileIndex.find(fileIndex);
      if (named == idOfFileIndex.end()) continue;
      const size_t start = nameListOffset + nameOffset;
      if (!fits(start + 1)) return false;
      port::ByteReader nameReader(dir.subspan(start));
      std::string name = nameReader.CString();
      auto entry = index.find(ResourceKey{tag, named->second});
      if (entry != index.end()) entry->second.name = std::move(name);
    }
  }
  return true;
}

}  // namespace

bool Archive::Open(std::string_view path, std::string* error) {
  path_ = std::string(path);
  index_.clear();
  std::ifstream in;
  if (!port::OpenForReading(port::PathFromUtf8(path_), in)) {
    if (error) *error = "cannot open " + path_;
    return false;
  }
  uint8_t headerBytes[kArchiveHeaderSize];
  in.read(reinterpret_cast<char*>(headerBytes), sizeof headerBytes);
  std::optional<ArchiveHeader> header =
      ReadHeader(std::span<const uint8_t>(headerBytes, static_cast<size_t>(in.gcount())), error);
  if (!header) return false;

  // The directory length is at most two 16-bit fields, so this allocation is bounded.
  std::vector<uint8_t> directory(header->DirectoryLength());
  in.clear();
  in.seekg(header->directoryOffset);
  in.read(reinterpret_cast<char*>(directory.data()),
          static_cast<std::streamsize>(directory.size()));
  if (!in || static_cast<size_t>(in.gcount()) != directory.size()) {
    if (error) *error = "short directory";
    return false;
  }
  return IndexDirectory(directory, header->fileTableOffset, error);
}

bool Archive::OpenFromMemory(std::span<const uint8_t> image, std::string_view path,
                             std::string* error) {
  path_ = std::string(path);
  index_.clear();
  std::optional<ArchiveHeader> header = ReadHeader(image, error);
  if (!header) return false;
  const size_t length = header->DirectoryLength();
  if (header->directoryOffset > image.size() || length > image.size() - header->directoryOffset) {
    if (error) *error = "short directory";
    return false;
  }
  return IndexDirectory(image.subspan(header->directoryOffset, length), header->fileTableOffset,
                        error);
}

bool Archive::IndexDirectory(std::span<const uint8_t> directory, uint16_t fileTableOffset,
                             std::string* error) {
  if (ParseDirectory(directory, fileTableOffset, index_)) return true;
  index_.clear();
  if (error) *error = "corrupt directory in " + path_;
  return false;
}

const ResourceEntry* Archive::Find(uint32_t type, uint16_t id) const {
  auto it = index_.find(ResourceKey{type, id});
  return it == index_.end() ? nullptr : &it->second;
}

std::vector<const ResourceEntry*> Archive::ListType(uint32_t type) const {
  std::vector<const ResourceEntry*> out;
  for (auto it = index_.lower_bound(ResourceKey{type, 0});
       it != index_.end() && it->first.type == type; ++it) {
    out.push_back(&it->second);
  }
  return out;
}

std::map<uint32_t, size_t> Archive::CountByType() const {
  std::map<uint32_t, size_t> counts;
  for (const auto& [key, entry] : index_)
    ++counts[key.type];
  return counts;
}

std::vector<uint8_t> Archive::ReadResource(const ResourceEntry& entry) const {
  std::ifstream in;
  if (!port::OpenForReading(port::PathFromUtf8(path_), in)) return {};
  std::vector<uint8_t> bytes(entry.size, 0);
  in.seekg(entry.offset);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

std::string Archive::TagToText(uint32_t type) {
  return {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
          static_cast<char>(type >> 8), static_cast<char>(type)};
}

}  // namespace varrok

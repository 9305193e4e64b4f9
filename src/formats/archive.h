#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace varrok {

// Resource type tags: four ASCII characters as one big-endian number.
inline constexpr uint32_t kTagBitmap = port::FourCC("tBMP");
inline constexpr uint32_t kTagPalette = port::FourCC("tPAL");
inline constexpr uint32_t kTagSound = port::FourCC("tWAV");
inline constexpr uint32_t kTagMovie = port::FourCC("tMOV");
inline constexpr uint32_t kTagAnimation = port::FourCC("ANI ");
inline constexpr uint32_t kTagShapes = port::FourCC("SHP#");
inline constexpr uint32_t kTagSprites = port::FourCC("SPR#");
inline constexpr uint32_t kTagScript = port::FourCC("SCRP");
inline constexpr uint32_t kTagItemList = port::FourCC("BITL");
inline constexpr uint32_t kTagPageCode = port::FourCC("BCOD");

// The file header: 28 bytes at offset 0. At 0 the magic, at 8 the resource magic, at 12 the
// version; at 20 the directory's file offset, at 24 and 26 the file table's directory-relative
// offset and its length.
inline constexpr size_t kArchiveHeaderSize = 28;
inline constexpr uint32_t kArchiveMagic = port::FourCC("VRRK");
inline constexpr uint32_t kArchiveResourceMagic = port::FourCC("RSRC");
inline constexpr uint16_t kArchiveVersion = 0x0100;

// The largest data size a file-table entry can express: 16 bits plus the low three bits of
// the next byte.
inline constexpr uint32_t kMaxResourceSize = 0x7FFFF;

// One resource of an archive, owned by it.
struct ResourceEntry {
  uint32_t type = 0;    // type tag
  uint16_t id = 0;      // resource id within its type
  std::string name;     // from the name tables; empty when none names it
  uint32_t offset = 0;  // absolute file offset of the data
  uint32_t size = 0;    // data size, at most kMaxResourceSize
  uint8_t flags = 0;    // kept with the resource, not interpreted
};

// Orders by tag as an unsigned number, then by id, so one type's resources are contiguous and
// ascending.
struct ResourceKey {
  uint32_t type = 0;
  uint16_t id = 0;
  auto operator<=>(const ResourceKey&) const = default;
};

using ResourceIndex = std::map<ResourceKey, ResourceEntry>;

// One indexed resource archive (.VRK). Holds no open file: every read opens the file anew.
class Archive {
 public:
  // Reads and indexes the archive at path (UTF-8). On false, error (when given) holds the
  // reason and the index is empty.
  [[nodiscard]] bool Open(std::string_view path, std::string* error = nullptr);

  // The same as Open over an image of the file's first bytes held in memory (the header and the
  // directory must lie inside it). path is kept for messages and for ReadResource.
  [[nodiscard]] bool OpenFromMemory(std::span<const uint8_t> image, std::string_view path,
                                    std::string* error = nullptr);

  const std::string& Path() const { return path_; }
  const ResourceIndex& Index() const { return index_; }

  // The entry of (type, id), or null. The pointer lives as long as the archive.
  const ResourceEntry* Find(uint32_t type, uint16_t id) const;
  // All entries of a type in ascending id order.
  std::vector<const ResourceEntry*> ListType(uint32_t type) const;
  // Number of resources per type tag.
  std::map<uint32_t, size_t> CountByType() const;

  // The entry's bytes, read from the file now. Cut to what the file holds; empty when the file
  // cannot be opened. Never fails otherwise: decoders reject short data themselves.
  std::vector<uint8_t> ReadResource(const ResourceEntry& entry) const;

  // "tBMP" for 0x74424D50: the four bytes, most significant first.
  static std::string TagToText(uint32_t type);

 private:
  // Reads the directory block into the index; a corrupt one leaves the index empty.
  [[nodiscard]] bool IndexDirectory(std::span<const uint8_t> directory, uint16_t fileTableOffset,
                                    std::string* error);

  std::string path_;
  ResourceIndex index_;
};

}  // namespace varrok

#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varrok {

// Resource type tags: four ASCII characters as one big-endian number.
inline constexpr uint32_t kTagBitmap = 0x74424D50;     // "tBMP"
inline constexpr uint32_t kTagPalette = 0x7450414C;    // "tPAL"
inline constexpr uint32_t kTagSound = 0x74574156;      // "tWAV"
inline constexpr uint32_t kTagMovie = 0x744D4F56;      // "tMOV"
inline constexpr uint32_t kTagAnimation = 0x414E4920;  // "ANI "
inline constexpr uint32_t kTagShapes = 0x53485023;     // "SHP#"
inline constexpr uint32_t kTagSprites = 0x53505223;    // "SPR#"
inline constexpr uint32_t kTagScript = 0x53435250;     // "SCRP"
inline constexpr uint32_t kTagItemList = 0x4249544C;   // "BITL"
inline constexpr uint32_t kTagPageCode = 0x42434F44;   // "BCOD"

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
  bool Open(std::string_view path, std::string* error = nullptr);

  // The same as Open over an image of the file's first bytes held in memory (the header and the
  // directory must lie inside it). path is kept for messages and for ReadResource.
  bool OpenFromMemory(std::span<const uint8_t> image, std::string_view path,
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
  std::string path_;
  ResourceIndex index_;
};

}  // namespace varrok

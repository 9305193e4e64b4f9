#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/archive.h"

namespace varrok {

// Builds a resource archive. Resources with identical bytes and flags share one file-table
// entry, so an archive can index more resources than its file table could hold separately.
class ArchiveWriter {
 public:
  // Adds (or replaces) the resource (type, id).
  void Add(uint32_t type, uint16_t id, std::vector<uint8_t> data, std::string name = {},
           uint8_t flags = 0);

  // Replaces the bytes of resource (type, id), keeping its name and flags; false when it was
  // never added.
  [[nodiscard]] bool Replace(uint32_t type, uint16_t id, std::vector<uint8_t> data);
  // The bytes of resource (type, id), or nothing.
  [[nodiscard]] std::optional<std::vector<uint8_t>> Data(uint32_t type, uint16_t id) const;

  // Adds bytes that belong to no resource (a movie's media data larger than a resource holds).
  // They follow the data of the resources, in the order added, before the directory. Returns
  // the handle that LooseDataOffset takes.
  size_t AddLooseData(std::vector<uint8_t> data);
  // Where Build places loose data in the file, as the resources stand now (like DataOffset);
  // nothing for an unknown handle or a layout that does not fit.
  [[nodiscard]] std::optional<uint32_t> LooseDataOffset(size_t handle) const;

  size_t Count() const { return resources_.size(); }
  // Whether the resource (type, id) has been added.
  [[nodiscard]] bool Contains(uint32_t type, uint16_t id) const {
    return resources_.contains(ResourceKey{type, id});
  }

  // The whole archive file, or nothing with the reason (a resource larger than the format
  // allows, a name with a zero byte, or a directory that 16-bit offsets cannot address).
  [[nodiscard]] std::optional<std::vector<uint8_t>> Build(std::string* error = nullptr) const;
  [[nodiscard]] bool WriteFile(std::string_view path, std::string* error = nullptr) const;

  // Where Build places the data of resource (type, id) in the file, as the resources stand now;
  // nothing when it is not added. Data that refers to its own place (a movie's chunk offsets)
  // is rewritten with this: the layout depends only on sizes, flags and which data is shared.
  [[nodiscard]] std::optional<uint32_t> DataOffset(uint32_t type, uint16_t id) const;

 private:
  struct Resource {
    std::string name;
    uint8_t flags = 0;
    std::vector<uint8_t> data;
  };
  // The data blocks in file order, each with the first resource that owns it, and each
  // resource's file-table index (from 1).
  struct DataLayout {
    struct FileEntry {
      uint32_t offset;
      const Resource* owner;
    };
    std::vector<FileEntry> fileEntries;
    std::map<ResourceKey, uint16_t> fileIndexOf;
    std::vector<uint32_t> looseOffsets;  // of each loose block, after the resources' data
    size_t end = 0;                      // the first byte after all data
  };
  [[nodiscard]] std::optional<DataLayout> LayOutData(std::string* error) const;

  std::map<ResourceKey, Resource> resources_;
  std::vector<std::vector<uint8_t>> loose_;
};

}  // namespace varrok

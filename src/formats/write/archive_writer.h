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

  size_t Count() const { return resources_.size(); }
  // Whether the resource (type, id) has been added.
  bool Contains(uint32_t type, uint16_t id) const {
    return resources_.contains(ResourceKey{type, id});
  }

  // The whole archive file, or nothing with the reason (a resource larger than the format
  // allows, a name with a zero byte, or a directory that 16-bit offsets cannot address).
  std::optional<std::vector<uint8_t>> Build(std::string* error = nullptr) const;
  bool WriteFile(std::string_view path, std::string* error = nullptr) const;

 private:
  struct Resource {
    std::string name;
    uint8_t flags = 0;
    std::vector<uint8_t> data;
  };
  std::map<ResourceKey, Resource> resources_;
};

}  // namespace varrok

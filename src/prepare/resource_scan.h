#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "prepare/byte_source.h"

namespace port {

// One resource as the archive's directory lists it.
struct ScannedResource {
  uint32_t type = 0;
  uint16_t id = 0;
  uint32_t offset = 0;  // absolute in the archive
  uint32_t size = 0;    // 16-bit low part and byte 6 whole as bits 16-23
  bool operator==(const ScannedResource&) const = default;
};

// Every (type, id, offset, size) of an archive's resource tables whose file index is between 1
// and the number of file-table entries, in table order; names are ignored. Needs "VRRK" with
// "RSRC" at 8 and at least 26 bytes; whatever does not fit in the bytes is skipped. The data
// ranges are not checked against the archive's size. Reads the header and at most the 704 KiB
// from the directory's start that 16-bit offsets and indexes can reach.
std::vector<ScannedResource> ScanResources(ByteSource& archive);
std::vector<ScannedResource> ScanResources(std::span<const uint8_t> archive);

}  // namespace port

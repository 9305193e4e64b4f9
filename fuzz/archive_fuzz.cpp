// The archive header and directory parser over arbitrary file images.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "formats/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  varrok::Archive archive;
  std::string error;
  // On success, every index entry must be the one Find returns for its key. Every type count must
  // also match ListType.
  if (archive.OpenFromMemory(std::span(data, size), "fuzz.vrk", &error)) {
    for (const auto& [key, entry] : archive.Index()) {
      if (archive.Find(key.type, key.id) != &entry) __builtin_trap();
    }
    for (const auto& [type, count] : archive.CountByType()) {
      if (archive.ListType(type).size() != count) __builtin_trap();
    }
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}

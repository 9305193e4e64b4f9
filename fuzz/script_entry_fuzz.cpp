// Script entries of properties 102 and 103 over arbitrary bytes, and their writer on what the
// reader made of them: what the writer writes, the reader reads back as the same entry, so
// writing it again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "book/script_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  for (uint16_t key : {bk::kScriptEntryKey, bk::kNotifyEntryKey}) {
    const std::vector<uint8_t> once = bk::EncodeScriptEntry(bk::ParseScriptEntry(key, bytes));
    if (bk::EncodeScriptEntry(bk::ParseScriptEntry(key, once)) != once) __builtin_trap();
  }
  return 0;
}

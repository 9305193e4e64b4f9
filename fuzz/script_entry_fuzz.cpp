// Script entries of properties 102 and 103 over arbitrary bytes, and their writer on what the
// reader made of them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "book/script_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  for (uint16_t key : {bk::kScriptEntryKey, bk::kNotifyEntryKey}) {
    bk::ScriptEntry entry = bk::ParseScriptEntry(key, bytes);
    (void)bk::ParseScriptEntry(key, bk::EncodeScriptEntry(entry));
  }
  return 0;
}

// The BITL and BCOD readers over arbitrary bytes, including single records at any offset.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/page_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  (void)varrok::ReadItemList(bytes);
  // The page loader's own loop: one record at a time while at least 10 bytes remain.
  size_t offset = 0;
  while (size >= 10 && offset <= size - 10) {
    size_t next = 0;
    (void)varrok::ReadItemRecord(bytes, offset, &next);
    if (next <= offset || next > size) __builtin_trap();
    offset = next;
  }
  (void)varrok::ReadPageCode(bytes);
  return 0;
}

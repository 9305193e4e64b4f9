/*
 * Parses arbitrary text as a GIMP palette and traps if a parse that succeeds yields more than 256
 * colours.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/image_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto colours =
      varrok::ParseGimpPalette(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (colours && colours->size() > 256) __builtin_trap();
  return 0;
}

// DecodeBitmap over arbitrary resources: every result is either invalid and empty or exactly
// width x height pixels.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  varrok::Bitmap bitmap = varrok::DecodeBitmap(std::span(data, size));
  if (bitmap.valid) {
    if (bitmap.pixels.size() !=
        static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height)) {
      __builtin_trap();
    }
  } else if (!bitmap.pixels.empty()) {
    __builtin_trap();
  }
  return 0;
}

// The outline parser over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/outline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  varrok::Outline outline;
  std::string error;
  // A failed parse must explain itself: false with an empty error traps. On success BookInfoInt is
  // called with 640 as its fallback.
  if (varrok::ParseOutline(text, outline, &error)) {
    (void)outline.BookInfoInt("xRes", 640);
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}

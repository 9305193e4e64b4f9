// The version parser and its formatting over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "updater/update_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  upd::Version version = upd::ParseVersion(text);
  // Formatting a parsed version and parsing it again gives the same version.
  std::string formatted = upd::FormatVersion(version);
  if (upd::ParseVersion(formatted) != version) __builtin_trap();
  return 0;
}

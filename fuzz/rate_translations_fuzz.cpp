// The varrok.w32 rate-translation reader over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "audio/rate_translations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto lines =
      port::ParseRateTranslations(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const port::RateTranslation& t : lines) {
    // Every line the parser returns must have both rates at least 1, whatever the text holds, so
    // zero or negative rates trap.
    if (t.from < 1 || t.to < 1) __builtin_trap();
  }
  return 0;
}

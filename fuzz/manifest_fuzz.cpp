// The movie manifest reader and the moov key over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/movie_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  varrok::MovieManifest manifest =
      varrok::ParseMovieManifest(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& [key, entry] : manifest) {
    if (entry.key != key || entry.file.empty()) __builtin_trap();
  }
  (void)varrok::MovieKey(std::span(data, size));
  return 0;
}

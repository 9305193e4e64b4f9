// The track pre-scan over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "movies/quicktime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every trak needs at least a trak header inside a moov header.
  if (qtshim::ScanTracks(std::span(data, size)).size() > size / 8) __builtin_trap();
  return 0;
}

// The movie locator over arbitrary archive bytes: every movie it keeps lies inside them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "base/hash.h"
#include "formats/movie_manifest.h"
#include "prepare/movie_atoms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  for (const port::LocatedMovie& movie : port::LocateMovies(bytes)) {
    // Each bound is checked as offset > size, then length > size - offset, so the subtraction
    // never wraps.
    if (movie.moovOffset > size || movie.moov.size() > size - movie.moovOffset) __builtin_trap();
    if (movie.mdatOffset > size || movie.mdatSize > size - movie.mdatOffset) __builtin_trap();
    if (movie.mdatSize < 8 || movie.moov.size() < 8) __builtin_trap();
    // The key must equal the FNV-1a 64 hash of exactly the moov bytes at moovOffset, which subspan
    // may only take once the bounds above have held.
    if (movie.key != port::Fnv1a64(bytes.subspan(movie.moovOffset, movie.moov.size()))) {
      __builtin_trap();
    }
    (void)port::Info(movie.moov);
  }
  return 0;
}

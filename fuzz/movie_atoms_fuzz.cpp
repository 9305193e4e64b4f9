// The atom walker and the movie information over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "prepare/movie_atoms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  size_t last = 0;
  port::WalkAtoms(bytes, [&](const port::Atom& atom) {
    // Every atom lies inside the bytes and is at least a header long.
    if (atom.size < 8 || atom.offset > size || atom.size > size - atom.offset) __builtin_trap();
    last = atom.offset;
  });
  (void)last;
  (void)port::Info(bytes);
  return 0;
}

// The atom walker over arbitrary bytes, descending into every atom as if it were a container.
#include <cstddef>
#include <cstdint>
#include <span>

#include "movies/quicktime.h"

namespace {

void Walk(std::span<const uint8_t> range, int depth) {
  for (const qtshim::Atom& a : qtshim::WalkAtoms(range)) {
    if (a.payload.data() < range.data() ||
        a.payload.data() + a.payload.size() > range.data() + range.size()) {
      __builtin_trap();
    }
    if (depth < 8) Walk(a.payload, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Walk(std::span(data, size), 0);
  return 0;
}

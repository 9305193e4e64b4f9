/*
 * Draws inclusive uniform integers from one Mersenne Twister that the constructor seeds from the
 * system's random device.
 */
#include "book/random_source.h"

#include <algorithm>

namespace bk {

RandomSource::RandomSource() {
  std::random_device device("default");
  generator_.seed(device());
}

int32_t RandomSource::Between(int32_t a, int32_t b) {
  if (a == b) return a;
  std::uniform_int_distribution<int32_t> range(std::min(a, b), std::max(a, b));
  return range(generator_);
}

uint32_t RandomSource::Range(uint32_t lo, uint32_t hi) {
  // A reversed pair returns lo, because the distribution requires lo <= hi.
  if (lo >= hi) return lo;
  std::uniform_int_distribution<uint32_t> range(lo, hi);
  return range(generator_);
}

}  // namespace bk

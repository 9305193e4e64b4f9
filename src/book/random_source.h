#pragma once

#include <cstdint>
#include <random>

namespace bk {

// The book's random draws: one Mersenne Twister, seeded at construction from the system's
// non-deterministic source. Seed() replaces that, for tools, tests and replays that need
// repeatable draws.
class RandomSource {
 public:
  RandomSource();

  void Seed(uint32_t seed) { generator_.seed(seed); }
  // A uniform integer between min(a, b) and max(a, b) inclusive.
  int32_t Between(int32_t a, int32_t b);
  // A uniform integer between lo and hi inclusive; lo when lo >= hi.
  uint32_t Range(uint32_t lo, uint32_t hi);

 private:
  std::mt19937 generator_;
};

}  // namespace bk

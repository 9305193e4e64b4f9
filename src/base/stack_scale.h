#pragma once

#include <cstddef>

namespace port {

// How many times more native stack a call takes in this build than in an optimised one: frames
// of unoptimised code share no slots, and AddressSanitizer pads every local. Limits on native
// nesting, and the tests that prove them on a small stack, scale by it, so that the same scripts
// run in every build while a shipped (optimised) build keeps the plain figures.
#if defined(__SANITIZE_ADDRESS__)
#define TOT_STACK_PADDED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOT_STACK_PADDED 1
#endif
#endif

#if defined(TOT_STACK_PADDED)
inline constexpr size_t kStackScale = 4;
#elif defined(__OPTIMIZE__)
inline constexpr size_t kStackScale = 1;
#else
inline constexpr size_t kStackScale = 2;
#endif
#undef TOT_STACK_PADDED

}  // namespace port

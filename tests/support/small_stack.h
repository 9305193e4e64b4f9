#pragma once

#include <cstddef>
#include <functional>

#include "base/stack_scale.h"

namespace testing_support {

// The stack of the Windows edition's main thread (1 MiB), in this build's frames: an optimised
// build gets exactly that, others as many times more as their frames are padded.
inline constexpr size_t kSmallStack = (size_t{1} << 20) * port::kStackScale;

// Runs `body` on a new thread whose stack is `stackBytes` and waits for it, so that a test shows
// its work fits that stack (a deeper one crashes the test program). GoogleTest assertions inside
// the body report as usual.
void RunOnStack(size_t stackBytes, const std::function<void()>& body);

}  // namespace testing_support

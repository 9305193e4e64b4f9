#include "platform/thread.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace port {
namespace {

// As large as the main thread's: the crash handler walks the stack from it.
constexpr size_t kAltStackBytes = 64 * 1024;

// Signal stacks are per thread. This one is switched off before its memory goes, at the
// thread's end.
struct AltStack {
  std::unique_ptr<uint8_t[]> memory;
  ~AltStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
  }
};

thread_local AltStack t_altStack;

}  // namespace

void EnsureAltSignalStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
  const long minimum = sysconf(_SC_SIGSTKSZ);
  const size_t size = std::max(kAltStackBytes, minimum > 0 ? static_cast<size_t>(minimum) : 0);
  auto memory = std::make_unique<uint8_t[]>(size);
  stack_t stack{};
  stack.ss_sp = memory.get();
  stack.ss_size = size;
  if (sigaltstack(&stack, nullptr) == 0) t_altStack.memory = std::move(memory);
}

}  // namespace port

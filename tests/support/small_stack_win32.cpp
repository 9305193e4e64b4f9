#include <windows.h>

#include <gtest/gtest.h>

#include "support/small_stack.h"

namespace testing_support {
namespace {

DWORD WINAPI RunBody(void* body) {
  (*static_cast<const std::function<void()>*>(body))();
  return 0;
}

}  // namespace

// A thread whose whole stack is `stackBytes` already is the test: the main thread of a test
// program linked with the program's 1 MiB stack runs the body itself, as the game's main thread
// would. Any other size gets a thread with that much stack reserved.
void RunOnStack(size_t stackBytes, const std::function<void()>& body) {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  if (high - low == stackBytes) {
    body();
    return;
  }
  // The thread only reads `body`, which outlives it.
  void* argument = const_cast<std::function<void()>*>(&body);
  HANDLE thread = CreateThread(nullptr, stackBytes, RunBody, argument,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
}

}  // namespace testing_support

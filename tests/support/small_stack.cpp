/*
 * Runs a test body on a pthread created with a chosen stack size and joins that thread before
 * returning.
 */
#include "support/small_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace testing_support {
namespace {

void* RunBody(void* body) {
  (*static_cast<const std::function<void()>*>(body))();
  return nullptr;
}

}  // namespace

void RunOnStack(size_t stackBytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  // A failed ASSERT returns from this function at once; if pthread_create fails, the attribute is
  // already destroyed and the body never runs.
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stackBytes), 0);
  pthread_t thread;
  // The thread only reads `body`, which outlives it.
  void* argument = const_cast<std::function<void()>*>(&body);
  const int created = pthread_create(&thread, &attr, RunBody, argument);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(created, 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

}  // namespace testing_support

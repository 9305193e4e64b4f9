/*
 * Wraps std::thread so that each body first calls EnsureAltSignalStack; Join and Detach do nothing
 * once the thread is neither running nor joinable.
 */
#include "platform/thread.h"

#include <utility>

namespace port {

Thread::Thread(std::function<void()> body)
    : thread_([run = std::move(body)] {
        EnsureAltSignalStack();
        run();
      }) {
}

Thread::~Thread() {
  if (thread_.joinable()) thread_.join();
}

void Thread::Join() {
  if (thread_.joinable()) thread_.join();
}

void Thread::Detach() {
  if (thread_.joinable()) thread_.detach();
}

}  // namespace port

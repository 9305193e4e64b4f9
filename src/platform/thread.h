#pragma once

#include <functional>
#include <thread>

namespace port {

// A thread of the program's own: a std::thread whose body runs with an alternate signal stack,
// so that a stack overflow on it still reaches the crash handler instead of killing the
// process without a report. Joined when the object goes, unless it was detached.
class Thread {
 public:
  explicit Thread(std::function<void()> body);
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  void Join();
  // The thread runs on by itself; nothing of the caller's may be used by its body.
  void Detach();

 private:
  std::thread thread_;
};

// Gives the calling thread an alternate signal stack for the rest of its life, unless it has
// one (Windows: a stack reserve the crash filter can run on after an overflow). For code that
// runs on threads a library made (an audio or decoder callback): call it first thing in the
// callback.
void EnsureAltSignalStack();

}  // namespace port

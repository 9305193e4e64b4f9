// Test helper: `lock` takes the single-instance lock and holds it until standard input closes,
// printing "raise" for every request to come to the front;
// `crash FOLDER` crashes with a write to address 16 (`crash-stdout-held FOLDER` likewise while
// another thread holds standard output's lock, and is ended by an alarm if that hangs it);
// `overflow-thread FOLDER` overflows the stack of a thread of the program's own; `log FOLDER`
// opens the log there and writes a line to each stream.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/crash.h"
#include "platform/instance.h"
#include "platform/thread.h"
#include "shell/log.h"

namespace {

// Deep enough to overflow any thread stack; the depth comes from outside so the compiler
// cannot prove the recursion endless.
volatile long g_depthLimit = 1L << 40;

__attribute__((noinline)) long Recurse(long depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth >= g_depthLimit) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "lock") == 0) {
    port::InstanceLock lock = port::AcquireSingleInstance(false);
    bool locked = lock == port::InstanceLock::Owned;
    std::printf("%s\n", locked                             ? "locked"
                        : lock == port::InstanceLock::Busy ? "busy"
                                                           : "unavailable");
    std::fflush(stdout);
    pollfd input{0, POLLIN, 0};
    // A test waiting for a line that never comes gets "gave up" instead of hanging.
    constexpr int kMaxPolls = 20'000 / 20;
    for (int polls = 0; locked; ++polls) {
      if (polls == kMaxPolls) {
        std::printf("gave up\n");
        break;
      }
      if (port::TakeRaiseRequest()) {
        std::printf("raise\n");
        std::fflush(stdout);
      }
      char c;
      if (poll(&input, 1, 20) > 0 && read(0, &c, 1) <= 0) break;
    }
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "crash-stdout-held") == 0) {
    std::atomic<bool> held{false};
    std::thread holder([&held] {
      flockfile(stdout);
      held = true;
      for (;;)
        pause();
    });
    holder.detach();
    while (!held) {
    }
    alarm(5);
    argv[1] = const_cast<char*>("crash");
  }
  if (argc >= 3 && std::strcmp(argv[1], "crash") == 0) {
    port::InstallCrashHandler();
    port::SetCrashReportFolder(argv[2]);
    volatile int* bad = reinterpret_cast<int*>(16);
    *bad = 1;
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "overflow-thread") == 0) {
    port::InstallCrashHandler();
    port::SetCrashReportFolder(argv[2]);
    port::Thread decoder([] { std::printf("%ld\n", Recurse(0)); });
    decoder.Join();
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "log") == 0) {
    port::OpenLog(argv[2]);
    std::printf("to stdout\n");
    std::fprintf(stderr, "to stderr\n");
    return 0;
  }
  return 2;
}

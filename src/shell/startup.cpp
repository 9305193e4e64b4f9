#include "shell/startup.h"

#include "base/print.h"
#include "base/version.h"
#include "platform/instance.h"

namespace port {

std::optional<int> AnswerInfoOptions(const LaunchOptions& options, FILE* out) {
  if (options.showHelp) {
    std::string_view usage = UsageText();
    std::fwrite(usage.data(), 1, usage.size(), out);
    return 0;
  }
  if (options.showVersion) {
    PrintTo(out, "TOTTLES %.*s\n", static_cast<int>(kVersion.size()), kVersion.data());
    return 0;
  }
  return std::nullopt;
}

bool TakeSingleInstance(bool retry) {
  switch (AcquireSingleInstance(retry)) {
    case InstanceLock::Owned:
      return true;
    case InstanceLock::Busy:
      // Only claim what happened: a holder that cannot be reached is left as it is.
      if (BringRunningGameToFront()) {
        Print("already running: bringing that game to the front\n");
      } else {
        Print("already running\n");
      }
      return false;
    case InstanceLock::Unavailable:
      break;
  }
  // Refusing to start here would let anyone who can put a file at the lock's name keep the
  // game from starting.
  PrintTo(stderr, "single-instance lock unavailable: %s; starting anyway\n",
          InstanceLockPath(kInstanceMutexName).c_str());
  return true;
}

}  // namespace port

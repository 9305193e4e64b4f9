// Test helper: `lock` takes the single-instance lock and holds it until standard input closes;
// `crash FOLDER` crashes with a write to address 16; `log FOLDER` opens the log there and
// writes a line to each stream.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/crash.h"
#include "platform/instance.h"
#include "shell/log.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "lock") == 0) {
    bool locked = port::AcquireSingleInstance(false);
    std::printf("%s\n", locked ? "locked" : "busy");
    std::fflush(stdout);
    char c;
    while (locked && read(0, &c, 1) > 0) {
    }
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "crash") == 0) {
    port::InstallCrashHandler();
    port::SetCrashReportFolder(argv[2]);
    volatile int* bad = reinterpret_cast<int*>(16);
    *bad = 1;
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

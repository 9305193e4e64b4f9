#include "platform/console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/own_file_posix.h"

namespace port {

void EnsureStdDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    // open() returns the lowest free number, which is this one since the lower ones are open.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened > 2) close(opened);
  }
}

bool HasConsole() {
  int fd = fileno(stdout);
  if (fd < 0) return false;
  if (isatty(fd)) return true;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode);
}

bool RedirectStdStreams(std::string_view path) {
  // Opened first, so a file that cannot be created leaves both streams where they were. The log
  // folder may be a portable install's, where others can plant links at the log's name.
  int fd = OpenOwnFileForWriting(std::string(path).c_str(), 0644);
  if (fd < 0) return false;
  std::fflush(stdout);
  std::fflush(stderr);
  bool ok = dup2(fd, fileno(stdout)) >= 0 && dup2(fd, fileno(stderr)) >= 0;
  close(fd);
  return ok;
}

void SetStdStreamsUnbuffered() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace port

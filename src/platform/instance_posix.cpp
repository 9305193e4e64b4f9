#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/process.h"

namespace port {
namespace {

constexpr int kRetryAttempts = 51;
constexpr uint32_t kRetryDelayMs = 100;

// The lock lives as long as this descriptor; the kernel drops it when the process ends.
int g_instanceFd = -1;

bool TryLockOnce() {
  std::string path = InstanceLockPath(kInstanceMutexName);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  g_instanceFd = fd;
  return true;
}

}  // namespace

std::string InstanceLockPath(std::string_view mutexName) {
  std::string folder;
  if (auto runtime = GetEnvironment("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    folder = *runtime;
  } else if (auto tmp = GetEnvironment("TMPDIR"); tmp && !tmp->empty()) {
    folder = *tmp;
  } else {
    folder = "/tmp";
  }
  if (folder.back() != '/') folder += '/';
  std::string name;
  for (char c : mutexName) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '-' || c == '.';
    name += safe ? c : '_';
  }
  return folder + name + ".lock";
}

bool AcquireSingleInstance(bool retry) {
  if (g_instanceFd >= 0) return true;
  int attempts = retry ? kRetryAttempts : 1;
  for (int i = 0; i < attempts; ++i) {
    if (i > 0) SleepMilliseconds(kRetryDelayMs);
    if (TryLockOnce()) return true;
  }
  return false;
}

void ReleaseSingleInstance() {
  if (g_instanceFd < 0) return;
  flock(g_instanceFd, LOCK_UN);
  close(g_instanceFd);
  g_instanceFd = -1;
}

}  // namespace port

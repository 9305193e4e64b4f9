#include "platform/instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>

#include "platform/process.h"

namespace port {
namespace {

constexpr int kRetryAttempts = 51;
constexpr uint32_t kRetryDelayMs = 100;
// The holder's process id as decimal text is all the lock file holds.
constexpr size_t kMaxPidText = 24;

// The lock lives as long as this descriptor; the kernel drops it when the process ends.
int g_instanceFd = -1;
// Set by the raise signal, taken by the main loop: the only thing a handler may touch.
volatile sig_atomic_t g_raiseRequested = 0;

// Another copy asks the holder to come to the front with this signal.
constexpr int kRaiseSignal = SIGUSR1;

void OnRaiseSignal(int) {
  g_raiseRequested = 1;
}

// Before the lock is taken, so no copy can see this process as holder while the signal would
// still kill it.
void ListenForRaiseRequests() {
  struct sigaction action {};
  action.sa_handler = OnRaiseSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(kRaiseSignal, &action, nullptr);
}

// A file this user owns, not a link or a folder: anything else at the lock's name was put
// there by someone else and proves nothing about a running game.
bool IsOwnLockFile(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

InstanceLock TryLockOnce() {
  std::string path = InstanceLockPath(kInstanceMutexName);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock::Unavailable;
  if (!IsOwnLockFile(fd)) {
    close(fd);
    return InstanceLock::Unavailable;
  }
  ListenForRaiseRequests();
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? InstanceLock::Busy : InstanceLock::Unavailable;
  }
  std::string pid = std::to_string(getpid());
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // Only a raise request is lost; the lock itself holds.
  }
  g_instanceFd = fd;
  return InstanceLock::Owned;
}

// Whether the process has the lock file open: a process id read from the file may be stale and
// belong to some other program by now, which the signal would kill.
bool ProcessHoldsFile(long pid, const struct stat& lock) {
  std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    std::string link = folder + "/" + entry->d_name;
    if (stat(link.c_str(), &st) == 0 && st.st_dev == lock.st_dev && st.st_ino == lock.st_ino) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string InstanceLockPath(std::string_view mutexName) {
  std::string name;
  for (char c : mutexName) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '-' || c == '.';
    name += safe ? c : '_';
  }
  std::string folder;
  if (auto runtime = GetEnvironment("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    folder = *runtime;
  } else {
    // The temporary folder is shared by every user: a fixed name there would let anyone
    // keep everyone else's game from starting.
    if (auto tmp = GetEnvironment("TMPDIR"); tmp && !tmp->empty()) {
      folder = *tmp;
    } else {
      folder = "/tmp";
    }
    name += "-" + std::to_string(geteuid());
  }
  if (folder.back() != '/') folder += '/';
  return folder + name + ".lock";
}

InstanceLock AcquireSingleInstance(bool retry) {
  if (g_instanceFd >= 0) return InstanceLock::Owned;
  int attempts = retry ? kRetryAttempts : 1;
  InstanceLock result = InstanceLock::Unavailable;
  for (int i = 0; i < attempts; ++i) {
    if (i > 0) SleepMilliseconds(kRetryDelayMs);
    result = TryLockOnce();
    if (result != InstanceLock::Busy) break;
  }
  return result;
}

void ReleaseSingleInstance() {
  if (g_instanceFd < 0) return;
  flock(g_instanceFd, LOCK_UN);
  close(g_instanceFd);
  g_instanceFd = -1;
}

bool BringRunningGameToFront() {
  std::string path = InstanceLockPath(kInstanceMutexName);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat lock {};
  char text[kMaxPidText];
  ssize_t n = -1;
  if (IsOwnLockFile(fd) && fstat(fd, &lock) == 0) n = pread(fd, text, sizeof text, 0);
  close(fd);
  long pid = 0;
  if (n <= 0 || std::from_chars(text, text + n, pid).ec != std::errc()) return false;
  if (pid <= 1 || pid == getpid() || !ProcessHoldsFile(pid, lock)) return false;
  return kill(static_cast<pid_t>(pid), kRaiseSignal) == 0;
}

bool TakeRaiseRequest() {
  if (!g_raiseRequested) return false;
  g_raiseRequested = 0;
  return true;
}

}  // namespace port

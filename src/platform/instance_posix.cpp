#include "platform/instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/named_lock_posix.h"
#include "platform/process.h"

namespace port {
namespace {

constexpr int kRetryAttempts = 51;
constexpr uint32_t kRetryDelayMs = 100;
// The holder's process id as decimal text is all the lock file holds.
constexpr size_t kMaxPidText = 24;

// Held for the rest of the run; the kernel drops it when the process ends.
NamedLock g_instance;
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

InstanceLock TryLockOnce() {
  ListenForRaiseRequests();
  NamedLock lock = NamedLock::Take(kInstanceMutexName);
  if (lock.State() == LockState::Busy) return InstanceLock::Busy;
  if (!lock.Owned()) return InstanceLock::Unavailable;
  // A failed note only loses raise requests; the lock itself holds.
  (void)lock.WriteNote(std::to_string(getpid()));
  g_instance = std::move(lock);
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

InstanceLock AcquireSingleInstance(bool retry) {
  if (g_instance.Owned()) return InstanceLock::Owned;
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
  g_instance.Release();
}

bool BringRunningGameToFront() {
  int fd = OpenOwnLockFile(kInstanceMutexName, false);
  if (fd < 0) return false;
  struct stat lock {};
  char text[kMaxPidText];
  ssize_t n = -1;
  if (fstat(fd, &lock) == 0) n = pread(fd, text, sizeof text, 0);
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

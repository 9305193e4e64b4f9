#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/named_lock_posix.h"
#include "platform/process.h"

namespace port {

int OpenOwnLockFile(std::string_view name, bool create) {
  const std::string path = InstanceLockPath(name);
  // Read-only is enough to check or hold a lock; O_NONBLOCK keeps a pipe planted at the name
  // from holding the program up.
  const int flags = create ? O_RDWR | O_CREAT : O_RDONLY;
  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

NamedLock::~NamedLock() {
  Release();
}

NamedLock::NamedLock(NamedLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      state_(std::exchange(other.state_, LockState::Unavailable)) {
}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    state_ = std::exchange(other.state_, LockState::Unavailable);
  }
  return *this;
}

NamedLock NamedLock::Take(std::string_view name) {
  NamedLock lock;
  const int fd = OpenOwnLockFile(name, true);
  if (fd < 0) return lock;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    lock.state_ = errno == EWOULDBLOCK ? LockState::Busy : LockState::Unavailable;
    close(fd);
    return lock;
  }
  lock.fd_ = fd;
  lock.state_ = LockState::Owned;
  return lock;
}

bool NamedLock::WriteNote(std::string_view text) {
  if (fd_ < 0) return false;
  return ftruncate(fd_, 0) == 0 &&
         pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

void NamedLock::Release() {
  if (fd_ >= 0) {
    flock(fd_, LOCK_UN);
    close(fd_);
  }
  fd_ = -1;
  state_ = LockState::Unavailable;
}

bool NamedLockHeld(std::string_view name) {
  const int fd = OpenOwnLockFile(name, false);
  if (fd < 0) return false;
  // A shared lock conflicts with the holder's exclusive one and is let go at once.
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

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

}  // namespace port

#pragma once

#include <string>
#include <string_view>

namespace port {

enum class LockState {
  Owned,        // this object holds the lock
  Busy,         // another process holds it
  Unavailable,  // it cannot be made, or what is at its name is not the user's own lock
};

// A lock that processes of one user share by name: the game's single instance, the updater's.
// A named mutex on Windows; on POSIX a file at InstanceLockPath(name) held with flock. Only a
// regular file of the user's own counts: anything else at the name (a link, a folder, another
// user's file) is Unavailable and never Busy, so nobody else can keep the game from starting or
// the updater waiting. Move-only; the lock is let go when the object goes.
class NamedLock {
 public:
  NamedLock() = default;
  ~NamedLock();
  NamedLock(NamedLock&& other) noexcept;
  NamedLock& operator=(NamedLock&& other) noexcept;
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  // Tries once to take the lock of that name.
  [[nodiscard]] static NamedLock Take(std::string_view name);

  [[nodiscard]] LockState State() const { return state_; }
  [[nodiscard]] bool Owned() const { return state_ == LockState::Owned; }

  // Replaces the text kept with an owned lock (the game keeps its process id there, so another
  // copy can reach it). False when the lock is not owned or the text could not be written.
  [[nodiscard]] bool WriteNote(std::string_view text);

  void Release();

 private:
#ifdef _WIN32
  void* mutex_ = nullptr;  // the mutex's HANDLE
#else
  int fd_ = -1;
#endif
  LockState state_ = LockState::Unavailable;
};

// Whether another process holds the lock of that name now, under the same rule of ownership;
// checking does not take it.
[[nodiscard]] bool NamedLockHeld(std::string_view name);

// POSIX: the lock file that stands for a named mutex, private to the user: in the user's
// runtime folder ($XDG_RUNTIME_DIR), else in the temporary folder ($TMPDIR, else /tmp) with
// the user id in the name; the name has unsafe characters replaced. Windows: the mutex's name.
std::string InstanceLockPath(std::string_view mutexName);

}  // namespace port

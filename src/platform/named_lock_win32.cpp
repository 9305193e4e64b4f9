#include "platform/named_lock.h"

#include <windows.h>

#include <string>
#include <utility>

#include "platform/wide_text_win32.h"

namespace port {

NamedLock::~NamedLock() {
  Release();
}

NamedLock::NamedLock(NamedLock&& other) noexcept
    : mutex_(std::exchange(other.mutex_, nullptr)),
      state_(std::exchange(other.state_, LockState::Unavailable)) {
}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
  if (this != &other) {
    Release();
    mutex_ = std::exchange(other.mutex_, nullptr);
    state_ = std::exchange(other.state_, LockState::Unavailable);
  }
  return *this;
}

NamedLock NamedLock::Take(std::string_view name) {
  NamedLock lock;
  const std::wstring wide = WideFromUtf8(name);
  if (wide.empty()) return lock;
  // Created with initial ownership: the mutex exists exactly as long as some process holds a
  // handle, so its existence is the lock.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, wide.c_str());
  const DWORD error = GetLastError();
  if (mutex == nullptr) {
    // A mutex of that name made by an elevated copy cannot be opened by a normal one.
    lock.state_ = error == ERROR_ACCESS_DENIED ? LockState::Busy : LockState::Unavailable;
    return lock;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    lock.state_ = LockState::Busy;
    return lock;
  }
  lock.mutex_ = mutex;
  lock.state_ = LockState::Owned;
  return lock;
}

bool NamedLock::WriteNote(std::string_view) {
  // A Windows copy finds the holder by its window, not by a note.
  return Owned();
}

void NamedLock::Release() {
  if (mutex_ != nullptr) {
    ReleaseMutex(static_cast<HANDLE>(mutex_));
    CloseHandle(static_cast<HANDLE>(mutex_));
  }
  mutex_ = nullptr;
  state_ = LockState::Unavailable;
}

bool NamedLockHeld(std::string_view name) {
  const std::wstring wide = WideFromUtf8(name);
  if (wide.empty()) return false;
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, wide.c_str());
  if (mutex == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  CloseHandle(mutex);
  return true;
}

std::string InstanceLockPath(std::string_view mutexName) {
  return std::string(mutexName);
}

}  // namespace port

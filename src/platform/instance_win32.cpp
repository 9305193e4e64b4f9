#include "platform/instance.h"

#include <windows.h>

#include <cstdint>
#include <utility>

#include "platform/process.h"

namespace port {
namespace {

constexpr int kRetryAttempts = 51;
constexpr uint32_t kRetryDelayMs = 100;
constexpr DWORD kImagePathChars = 1040;

// Held for the rest of the run; the system drops the mutex when the process ends.
NamedLock g_instance;

struct FrontSearch {
  std::wstring ownPath;
  bool found = false;
};

bool SamePathIgnoringCase(const std::wstring& a, const wchar_t* b, DWORD bLength) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, static_cast<int>(bLength),
                              TRUE) == CSTR_EQUAL;
}

// The EnumWindows callback: the first visible or minimised SDL window of another process
// running this same program is restored if need be and brought to the front.
BOOL CALLBACK BringRunningGameToFront(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<FrontSearch*>(param);
  if (!IsWindowVisible(window) && !IsIconic(window)) return TRUE;
  wchar_t className[32] = {};
  if (GetClassNameW(window, className, 32) == 0 || lstrcmpW(className, L"SDL_app") != 0) {
    return TRUE;
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == 0 || pid == GetCurrentProcessId()) return TRUE;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return TRUE;
  wchar_t image[kImagePathChars];
  DWORD length = kImagePathChars;
  const bool named = QueryFullProcessImageNameW(process, 0, image, &length) != 0;
  CloseHandle(process);
  if (!named || !SamePathIgnoringCase(search->ownPath, image, length)) return TRUE;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  search->found = true;
  return FALSE;
}

}  // namespace

InstanceLock AcquireSingleInstance(bool retry) {
  if (g_instance.Owned()) return InstanceLock::Owned;
  const int attempts = retry ? kRetryAttempts : 1;
  for (int i = 0; i < attempts; ++i) {
    if (i > 0) SleepMilliseconds(kRetryDelayMs);
    NamedLock lock = NamedLock::Take(kInstanceMutexName);
    if (lock.Owned()) {
      g_instance = std::move(lock);
      return InstanceLock::Owned;
    }
    if (lock.State() != LockState::Busy) return InstanceLock::Unavailable;
  }
  return InstanceLock::Busy;
}

void ReleaseSingleInstance() {
  g_instance.Release();
}

bool BringRunningGameToFront() {
  wchar_t own[kImagePathChars];
  const DWORD length = GetModuleFileNameW(nullptr, own, kImagePathChars);
  if (length == 0 || length >= kImagePathChars) return false;
  FrontSearch search;
  search.ownPath.assign(own, length);
  EnumWindows(BringRunningGameToFront, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool TakeRaiseRequest() {
  // The second copy brings this one's window forward itself.
  return false;
}

}  // namespace port

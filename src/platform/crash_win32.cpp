#include "platform/crash.h"

#include <windows.h>

#include <dbghelp.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "platform/thread.h"
#include "platform/wide_text_win32.h"

namespace port {
namespace {

constexpr ULONG kMaxFrames = 48;
constexpr DWORD kModulePathChars = 260;
constexpr size_t kFolderChars = 4096;

// The filter runs with the process in an unknown state, possibly on what is left of an
// overflowed stack: the folder is converted in advance, and the filter itself allocates
// nothing and takes no lock that a crashed thread may hold.
struct CrashState {
  wchar_t folder[kFolderChars] = {};
};

CrashState g_crash;

void SetFolder(std::wstring_view folder) {
  if (folder.size() + 1 > kFolderChars) return;
  wmemcpy(g_crash.folder, folder.data(), folder.size());
  g_crash.folder[folder.size()] = L'\0';
}

// The log folder (or the executable's) + name, in `path`; false when it does not fit.
bool ReportPath(const wchar_t* name, wchar_t (&path)[kFolderChars + 32]) {
  const int n = std::swprintf(path, kFolderChars + 32, L"%ls%ls", g_crash.folder, name);
  return n > 0;
}

void WriteText(HANDLE file, const char* text, int length) {
  if (length <= 0) return;
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
}

// "  0xaddress  module+0xoffset": the file name of the module holding the address (found
// without touching its reference count), or "?" and the raw address.
void WriteFrame(HANDLE file, const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  HMODULE module = nullptr;
  char name[kModulePathChars * 3] = "?";
  uintptr_t offset = at;
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module) &&
      module != nullptr) {
    wchar_t path[kModulePathChars];
    const DWORD length = GetModuleFileNameW(module, path, kModulePathChars);
    if (length > 0 && length < kModulePathChars) {
      const wchar_t* base = path;
      for (const wchar_t* c = path; *c; ++c)
        if (*c == L'\\' || *c == L'/') base = c + 1;
      const int bytes =
          WideCharToMultiByte(CP_UTF8, 0, base, -1, name, sizeof name, nullptr, nullptr);
      if (bytes <= 0) std::snprintf(name, sizeof name, "?");
      offset = at - reinterpret_cast<uintptr_t>(module);
    }
  }
  char line[sizeof name + 64];
  const int n =
      std::snprintf(line, sizeof line, "  0x%llx  %s+0x%llx\n", static_cast<unsigned long long>(at),
                    name, static_cast<unsigned long long>(offset));
  WriteText(file, line, n < static_cast<int>(sizeof line) ? n : static_cast<int>(sizeof line) - 1);
}

void WriteReport(const EXCEPTION_POINTERS* info) {
  wchar_t path[kFolderChars + 32];
  if (!ReportPath(L"tottles_crash.txt", path)) return;
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const EXCEPTION_RECORD* record = info ? info->ExceptionRecord : nullptr;
  char line[160];
  int n = std::snprintf(line, sizeof line, "Tottles port crash\nexception 0x%08lx at\n",
                        record ? static_cast<unsigned long>(record->ExceptionCode) : 0ul);
  WriteText(file, line, n);
  WriteFrame(file, record ? record->ExceptionAddress : nullptr);
  if (record && record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
      record->NumberParameters >= 2) {
    n = std::snprintf(line, sizeof line, "%s address 0x%llx\n",
                      record->ExceptionInformation[0] != 0 ? "writing" : "reading",
                      static_cast<unsigned long long>(record->ExceptionInformation[1]));
    WriteText(file, line, n);
  }
  n = std::snprintf(line, sizeof line, "thread %lu stack:\n",
                    static_cast<unsigned long>(GetCurrentThreadId()));
  WriteText(file, line, n);
  void* frames[kMaxFrames];
  const USHORT count = RtlCaptureStackBackTrace(0, kMaxFrames, frames, nullptr);
  for (USHORT i = 0; i < count; ++i)
    WriteFrame(file, frames[i]);
  CloseHandle(file);
}

void WriteMinidump(EXCEPTION_POINTERS* info) {
  wchar_t path[kFolderChars + 32];
  if (!ReportPath(L"tottles_crash.dmp", path)) return;
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  MINIDUMP_EXCEPTION_INFORMATION exception{};
  exception.ThreadId = GetCurrentThreadId();
  exception.ExceptionPointers = info;
  exception.ClientPointers = FALSE;
  MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                    info ? &exception : nullptr, nullptr, nullptr);
  CloseHandle(file);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  // Each file on its own: a report that cannot be written does not cost the minidump.
  WriteReport(info);
  WriteMinidump(info);
  // Standard output is unbuffered once the log is open; flushing here could wait forever for
  // a stream lock the crashed thread holds. The system's handler then ends the process with the
  // exception's code, so a parent sees the real cause.
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void InstallCrashHandler() {
  wchar_t path[kModulePathChars];
  const DWORD length = GetModuleFileNameW(nullptr, path, kModulePathChars);
  if (length > 0 && length < kModulePathChars) {
    std::wstring_view exe(path, length);
    const size_t slash = exe.find_last_of(L"\\/");
    if (slash != std::wstring_view::npos) SetFolder(exe.substr(0, slash + 1));
  }
  // A stack overflow leaves the filter only what the thread keeps in reserve.
  EnsureAltSignalStack();
  SetUnhandledExceptionFilter(OnUnhandledException);
}

void SetCrashReportFolder(std::string_view folder) {
  const std::wstring wide = WideFromUtf8(folder);
  if (!wide.empty()) SetFolder(wide);
}

}  // namespace port

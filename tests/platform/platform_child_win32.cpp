// Test helper for the Windows platform layer, started as a separate process:
// `lock` takes the single-instance lock and prints "locked" or "busy", holding it until standard
//   input closes or 20 s pass;
// `window FOLDER` opens a minimised window of SDL's class and writes "ready" into FOLDER/state,
//   then "restored" once another process brought it back (or "timeout");
// `front` runs the second start's search for the first copy's window; exit 0 when it found one;
// `crash FOLDER` crashes with a write to address 16 (`crash-here` likewise, reporting next to
//   the executable);
// `log FOLDER` opens the log there and writes a line to each stream;
// `args FILE ...` writes its arguments, one a line, into FILE (the elevated relaunch's stand-in).
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/crash.h"
#include "platform/instance.h"
#include "platform/wide_text_win32.h"
#include "shell/log.h"

namespace {

void WriteState(const std::string& folder, const char* text) {
  FILE* f = _wfopen(port::WideFromUtf8(folder + "\\state").c_str(), L"w");
  if (f == nullptr) return;
  std::fputs(text, f);
  std::fclose(f);
}

int ShowWindowUntilRestored(const std::string& folder) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"SDL_app";
  if (RegisterClassW(&windowClass) == 0) return 3;
  HWND window = CreateWindowExW(0, L"SDL_app", L"platform child", WS_OVERLAPPEDWINDOW, 10, 10, 200,
                                150, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 3;
  ShowWindow(window, SW_SHOWMINIMIZED);
  WriteState(folder, "ready");
  for (int i = 0; i < 2000; ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
    if (!IsIconic(window)) {
      WriteState(folder, "restored");
      return 0;
    }
    Sleep(10);
  }
  WriteState(folder, "timeout");
  return 1;
}

// Runs after the crash handler has written its files: the process ends with the exception's code
// at once, where Windows would show its crash dialog and Wine would start its debugger, both
// waiting for a click that never comes.
LPTOP_LEVEL_EXCEPTION_FILTER g_crashHandler = nullptr;

LONG WINAPI EndAfterTheReport(EXCEPTION_POINTERS* info) {
  g_crashHandler(info);
  TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

void InstallCrashHandlerForTest() {
  port::InstallCrashHandler();
  g_crashHandler = SetUnhandledExceptionFilter(EndAfterTheReport);
}

[[noreturn]] void CrashNow() {
  volatile int* bad = reinterpret_cast<int*>(16);
  *bad = 1;
  std::abort();
}

// The arguments as UTF-8, the way SDL's entry hands them to the game (the C runtime's own are in
// the ANSI code page).
std::vector<std::string> Utf8Arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 0; i < count; ++i)
    args.push_back(port::Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace

int main() {
  const std::vector<std::string> args = Utf8Arguments();
  const size_t argc = args.size();
  const std::string mode = argc >= 2 ? args[1] : "";
  if (mode == "lock") {
    _setmode(_fileno(stdout), _O_BINARY);
    const port::InstanceLock lock = port::AcquireSingleInstance(false);
    const bool locked = lock == port::InstanceLock::Owned;
    std::printf("%s\n", locked                             ? "locked"
                        : lock == port::InstanceLock::Busy ? "busy"
                                                           : "unavailable");
    std::fflush(stdout);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (int i = 0; locked && i < 2000; ++i) {
      char c;
      DWORD got = 0;
      DWORD available = 0;
      if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) break;
      if (available > 0 && (!ReadFile(input, &c, 1, &got, nullptr) || got == 0)) break;
      Sleep(10);
    }
    return 0;
  }
  if (mode == "window" && argc >= 3) return ShowWindowUntilRestored(args[2]);
  if (mode == "front") return port::BringRunningGameToFront() ? 0 : 1;
  if (mode == "crash" && argc >= 3) {
    InstallCrashHandlerForTest();
    port::SetCrashReportFolder(args[2]);
    CrashNow();
  }
  if (mode == "crash-here") {
    InstallCrashHandlerForTest();
    CrashNow();
  }
  if (mode == "log" && argc >= 3) {
    port::OpenLog(args[2]);
    std::printf("to stdout\n");
    std::fprintf(stderr, "to stderr\n");
    std::printf("to stdout again\n");
    std::printf("log path: %s\n", port::LogPath("x").c_str());
    return 0;
  }
  if (mode == "args" && argc >= 3) {
    FILE* f = _wfopen(port::WideFromUtf8(args[2]).c_str(), L"wb");
    if (f == nullptr) return 1;
    for (size_t i = 3; i < argc; ++i)
      std::fprintf(f, "%s\n", args[i].c_str());
    std::fclose(f);
    return 0;
  }
  return 2;
}

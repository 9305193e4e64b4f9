#include "platform/console.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "platform/wide_text_win32.h"

namespace port {

void EnsureStdDescriptorsOpen() {
  // A GUI program starts with no standard handles at all; the C runtime's streams then write
  // nowhere, which is what the log redirection replaces. Nothing can take their numbers here.
}

bool HasConsole() {
  return GetConsoleWindow() != nullptr;
}

bool RedirectStdStreams(std::string_view path) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) return false;
  // Tried first, because a failed reopen would leave standard output closed.
  FILE* probe = _wfopen(wide.c_str(), L"ab");
  if (probe == nullptr) return false;
  std::fclose(probe);
  std::fflush(stdout);
  std::fflush(stderr);
  if (_wfreopen(wide.c_str(), L"w", stdout) == nullptr) return false;
  // A GUI program's standard error has no descriptor to duplicate onto until it is given one.
  if (_fileno(stderr) < 0 && _wfreopen(L"NUL", L"w", stderr) == nullptr) return false;
  if (_dup2(_fileno(stdout), _fileno(stderr)) != 0) return false;
  // Win32 writers (and child processes) go to the same file.
  SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
  SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
  return true;
}

void SetStdStreamsUnbuffered() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace port

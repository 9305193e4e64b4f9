/*
 * Gives the process functions their Windows form over the wide-character API, converting text with
 * WideFromUtf8 and Utf8FromWide. Start builds one quoted command line from argv and opens NUL for
 * the standard streams, plus an anonymous pipe when output is captured. It then calls
 * CreateProcessW with handle inheritance. RunProgram polls that pipe until the deadline and waits
 * on the process handle for the time left; when asked, it terminates the child at the deadline.
 * The Handle wrapper closes the process handle on every return. RelaunchElevated asks the shell
 * for the runas verb instead.
 */
#include "platform/process.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "platform/wide_text_win32.h"

namespace port {

namespace {

// The module file name is read into this many characters at most.
constexpr DWORD kModulePathChars = 1040;

// One argument as CommandLineToArgvW and the C runtime split it again: quoted, backslashes
// doubled only where they come before a quote.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  // Every argument is quoted, even one without spaces, so an empty argument still arrives as "".
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows whether a quote follows. Before a
    // quote, n of them become 2n+1 so that the quote stays literal: a\b"c becomes a\b\"c.
    // Elsewhere they stay as they are.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// Owns one handle and closes it when it goes. Both null and INVALID_HANDLE_VALUE count as none,
// because CreateFileW fails with the latter.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

struct Started {
  PROCESS_INFORMATION info{};
  HANDLE output = nullptr;  // read end of the captured output, or none
};

bool Start(std::span<const std::string> argv, const std::string& folder, bool capture,
           Started& started) {
  if (argv.empty()) return false;
  std::wstring line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += L' ';
    // WideFromUtf8 gives empty text for invalid UTF-8, so such an argument is passed as "".
    AppendQuoted(line, WideFromUtf8(arg));
  }
  // Inheritable, so the NUL handle and the pipe's write end reach the child, whose inheritance
  // CreateProcessW enables below.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Opened for both reading and writing, so one handle serves as standard input, output and error.
  // The parent's copy is closed by Handle on every return.
  Handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherit, OPEN_EXISTING, 0, nullptr));
  if (nul.h == INVALID_HANDLE_VALUE) return false;
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (capture) {
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
    // Only the child's end is inherited.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul.h;
  startup.hStdOutput = capture ? writeEnd : nul.h;
  startup.hStdError = nul.h;
  const std::wstring wideFolder = WideFromUtf8(folder);
  // With no application name, CreateProcessW takes the program from the first token of the line,
  // which must be writable. CREATE_NO_WINDOW keeps a console program from opening a window.
  const BOOL ok =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                     wideFolder.empty() ? nullptr : wideFolder.c_str(), &startup, &started.info);
  // The parent's write end is closed at once, so the pipe breaks when the child's copy closes, and
  // reading then ends.
  if (writeEnd != nullptr) CloseHandle(writeEnd);
  if (!ok) {
    if (readEnd != nullptr) CloseHandle(readEnd);
    return false;
  }
  // Only the process handle is kept.
  CloseHandle(started.info.hThread);
  started.output = readEnd;
  return true;
}

using Clock = std::chrono::steady_clock;

// Reads the child's output until it closes or the deadline passes. The pipe is polled, as an
// anonymous pipe cannot be waited on with a time-out.
void ReadOutput(HANDLE pipe, Clock::time_point deadline, size_t maxOutput, std::string& output) {
  while (Clock::now() < deadline) {
    DWORD available = 0;
    // PeekNamedPipe fails once the pipe is broken, which ends the read.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return;
    // ReadFile is only called with data waiting, so it never blocks past the deadline; otherwise
    // the pipe is checked again after 10 ms.
    if (available == 0) {
      Sleep(10);
      continue;
    }
    char buffer[512];
    DWORD got = 0;
    // Reading no more than is available keeps the call from blocking.
    if (!ReadFile(pipe, buffer, static_cast<DWORD>(std::min<size_t>(sizeof buffer, available)),
                  &got, nullptr) ||
        got == 0) {
      return;
    }
    // Excess bytes are read and dropped so the child never blocks on a full pipe; e.g. maxOutput
    // 1000, 900 kept, 512 read: only 100 appended.
    const size_t room = maxOutput > output.size() ? maxOutput - output.size() : 0;
    output.append(buffer, std::min<size_t>(room, got));
  }
}

}  // namespace

std::string ExecutablePath() {
  wchar_t path[kModulePathChars];
  const DWORD length = GetModuleFileNameW(nullptr, path, kModulePathChars);
  // A path too long for the buffer is cut, and its length then fills the buffer, so it is treated
  // as unknown.
  if (length == 0 || length >= kModulePathChars) return {};
  return Utf8FromWide(std::wstring_view(path, length));
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  // Either separator may end the folder: C:\Games\run.exe gives C:\Games\.
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

std::optional<std::string> GetEnvironment(std::string_view name) {
  const std::wstring wideName = WideFromUtf8(name);
  // An empty name, or one that is not valid UTF-8, converts to empty text and counts as not set.
  if (wideName.empty()) return std::nullopt;
  // Cleared first, so an error left by an earlier call is not read as not found.
  SetLastError(ERROR_SUCCESS);
  DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (needed == 0) {
    // Zero is both "not set" and "set to nothing"; only the error tells them apart.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  // needed counts the terminating null; the resize below drops it: "abc" needs 4, and the second
  // call returns 3.
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  if (length >= needed) return std::nullopt;  // changed between the calls
  value.resize(length);
  return Utf8FromWide(value);
}

void SleepMilliseconds(uint32_t ms) {
  Sleep(ms);
}

bool CanRelaunchElevated() {
  return true;
}

bool RelaunchElevated(std::string_view executable, std::string_view parameters) {
  const std::wstring file = WideFromUtf8(executable);
  const std::wstring wideParameters = WideFromUtf8(parameters);
  if (file.empty()) return false;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The elevated copy must be started before this process exits and lets go of everything.
  info.fMask = SEE_MASK_NOASYNC;
  // runas asks the user for administrator rights; the call returns false when it cannot start the
  // program, a refusal included.
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = wideParameters.empty() ? nullptr : wideParameters.c_str();
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&info) != FALSE;
}

ProgramRun RunProgram(std::span<const std::string> argv, const ProgramOptions& options) {
  ProgramRun run;
  Started started;
  if (!Start(argv, options.workingFolder, options.captureOutput, started)) return run;
  // From here process owns the handle, so every return below closes it.
  Handle process(started.info.hProcess);
  run.started = true;
  const Clock::time_point deadline = Clock::now() + options.wait;
  if (started.output != nullptr) {
    ReadOutput(started.output, deadline, options.maxOutput, run.output);
    CloseHandle(started.output);
  }
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A passed deadline becomes 0, which still checks once whether the child has ended. The time
  // left is kept below INFINITE, which would mean no limit.
  const DWORD wait = left > 0 ? static_cast<DWORD>(std::min<long long>(left, INFINITE - 1)) : 0;
  if (WaitForSingleObject(process.h, wait) == WAIT_OBJECT_0) {
    DWORD code = 0;
    run.exited = GetExitCodeProcess(process.h, &code) != 0;
    if (run.exited) run.exitCode = static_cast<int>(code);
    return run;
  }
  if (options.killAtDeadline) {
    TerminateProcess(process.h, 1);
    // Waited for, so the child has ended before the run is returned; exited stays false.
    WaitForSingleObject(process.h, INFINITE);
  } else {
    // Windows keeps nothing of an ended child once its handles are closed.
    run.stillRunning = true;
  }
  return run;
}

bool StartProgram(std::span<const std::string> argv) {
  Started started;
  if (!Start(argv, "", false, started)) return false;
  // Nothing waits for the program, so its handle is closed at once.
  CloseHandle(started.info.hProcess);
  return true;
}

}  // namespace port

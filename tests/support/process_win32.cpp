// The Windows edition of the test's child processes: CreateProcessW with pipes.
#include <windows.h>

#include <csignal>
#include <cwchar>
#include <map>
#include <stdexcept>
#include <utility>

#include "support/process.h"

namespace testing_support {
namespace {

std::wstring Wide(const std::string& text) {
  // Empty text returns at once because MultiByteToWideChar treats a zero length as an error;
  // otherwise the first call measures the size and the second fills the string.
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// One argument as CommandLineToArgvW and the C runtime split it again.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  // An argument with no blank, tab, newline, vertical tab or quote goes in bare; an empty one
  // still gets quotes so it survives as an argument.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and one more escapes the quote, while other
    // backslashes stay single: a, backslash, quote, b becomes a, three backslashes, quote, b
    // inside the quotes.
    if (c == L'"')
      line.append(backslashes * 2 + 1, L'\\');
    else
      line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // Trailing backslashes are doubled so the closing quote is not escaped: an argument ending in
  // one backslash gets two before the quote.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The parent's environment with the options' changes, as CreateProcessW's sorted block.
std::wstring EnvironmentBlock(const ProcessOptions& options) {
  std::map<std::wstring, std::wstring> vars;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
    std::wstring entry = e;
    const size_t eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
    if (eq == std::wstring::npos) continue;
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : options.env) {
    // Names are compared without regard to case, as Windows does.
    for (auto it = vars.begin(); it != vars.end();) {
      if (_wcsicmp(it->first.c_str(), Wide(name).c_str()) == 0)
        it = vars.erase(it);
      else
        ++it;
    }
    // A name mapped to nothing is only removed; a new entry takes the option's spelling of the
    // name.
    if (value) vars[Wide(name)] = Wide(*value);
  }
  std::wstring result;
  // std::map yields names in order; each entry ends with a null, and one more null ends the block.
  for (const auto& [name, value] : vars)
    result += name + L"=" + value + L'\0';
  result += L'\0';
  return result;
}

HANDLE NullDevice(DWORD access) {
  // Inheritable, so that the child can receive it as a standard handle.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                     nullptr);
}

// A pipe whose `childEnd` (0 read, 1 write) is inherited and whose other end is not.
void MakePipe(HANDLE ends[2], int childEnd) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(&ends[0], &ends[1], &inherit, 0)) throw std::runtime_error("CreatePipe");
  // Only the child's end is inheritable; if the child also held the parent's end, a write end
  // would stay open in the child and the pipe would never report end of file.
  SetHandleInformation(ends[1 - childEnd], HANDLE_FLAG_INHERIT, 0);
}

// The C runtime writes "\r\n" for each "\n" of a text stream; the tests compare lines.
std::string UnixLines(std::string text) {
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a carriage return directly before a newline is dropped: a, CR, LF, b, CR becomes a, LF,
    // b, CR.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

void CloseIf(void*& handle) {
  if (handle) CloseHandle(handle);
  handle = nullptr;
}

BOOL CALLBACK CloseWindowOf(HWND window, LPARAM process) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // WM_CLOSE is posted to each top-level window the child owns; returning TRUE keeps the
  // enumeration going over all windows.
  if (owner == static_cast<DWORD>(process)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  HANDLE in[2] = {nullptr, nullptr};
  HANDLE out[2] = {nullptr, nullptr};
  HANDLE err[2] = {nullptr, nullptr};
  MakePipe(err, 1);
  const bool captureOut = !options.stdoutToDevNull && !options.stdoutClosed;
  if (captureOut) MakePipe(out, 1);
  if (options.keepInput) MakePipe(in, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // NUL handles are opened only when needed; a closed standard output is handed over as a null
  // handle.
  HANDLE nullIn = options.keepInput ? nullptr : NullDevice(GENERIC_READ);
  HANDLE nullOut = options.stdoutToDevNull ? NullDevice(GENERIC_WRITE) : nullptr;
  startup.hStdInput = options.keepInput ? in[0] : nullIn;
  startup.hStdOutput = options.stdoutClosed ? nullptr : (captureOut ? out[1] : nullOut);
  startup.hStdError = err[1];

  std::wstring line;
  for (const std::string& a : argv)
    AppendQuoted(line, Wide(a));
  std::wstring env = EnvironmentBlock(options);
  PROCESS_INFORMATION info{};
  // Handle inheritance is on so the child receives its standard handles; the program path is
  // argv[0] as given, and the command line repeats all of argv, quoted.
  const BOOL created = CreateProcessW(Wide(argv.at(0)).c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(),
                                      nullptr, &startup, &info);
  // The error is read before CloseHandle can overwrite it.
  const DWORD error = GetLastError();
  // The parent drops its copies of the child's ends at once, so its own pipe ends see end of file
  // once the child exits.
  for (HANDLE h : {in[0], out[1], err[1], nullIn, nullOut})
    if (h) CloseHandle(h);
  if (!created) {
    for (HANDLE h : {in[1], out[0], err[0]})
      if (h) CloseHandle(h);
    throw std::runtime_error("cannot start " + argv[0] + ": error " + std::to_string(error));
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  inPipe_ = in[1];
  outPipe_ = out[0];
  errPipe_ = err[0];
  // Standard error drains on its own thread while the caller reads standard output, so a child
  // that fills the error pipe cannot stall.
  errReader_ = std::thread([this] {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(errPipe_, buffer, sizeof buffer, &n, nullptr) && n > 0)
      errText_.append(buffer, n);
  });
}

Process::~Process() {
  if (!waited_) Wait();
}

std::string Process::ReadLine() {
  for (;;) {
    const size_t nl = outBuffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = outBuffer_.substr(0, nl);
      outBuffer_.erase(0, nl + 1);
      // The carriage return that a text-mode writer puts before the newline is stripped.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (!outPipe_) return std::exchange(outBuffer_, {});
    char buffer[256];
    DWORD n = 0;
    if (!ReadFile(outPipe_, buffer, sizeof buffer, &n, nullptr) || n == 0)
      return std::exchange(outBuffer_, {});
    outBuffer_.append(buffer, n);
  }
}

// SIGTERM asks the program to quit as closing its windows does (what SDL turns into SDL_QUIT);
// any other signal ends it at once.
void Process::Signal(int signal) {
  if (waited_) return;
  if (signal == SIGTERM) {
    EnumWindows(CloseWindowOf, static_cast<LPARAM>(GetProcessId(process_)));
  } else {
    // The exit code becomes 128 plus the signal number, so SIGINT (2) ends the child with 130.
    TerminateProcess(process_, 128 + static_cast<UINT>(signal));
  }
}

void Process::CloseInput() {
  CloseIf(inPipe_);
}

ProcessResult Process::Wait() {
  if (waited_) return result_;
  waited_ = true;
  // Input closes first; the output pipe is read to its end here, then the error reader is joined,
  // so both pipes are empty before the wait for the process.
  CloseInput();
  result_.out = std::exchange(outBuffer_, {});
  if (outPipe_) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(outPipe_, buffer, sizeof buffer, &n, nullptr) && n > 0)
      result_.out.append(buffer, n);
  }
  errReader_.join();
  result_.out = UnixLines(std::move(result_.out));
  result_.err = UnixLines(std::move(errText_));
  WaitForSingleObject(process_, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  // Windows reports only an exit code, so result_.signal stays 0 even after Signal.
  result_.exitCode = static_cast<int>(code);
  // Handles are released once the exit code is read; a second Wait returns the cached result.
  CloseIf(outPipe_);
  CloseIf(errPipe_);
  CloseIf(process_);
  return result_;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  Process process(argv, options);
  return process.Wait();
}

}  // namespace testing_support

#include "platform/crash.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/process.h"

namespace port {
namespace {

constexpr int kMaxFrames = 48;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the handler touches is prepared in advance: it must not allocate.
char g_reportPath[4096] = "tottles_crash.txt";
alignas(16) uint8_t g_altStack[64 * 1024];

void SetReportPath(std::string_view folder) {
  constexpr std::string_view kName = "tottles_crash.txt";
  if (folder.size() + kName.size() + 1 > sizeof g_reportPath) return;
  std::memcpy(g_reportPath, folder.data(), folder.size());
  std::memcpy(g_reportPath + folder.size(), kName.data(), kName.size());
  g_reportPath[folder.size() + kName.size()] = '\0';
}

void WriteF(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteF(int fd, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n <= 0) return;
  size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
  ssize_t ignored = write(fd, line, len);
  (void)ignored;
}

// "  address  module+0xoffset": the module's file name without its folder, or "?" and the raw
// address when no loaded module contains it.
void WriteFrame(int fd, const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) != 0 && info.dli_fname && info.dli_fbase) {
    const char* name = std::strrchr(info.dli_fname, '/');
    name = name ? name + 1 : info.dli_fname;
    auto offset = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address) -
                                                  reinterpret_cast<uintptr_t>(info.dli_fbase));
    WriteF(fd, "  %p  %s+0x%llx\n", address, name, offset);
  } else {
    WriteF(fd, "  %p  %s+0x%llx\n", address, "?",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
  }
}

const void* FaultingInstruction(const void* context) {
#if defined(__x86_64__)
  const auto* uc = static_cast<const ucontext_t*>(context);
  return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  const auto* uc = static_cast<const ucontext_t*>(context);
  return reinterpret_cast<const void*>(uc->uc_mcontext.pc);
#else
  (void)context;
  return nullptr;
#endif
}

bool FaultWasWrite(const void* context) {
#if defined(__x86_64__)
  // Bit 1 of the page-fault error code is set for a write access.
  const auto* uc = static_cast<const ucontext_t*>(context);
  return (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
  (void)context;
  return false;
#endif
}

void OnCrash(int signo, siginfo_t* info, void* context) {
  int fd = open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    // The POSIX "exception code" is the signal number.
    WriteF(fd, "Tottles port crash\nexception 0x%08lx at\n", static_cast<unsigned long>(signo));
    const void* pc = context ? FaultingInstruction(context) : nullptr;
    WriteFrame(fd, pc ? pc : (info ? info->si_addr : nullptr));
    if ((signo == SIGSEGV || signo == SIGBUS) && info) {
      WriteF(fd, "%s address %p\n", context && FaultWasWrite(context) ? "writing" : "reading",
             info->si_addr);
    }
    WriteF(fd, "thread %lu stack:\n", static_cast<unsigned long>(syscall(SYS_gettid)));
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    for (int i = 0; i < count; ++i)
      WriteFrame(fd, frames[i]);
    close(fd);
  }
  std::fflush(stdout);
  // POSIX has no minidump; the text report is all. Die with the original signal so the
  // parent (shell, launcher, debugger) sees the real cause.
  signal(signo, SIG_DFL);
  raise(signo);
}

}  // namespace

void InstallCrashHandler() {
  SetReportPath(ExecutableFolder());

  // backtrace() loads its unwinder on first use; do that now rather than inside the handler.
  void* warm[1];
  backtrace(warm, 1);

  stack_t stack{};
  stack.ss_sp = g_altStack;
  stack.ss_size = sizeof g_altStack;
  sigaltstack(&stack, nullptr);  // so a stack overflow can still be reported

  struct sigaction action {};
  action.sa_sigaction = OnCrash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signo : kSignals)
    sigaction(signo, &action, nullptr);
}

void SetCrashReportFolder(std::string_view folder) {
  SetReportPath(folder);
}

}  // namespace port

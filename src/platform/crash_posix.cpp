#include "platform/crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/own_file_posix.h"
#include "platform/process.h"

namespace port {
namespace {

constexpr int kMaxFrames = 48;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// A signal handler may only make async-signal-safe calls: no stdio, no allocation, no loader
// lookups (dladdr takes the loader's lock, which the crashing thread may hold). So the report
// path and the table of loaded modules are prepared in advance, and lines are put together by
// hand and written with write().
constexpr int kMaxModules = 512;
constexpr size_t kModuleNameSize = 64;  // file name without its folder, cut to fit

struct Module {
  uintptr_t start = 0;  // where its first segment is mapped: offsets count from here
  uintptr_t end = 0;    // just past its last segment
  char name[kModuleNameSize] = {};
};

struct CrashState {
  char reportPath[4096] = "tottles_crash.txt";
  Module modules[kMaxModules];
  int moduleCount = 0;
  alignas(16) uint8_t altStack[64 * 1024];
};

CrashState g_crash;

void CopyName(char (&to)[kModuleNameSize], const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  size_t n = std::strlen(name);
  if (n >= kModuleNameSize) n = kModuleNameSize - 1;
  std::memcpy(to, name, n);
  to[n] = '\0';
}

int AddModule(dl_phdr_info* info, size_t, void* data) {
  auto* state = static_cast<CrashState*>(data);
  if (state->moduleCount >= kMaxModules) return 1;
  uintptr_t low = UINTPTR_MAX;
  uintptr_t high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    low = start < low ? start : low;
    high = start + segment.p_memsz > high ? start + segment.p_memsz : high;
  }
  if (low >= high) return 0;
  Module& module = state->modules[state->moduleCount++];
  module.start = low;
  module.end = high;
  // The program itself has no name in the list.
  const char* path = info->dlpi_name;
  static_assert(sizeof module.name == kModuleNameSize);
  if (path && path[0]) {
    CopyName(module.name, path);
  } else {
    CopyName(module.name, ExecutablePath().c_str());
  }
  return 0;
}

// Modules loaded after this call are reported as "?".
void GatherModules() {
  g_crash.moduleCount = 0;
  dl_iterate_phdr(AddModule, &g_crash);
}

void SetReportPath(std::string_view folder) {
  constexpr std::string_view kName = "tottles_crash.txt";
  if (folder.size() + kName.size() + 1 > sizeof g_crash.reportPath) return;
  std::memcpy(g_crash.reportPath, folder.data(), folder.size());
  std::memcpy(g_crash.reportPath + folder.size(), kName.data(), kName.size());
  g_crash.reportPath[folder.size() + kName.size()] = '\0';
}

// One report line, put together without stdio; too long a line is cut.
class Line {
 public:
  Line& Text(const char* text) {
    while (*text && size_ < sizeof text_)
      text_[size_++] = *text++;
    return *this;
  }
  // "0x" and lower-case hex digits, at least `digits` of them.
  Line& Hex(uint64_t value, int digits = 1) {
    char buffer[16];
    int n = 0;
    do {
      buffer[n++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    while (n < digits && n < 16)
      buffer[n++] = '0';
    Text("0x");
    while (n > 0 && size_ < sizeof text_)
      text_[size_++] = buffer[--n];
    return *this;
  }
  Line& Decimal(uint64_t value) {
    char buffer[20];
    int n = 0;
    do {
      buffer[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0 && size_ < sizeof text_)
      text_[size_++] = buffer[--n];
    return *this;
  }
  void WriteTo(int fd) const {
    size_t done = 0;
    while (done < size_) {
      ssize_t n = write(fd, text_ + done, size_ - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

 private:
  char text_[512];
  size_t size_ = 0;
};

// "  address  module+0xoffset": the module's file name, or "?" and the raw address when no
// module known at start-up contains it.
void WriteFrame(int fd, const void* address) {
  auto at = reinterpret_cast<uintptr_t>(address);
  const Module* found = nullptr;
  for (int i = 0; i < g_crash.moduleCount && !found; ++i) {
    const Module& module = g_crash.modules[i];
    if (at >= module.start && at < module.end) found = &module;
  }
  Line line;
  line.Text("  ").Hex(at).Text("  ");
  if (found) {
    line.Text(found->name).Text("+").Hex(at - found->start);
  } else {
    line.Text("?+").Hex(at);
  }
  line.Text("\n").WriteTo(fd);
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
  int fd = OpenOwnFileForWriting(g_crash.reportPath, 0644);
  if (fd >= 0) {
    // The POSIX "exception code" is the signal number.
    Line()
        .Text("Tottles port crash\nexception ")
        .Hex(static_cast<uint64_t>(signo), 8)
        .Text(" at\n")
        .WriteTo(fd);
    const void* pc = context ? FaultingInstruction(context) : nullptr;
    WriteFrame(fd, pc ? pc : (info ? info->si_addr : nullptr));
    if ((signo == SIGSEGV || signo == SIGBUS) && info) {
      Line()
          .Text(context && FaultWasWrite(context) ? "writing" : "reading")
          .Text(" address ")
          .Hex(reinterpret_cast<uintptr_t>(info->si_addr))
          .Text("\n")
          .WriteTo(fd);
    }
    Line()
        .Text("thread ")
        .Decimal(static_cast<uint64_t>(syscall(SYS_gettid)))
        .Text(" stack:\n")
        .WriteTo(fd);
    // backtrace() is safe here once its unwinder is loaded, which InstallCrashHandler saw to.
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    for (int i = 0; i < count; ++i)
      WriteFrame(fd, frames[i]);
    close(fd);
  }
  // Standard output is unbuffered once the log is open, so there is nothing to flush; fflush
  // would wait forever for a stream another thread holds. POSIX has no minidump; the text
  // report is all. Die with the same signal so the parent (shell, launcher, debugger) sees the
  // real cause.
  signal(signo, SIG_DFL);
  raise(signo);
}

}  // namespace

void InstallCrashHandler() {
  SetReportPath(ExecutableFolder());
  GatherModules();

  // backtrace() loads its unwinder on first use; do that now rather than inside the handler.
  void* warm[1];
  backtrace(warm, 1);

  stack_t stack{};
  stack.ss_sp = g_crash.altStack;
  stack.ss_size = sizeof g_crash.altStack;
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
  // Libraries loaded since start-up join the table.
  GatherModules();
}

}  // namespace port

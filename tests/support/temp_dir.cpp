/*
 * Gives tests a uniquely named scratch folder that is removed with all its contents when the
 * TempDir ends. It also provides small helpers to write, read and list files, and FileWritesFail,
 * which on Linux makes file writes of the process fail while it lives.
 */
#include "support/temp_dir.h"

#ifdef _WIN32
#include <gtest/gtest.h>
#include <process.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <fstream>

#include "base/file_io.h"

namespace testing_support {
namespace {

int ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return getpid();
#endif
}

}  // namespace

TempDir::TempDir(std::string_view hint) : TempDir(hint, std::filesystem::temp_directory_path()) {
}

TempDir::TempDir(std::string_view hint, const std::filesystem::path& base) {
  // The process id keeps parallel test programs apart and the shared counter keeps one program's
  // folders apart; create_directory returns false for a name already there, so the loop tries the
  // next number, while other errors throw.
  static std::atomic<int> counter{0};
  for (;;) {
    std::string name =
        std::string(hint) + " " + std::to_string(ProcessId()) + "-" + std::to_string(counter++);
    path_ = base / name;
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  // Every step takes an error_code, so a failure leaves the folder behind instead of throwing from
  // the destructor.
  std::error_code ec;
  // Tests make files read-only on purpose; give write access back so removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void WriteText(const std::filesystem::path& path, std::string_view text) {
  // Missing parent folders are created first.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string ReadText(const std::filesystem::path& path) {
  // A file that cannot be read gives empty text.
  return port::ReadTextFile(path).value_or(std::string());
}

std::vector<std::string> EntryNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorted because directory iteration order is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef _WIN32
// Windows has no per-process limit that fails every write; the cases that need one are
// Linux-only (scripts/windows_test.sh leaves them out), and one that runs anyway fails here.
FileWritesFail::FileWritesFail() {
  ADD_FAILURE() << "FileWritesFail: no way to make every file write fail on Windows";
}

FileWritesFail::~FileWritesFail() = default;
#else
FileWritesFail::FileWritesFail() {
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process, and a soft limit of zero makes any write that adds bytes fail.
  oldHandler_ = signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  oldLimit_ = limit.rlim_cur;
  limit.rlim_cur = 0;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileWritesFail::~FileWritesFail() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit is put back, followed by the old SIGXFSZ handler.
  limit.rlim_cur = static_cast<rlim_t>(oldLimit_);
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, oldHandler_);
}
#endif

}  // namespace testing_support

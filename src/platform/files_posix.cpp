#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/process.h"

namespace port {

PathStatus StatPath(std::string_view path) {
  struct stat st {};
  if (stat(std::string(path).c_str(), &st) != 0) return {};
  PathStatus status;
  status.exists = true;
  status.directory = S_ISDIR(st.st_mode);
  status.readOnly = (st.st_mode & S_IWUSR) == 0;
  return status;
}

bool ClearReadOnly(std::string_view path) {
  std::string p(path);
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return false;
  return chmod(p.c_str(), st.st_mode | S_IWUSR) == 0;
}

namespace {

// Writes everything, syncs and closes; closing may be where a full disk or a lost network share
// finally reports.
bool WriteSyncClose(int fd, std::string_view bytes) {
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
    } else {
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  ok = ok && fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

constexpr int kUniqueNameAttempts = 100;

}  // namespace

bool WriteFileDurably(std::string_view path, std::string_view bytes) {
  const int fd = open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  return WriteSyncClose(fd, bytes);
}

bool WriteNewFileDurably(std::string_view prefix, std::string_view permissionsOf,
                         std::string_view bytes, std::string& created) {
  created.clear();
  constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, kLetters.size() - 1);
  int fd = -1;
  std::string name;
  for (int attempt = 0; attempt < kUniqueNameAttempts && fd < 0; ++attempt) {
    name = std::string(prefix) + ".";
    for (int i = 0; i < 6; ++i)
      name += kLetters[pick(random)];
    // O_EXCL refuses any existing entry, a planted link included, so nothing but a file of
    // our own making is ever written.
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  created = name;
  struct stat like {};
  if (stat(std::string(permissionsOf).c_str(), &like) == 0 && S_ISREG(like.st_mode) &&
      fchmod(fd, like.st_mode & 0777) != 0) {
    close(fd);
    return false;
  }
  return WriteSyncClose(fd, bytes);
}

std::optional<std::string> MakePrivateTempFolder(std::string_view hint) {
  std::string folder = GetEnvironment("TMPDIR").value_or("");
  if (folder.empty()) folder = "/tmp";
  if (folder.back() != '/') folder += '/';
  folder.append(hint);
  folder += ".XXXXXX";
  // mkdtemp picks a fresh name and creates the folder with mode 0700 in one step.
  if (mkdtemp(folder.data()) == nullptr) return std::nullopt;
  return folder;
}

}  // namespace port

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>

#include "platform/own_file_posix.h"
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
constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// A regular file of this user that nothing else links to: in a folder others can write, any
// other entry may have been put there to have the program write or change something else.
bool IsOwnPlainFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

// The descriptor pins the file, so a link swapped in at the name meanwhile is never followed;
// the mode is changed through the descriptor's own name, as fchmod refuses O_PATH descriptors.
bool SetOwnerWrite(std::string_view path, bool writable) {
  const int fd = open(std::string(path).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && IsOwnPlainFile(st);
  if (ok) {
    const mode_t old = st.st_mode & 07777;
    const mode_t mode = writable ? old | S_IWUSR : old & ~static_cast<mode_t>(S_IWUSR);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    ok = mode == old || chmod(self.c_str(), mode) == 0;
  }
  close(fd);
  return ok;
}

}  // namespace

int OpenOwnFileForWriting(const char* path, mode_t mode) {
  // Non-blocking, so a pipe planted at the name cannot hold the program up.
  int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd >= 0) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && IsOwnPlainFile(st) && ftruncate(fd, 0) == 0 &&
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
      return fd;
    }
    close(fd);
  }
  if (unlink(path) != 0 && errno != ENOENT) return -1;
  return open(path, kNewFileFlags, mode);
}

bool ClearReadOnly(std::string_view path) {
  return SetOwnerWrite(path, true);
}

bool SetReadOnly(std::string_view path) {
  return SetOwnerWrite(path, false);
}

bool CanCreateFile(std::string_view path) {
  const std::string p(path);
  int fd = open(p.c_str(), kNewFileFlags, 0600);
  struct stat st {};
  if (fd < 0 && errno == EEXIST && lstat(p.c_str(), &st) == 0 && IsOwnPlainFile(st) &&
      unlink(p.c_str()) == 0) {
    // A test file left behind by a copy that ended between creating and removing it.
    fd = open(p.c_str(), kNewFileFlags, 0600);
  }
  if (fd < 0) return false;
  close(fd);
  unlink(p.c_str());
  return true;
}

bool CanOpenReadWrite(std::string_view path) {
  const int fd = open(std::string(path).c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return ok;
}

bool ReplaceWithFile(std::string_view from, std::string_view to, std::string& error) {
  if (rename(std::string(from).c_str(), std::string(to).c_str()) == 0) return true;
  error = std::generic_category().message(errno);
  return false;
}

bool SyncFolderOf(std::string_view path) {
  std::string folder(path);
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  return close(fd) == 0 && ok;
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
    fd = open(name.c_str(), kNewFileFlags, 0666);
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
  return MakePrivateFolderIn(folder, hint);
}

std::optional<std::string> MakePrivateFolderIn(std::string_view base, std::string_view hint) {
  if (base.empty()) return std::nullopt;
  std::string folder(base);
  if (folder.back() != '/') folder += '/';
  folder.append(hint);
  folder += ".XXXXXX";
  // mkdtemp picks a fresh name and creates the folder with mode 0700 in one step.
  if (mkdtemp(folder.data()) == nullptr) return std::nullopt;
  return folder;
}

bool EnsurePrivateFolder(std::string_view path) {
  const std::string p(path);
  if (mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
  const int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
  if (ok && (st.st_mode & 077) != 0) ok = fchmod(fd, st.st_mode & 0700) == 0;
  close(fd);
  return ok;
}

}  // namespace port

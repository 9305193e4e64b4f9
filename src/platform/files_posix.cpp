#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

bool WriteFileDurably(std::string_view path, std::string_view bytes) {
  const int fd = open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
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
  // Closing may be where a full disk or a lost network share finally reports.
  return close(fd) == 0 && ok;
}

}  // namespace port

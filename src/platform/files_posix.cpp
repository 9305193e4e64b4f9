#include "platform/files.h"

#include <sys/stat.h>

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

}  // namespace port

#pragma once

#include <string_view>

namespace port {

struct PathStatus {
  bool exists = false;
  bool directory = false;
  // The system's read-only attribute; on POSIX, the owner's write bit is clear.
  bool readOnly = false;
};

// Status of a path (UTF-8). A path whose status cannot be read counts as absent.
PathStatus StatPath(std::string_view path);

// Clears the read-only attribute (on POSIX: sets the owner's write bit). True on success.
bool ClearReadOnly(std::string_view path);

}  // namespace port

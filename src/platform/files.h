#pragma once

#include <optional>
#include <string>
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

// Creates or truncates the file and writes the bytes, then has the system put them on the
// disk before returning, so a rename that follows can never expose a file that a power loss
// left empty. True only when every byte was written and flushed.
bool WriteFileDurably(std::string_view path, std::string_view bytes);

// Creates a file that did not exist before, named `prefix` + "." + six random letters and
// digits, exclusively and never through a link (a name that is taken, by anything, is skipped).
// It gets the permission bits of the regular file at `permissionsOf` when there is one, else
// those of any new file. Writes the bytes and has them put on the disk like WriteFileDurably.
// `created` receives the path as soon as the file exists, so a caller can remove it after a
// failure. True only when every step worked.
bool WriteNewFileDurably(std::string_view prefix, std::string_view permissionsOf,
                         std::string_view bytes, std::string& created);

// Creates a new, empty folder only the current user can use, in the system's temporary
// folder, named after `hint` with random letters added. The path, or nothing on failure.
std::optional<std::string> MakePrivateTempFolder(std::string_view hint);

}  // namespace port

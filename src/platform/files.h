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
[[nodiscard]] PathStatus StatPath(std::string_view path);

// Clears the read-only attribute (on POSIX: sets the owner's write bit) of a regular file of
// the user's own. A link is never followed and another user's file is left as it is. True
// when the file is writable by its owner afterwards.
[[nodiscard]] bool ClearReadOnly(std::string_view path);

// Sets the read-only attribute again (on POSIX: clears the owner's write bit), under the same
// rules as ClearReadOnly. True on success.
[[nodiscard]] bool SetReadOnly(std::string_view path);

// Creates the file exclusively, never through a link, closes and removes it: whether a new
// file can be made at that name. A leftover regular file of the user's own at the name is
// removed first; anything else there (a link, a folder, another user's file) makes it false.
[[nodiscard]] bool CanCreateFile(std::string_view path);

// Whether an existing regular file (not a link) can be opened for reading and writing. It is
// neither created, nor changed, nor emptied.
[[nodiscard]] bool CanOpenReadWrite(std::string_view path);

// Creates a file that did not exist before, named `prefix` + "." + six random letters and
// digits, exclusively and never through a link (a name that is taken, by anything, is skipped).
// It gets the permission bits of the regular file at `permissionsOf` when there is one, else
// those of any new file. Writes the bytes and has the system put them on the disk before
// returning. `created` receives the path as soon as the file exists, so a caller can remove it
// after a failure. True only when every step worked.
[[nodiscard]] bool WriteNewFileDurably(std::string_view prefix, std::string_view permissionsOf,
                                       std::string_view bytes, std::string& created);

// Puts the file `from` in the place of `to` in one step, replacing a file that is there
// (Windows: ReplaceFileW, else MoveFileExW written through; POSIX: rename). Fails, as the system
// does, on a read-only file at `to` where the system refuses that. On failure `error` gets the
// system's reason.
[[nodiscard]] bool ReplaceWithFile(std::string_view from, std::string_view to, std::string& error);

// Has the system put the folder holding `path` on the disk, so that a rename into it survives
// a power cut. True on success.
[[nodiscard]] bool SyncFolderOf(std::string_view path);

// Creates a new, empty folder only the current user can use, in the system's temporary
// folder, named after `hint` with random letters added. The path, or nothing on failure.
[[nodiscard]] std::optional<std::string> MakePrivateTempFolder(std::string_view hint);

// The same in the folder `base`.
[[nodiscard]] std::optional<std::string> MakePrivateFolderIn(std::string_view base,
                                                             std::string_view hint);

// Makes the folder (one level) when it is missing. True when it then is a folder of the user's
// own, not a link, that others cannot use (their permissions are taken away when they had any).
[[nodiscard]] bool EnsurePrivateFolder(std::string_view path);

}  // namespace port

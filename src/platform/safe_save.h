#pragma once

#include <string>
#include <string_view>

namespace port {

// The new content is written first to a new file beside the data file, named the data file's
// path + this suffix + "." + six random characters.
inline constexpr std::string_view kSaveTempSuffix = ".tmp";
// Likewise a second temporary file for the last resort, when the first one cannot be moved.
inline constexpr std::string_view kSaveCopySuffix = ".tmp.copy";

// The file-system steps a save is made of, on UTF-8 paths. The disk form is the one the game
// uses; tests derive from it to fail chosen steps.
class SaveSteps {
 public:
  virtual ~SaveSteps() = default;

  // Creates a new file named `prefix` + "." + six random characters, exclusively and never
  // through a link, with the permission bits of the file at `target` when there is one; writes
  // the bytes, flushes and closes it. `created` receives its path once it exists. False when
  // any of that fails; what was written may then remain.
  [[nodiscard]] virtual bool WriteNew(const std::string& prefix, const std::string& target,
                                      std::string_view bytes, std::string& created) = 0;
  // Puts `from` in the place of `to` in one step, replacing a file that is there.
  [[nodiscard]] virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Gives the owner write permission (clears the read-only attribute) of a file of the user's
  // own, never through a link. True only when the file was read-only and now is not.
  [[nodiscard]] virtual bool ClearReadOnly(const std::string& path) = 0;
  // Takes that permission away again (sets the read-only attribute).
  [[nodiscard]] virtual bool SetReadOnly(const std::string& path) = 0;
  // Removes a file, or a link; never a folder.
  [[nodiscard]] virtual bool RemoveFile(const std::string& path) = 0;
  // Removes a folder only when it is empty.
  [[nodiscard]] virtual bool RemoveEmptyFolder(const std::string& path) = 0;
  // Puts the folder holding `path` on the disk, so that a rename into it survives a power cut.
  [[nodiscard]] virtual bool SyncFolder(const std::string& path) = 0;
};

class DiskSaveSteps : public SaveSteps {
 public:
  // The system's text for the first write or rename that failed (empty while none has), so a
  // failed save can say why.
  const std::string& FirstError() const { return firstError_; }

  [[nodiscard]] bool WriteNew(const std::string& prefix, const std::string& target,
                              std::string_view bytes, std::string& created) override;
  [[nodiscard]] bool Rename(const std::string& from, const std::string& to) override;
  [[nodiscard]] bool ClearReadOnly(const std::string& path) override;
  [[nodiscard]] bool SetReadOnly(const std::string& path) override;
  [[nodiscard]] bool RemoveFile(const std::string& path) override;
  [[nodiscard]] bool RemoveEmptyFolder(const std::string& path) override;
  [[nodiscard]] bool SyncFolder(const std::string& path) override;

 private:
  void NoteError(std::string text);

  std::string firstError_;
};

// Replaces the content of the file at `path` (not empty) with `bytes` so that a failure at
// any step leaves the old file or the new one whole at `path`, never a truncated or missing
// one: the bytes go to a new temporary file beside it (see kSaveTempSuffix; a file or link
// planted under any name is never written through), which keeps the data file's permissions
// and then takes its place in one rename, after which the folder is flushed to the disk. When
// that rename fails, the owner is given write permission and it is tried again (and the
// permission taken back when that fails too); an empty folder in the way is removed; a fresh
// copy (kSaveCopySuffix) is tried last. A data file is never deleted or written in place.
// Returns true when the new content is in place; false leaves the old file (or whatever is at
// `path`) untouched, its permissions included. Temporary files are removed either way, as far
// as they can be; a save that completes also removes the regular files that killed saves of
// the same data file left at temporary names.
[[nodiscard]] bool SaveSafely(const std::string& path, std::string_view bytes, SaveSteps& steps);

}  // namespace port

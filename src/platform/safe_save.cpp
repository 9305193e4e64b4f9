#include "platform/safe_save.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "platform/files.h"

namespace port {

namespace fs = std::filesystem;

void DiskSaveSteps::NoteError(std::string text) {
  // The first failure is the cause; the fallbacks after it usually fail for the same reason
  // or for one of their own.
  if (firstError_.empty()) firstError_ = std::move(text);
}

bool DiskSaveSteps::WriteNew(const std::string& prefix, const std::string& target,
                             std::string_view bytes, std::string& created) {
  errno = 0;
  if (WriteNewFileDurably(prefix, target, bytes, created)) return true;
  NoteError(errno != 0 ? std::generic_category().message(errno) : "write failed");
  return false;
}

bool DiskSaveSteps::Rename(const std::string& from, const std::string& to) {
  std::string error;
  if (ReplaceWithFile(from, to, error)) return true;
  NoteError(std::move(error));
  return false;
}

bool DiskSaveSteps::ClearReadOnly(const std::string& path) {
  return StatPath(path).readOnly && port::ClearReadOnly(std::string_view(path));
}

bool DiskSaveSteps::SetReadOnly(const std::string& path) {
  return port::SetReadOnly(std::string_view(path));
}

bool DiskSaveSteps::RemoveFile(const std::string& path) {
  std::error_code ec;
  fs::path p = PathFromUtf8(path);
  // A folder at a temporary file's name is not ours to delete, even an empty one.
  if (fs::is_directory(fs::symlink_status(p, ec))) return false;
  return fs::remove(p, ec) && !ec;
}

bool DiskSaveSteps::RemoveEmptyFolder(const std::string& path) {
  std::error_code ec;
  fs::path p = PathFromUtf8(path);
  if (!fs::is_directory(fs::symlink_status(p, ec)) || !fs::is_empty(p, ec) || ec) return false;
  return fs::remove(p, ec) && !ec;
}

bool DiskSaveSteps::SyncFolder(const std::string& path) {
  return SyncFolderOf(path);
}

namespace {

// Whether `name` is one the save's own temporary files get: the data file's name, a suffix and
// "." with six letters or digits.
bool IsTemporaryName(std::string_view name, std::string_view dataName) {
  constexpr size_t kRandomPart = 7;
  if (!name.starts_with(dataName) || name.size() < dataName.size() + kRandomPart) return false;
  const std::string_view suffix =
      name.substr(dataName.size(), name.size() - dataName.size() - kRandomPart);
  const std::string_view random = name.substr(name.size() - kRandomPart);
  if (suffix != kSaveTempSuffix && suffix != kSaveCopySuffix) return false;
  if (random[0] != '.') return false;
  for (char c : random.substr(1)) {
    const bool letterOrDigit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}

// Removes a temporary file of the save's own. One that stays is harmless: the next save that
// completes removes it with the other leftovers.
void Discard(const std::string& temp, SaveSteps& steps) {
  static_cast<void>(steps.RemoveFile(temp));
}

// A save killed between writing its temporary file and the rename leaves that file behind;
// the next save that completes removes such files of the same data file. Only regular files
// go: a link or folder at such a name was not made by a save.
void RemoveLeftovers(const std::string& path, SaveSteps& steps) {
  const fs::path data = PathFromUtf8(path);
  const std::string dataName = Utf8FromPath(data.filename());
  std::error_code ec;
  std::vector<std::string> leftovers;
  for (fs::directory_iterator it(data.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = Utf8FromPath(it->path().filename());
    std::error_code statError;
    if (IsTemporaryName(name, dataName) && fs::is_regular_file(it->symlink_status(statError))) {
      leftovers.push_back(Utf8FromPath(it->path()));
    }
  }
  for (const std::string& leftover : leftovers)
    Discard(leftover, steps);
}

// The rename is in the folder's entry, which has its own way to the disk: without the flush a
// power cut can bring the old file back even though the new one's bytes were written.
bool Placed(const std::string& path, SaveSteps& steps) {
  // A failed flush leaves the new content in place for this run; nothing more can be done.
  (void)steps.SyncFolder(path);
  RemoveLeftovers(path, steps);
  return true;
}

}  // namespace

bool SaveSafely(const std::string& path, std::string_view bytes, SaveSteps& steps) {
  // A fixed temporary name could be a link planted by someone else, which a write would
  // follow; a new file of our own making cannot.
  std::string temp;
  if (!steps.WriteNew(path + std::string(kSaveTempSuffix), path, bytes, temp)) {
    if (!temp.empty()) Discard(temp, steps);
    return false;
  }
  if (steps.Rename(temp, path)) return Placed(path, steps);
  // Some systems refuse to replace a read-only file. A save that fails anyway must not leave
  // the old file writable.
  const bool cleared = steps.ClearReadOnly(path);
  if (steps.Rename(temp, path)) return Placed(path, steps);
  // Should the permission not come back, nothing else can restore it; the save fails either way.
  if (cleared) static_cast<void>(steps.SetReadOnly(path));
  // Deleting the data file to make room would leave no data file at all if the rename then
  // failed too, so only an empty folder, which holds nothing, is removed.
  if (steps.RemoveEmptyFolder(path) && steps.Rename(temp, path)) return Placed(path, steps);
  // The temporary file itself may be what cannot be moved (another program holding it open).
  // A fresh copy is written beside it and renamed, never copied over the data file in place,
  // so an interrupted copy cannot truncate the data file.
  std::string copy;
  const bool placed = steps.WriteNew(path + std::string(kSaveCopySuffix), path, bytes, copy) &&
                      steps.Rename(copy, path);
  if (!placed && !copy.empty()) Discard(copy, steps);
  Discard(temp, steps);
  return placed && Placed(path, steps);
}

}  // namespace port

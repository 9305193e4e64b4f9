#include "platform/files.h"

#include <windows.h>

#include <sddl.h>

#include <cerrno>
#include <random>
#include <string>

#include "platform/process.h"
#include "platform/wide_text_win32.h"

namespace port {
namespace {

constexpr int kUniqueNameAttempts = 100;

// A file that is what its name says: not a folder, not a link or junction (a reparse point),
// which could send a change somewhere else.
bool IsPlainFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) message = Utf8FromWide(std::wstring_view(text, length));
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(code) : message;
}

bool SetReadOnlyAttribute(std::string_view path, bool readOnly) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (!IsPlainFile(attributes)) return false;
  DWORD wanted = readOnly ? attributes | FILE_ATTRIBUTE_READONLY
                          : attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (wanted == attributes) return true;
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesW(wide.c_str(), wanted) != FALSE;
}

// Folders made for the user alone: full access for their owner and the system, nothing
// inherited from a parent that others may use.
struct PrivateSecurity {
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PrivateSecurity() {
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr)) {
      attributes.lpSecurityDescriptor = descriptor;
    }
  }
  ~PrivateSecurity() {
    if (descriptor != nullptr) LocalFree(descriptor);
  }
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;
  SECURITY_ATTRIBUTES* Get() { return descriptor != nullptr ? &attributes : nullptr; }
};

std::string RandomSuffix() {
  constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, kLetters.size() - 1);
  std::string suffix;
  for (int i = 0; i < 6; ++i)
    suffix += kLetters[pick(random)];
  return suffix;
}

// The save reports why a write failed through errno, as on POSIX.
void SetErrnoFrom(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      errno = ENOENT;
      break;
    default:
      errno = EIO;
      break;
  }
}

}  // namespace

PathStatus StatPath(std::string_view path) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) return {};
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  PathStatus status;
  status.exists = true;
  status.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // On a folder the attribute means something else (a customised folder), never "do not write".
  status.readOnly = !status.directory && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return status;
}

bool ClearReadOnly(std::string_view path) {
  return SetReadOnlyAttribute(path, false);
}

bool SetReadOnly(std::string_view path) {
  return SetReadOnlyAttribute(path, true);
}

bool CanCreateFile(std::string_view path) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) return false;
  auto create = [&] {
    return CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  };
  HANDLE file = create();
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS &&
      IsPlainFile(GetFileAttributesW(wide.c_str())) && DeleteFileW(wide.c_str())) {
    // A test file left behind by a copy that ended between creating and removing it.
    file = create();
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);  // and so deleted
  return true;
}

bool CanOpenReadWrite(std::string_view path) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) return false;
  HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileType(file) == FILE_TYPE_DISK &&
                  GetFileInformationByHandle(file, &info) != FALSE &&
                  IsPlainFile(info.dwFileAttributes);
  CloseHandle(file);
  return ok;
}

bool WriteNewFileDurably(std::string_view prefix, std::string_view permissionsOf,
                         std::string_view bytes, std::string& created) {
  created.clear();
  HANDLE file = INVALID_HANDLE_VALUE;
  std::string name;
  std::wstring wide;
  for (int attempt = 0; attempt < kUniqueNameAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
    name = std::string(prefix) + "." + RandomSuffix();
    wide = WideFromUtf8(name);
    if (wide.empty()) return false;
    // CREATE_NEW refuses any existing entry, a planted link included.
    file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      SetErrnoFrom(GetLastError());
      return false;
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    errno = EEXIST;
    return false;
  }
  created = name;
  bool ok = true;
  while (ok && !bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    ok = WriteFile(file, bytes.data(), chunk, &written, nullptr) != FALSE && written > 0;
    if (ok) bytes.remove_prefix(written);
  }
  ok = ok && FlushFileBuffers(file) != FALSE;
  if (!ok) SetErrnoFrom(GetLastError());
  ok = CloseHandle(file) != FALSE && ok;
  // The hidden attribute travels with the content; read-only does not, as the player's copy of a
  // data file must stay writable for the game's next save.
  const std::wstring like = WideFromUtf8(permissionsOf);
  const DWORD likeAttributes =
      like.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(like.c_str());
  if (ok && IsPlainFile(likeAttributes) && (likeAttributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
    ok = SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN) != FALSE;
  }
  return ok;
}

bool ReplaceWithFile(std::string_view from, std::string_view to, std::string& error) {
  const std::wstring wideFrom = WideFromUtf8(from);
  const std::wstring wideTo = WideFromUtf8(to);
  if (wideFrom.empty() || wideTo.empty()) {
    error = "path is not valid UTF-8";
    return false;
  }
  // Windows refuses to replace a read-only file or a folder; Wine replaces both. Asked first, so
  // the save's fallbacks (clear the attribute, remove an empty folder) run the same everywhere.
  const DWORD target = GetFileAttributesW(wideTo.c_str());
  if (target != INVALID_FILE_ATTRIBUTES &&
      (target & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    error = SystemMessage(ERROR_ACCESS_DENIED);
    return false;
  }
  // ReplaceFileW keeps what belongs to the data file's name (its security, its short name); it
  // needs a file to replace, and gives up where a plain move may still work.
  if (IsPlainFile(target) && ReplaceFileW(wideTo.c_str(), wideFrom.c_str(), nullptr,
                                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    return true;
  }
  if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  error = SystemMessage(GetLastError());
  return false;
}

bool SyncFolderOf(std::string_view) {
  // Windows keeps no separate folder entry to flush: ReplaceWithFile's move is written through.
  return true;
}

std::optional<std::string> MakePrivateTempFolder(std::string_view hint) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  return MakePrivateFolderIn(Utf8FromWide(std::wstring_view(temp, length)), hint);
}

std::optional<std::string> MakePrivateFolderIn(std::string_view base, std::string_view hint) {
  if (base.empty()) return std::nullopt;
  std::string stem(base);
  if (stem.back() != '\\' && stem.back() != '/') stem += '\\';
  stem.append(hint);
  PrivateSecurity security;
  for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
    std::string folder = stem + "." + RandomSuffix();
    const std::wstring wide = WideFromUtf8(folder);
    if (wide.empty()) return std::nullopt;
    if (CreateDirectoryW(wide.c_str(), security.Get())) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::nullopt;
  }
  return std::nullopt;
}

bool EnsurePrivateFolder(std::string_view path) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) return false;
  PrivateSecurity security;
  if (!CreateDirectoryW(wide.c_str(), security.Get()) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return false;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace port

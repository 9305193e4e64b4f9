#include "updater/system_win32.h"

#include <windows.h>
// After windows.h, which they need.
#include <bcrypt.h>
#include <shellapi.h>
// The services' CreateFile is the updater's own, not the system's macro.
#undef CreateFile

#include <array>
#include <vector>

#include "platform/wide_text_win32.h"
#include "updater/config.h"
#include "updater/texts.h"
#include "updater/win_values.h"

namespace upd {
namespace {

constexpr size_t kHashBlock = 1048576;
constexpr size_t kSha256Bytes = 32;
// A version resource is a few kilobytes; anything near this is not one.
constexpr DWORD kMaxVersionResource = 1 << 20;
constexpr wchar_t kRegistryKey[] = L"SOFTWARE\\Quillworks\\Tottles Duvevuzuz Game (x64)";
constexpr std::string_view kGameExe = "TOTTLES.EXE";
constexpr std::string_view kTempSubfolder = "TottlesUpdate";

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

class Win32File : public OutputFile {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override { Close(); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  bool Write(std::span<const uint8_t> bytes) override {
    while (!bytes.empty()) {
      DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!handle_ || !WriteFile(handle_.get(), bytes.data(), piece, &written, nullptr) ||
          written == 0) {
        failed_ = true;
        return false;
      }
      bytes = bytes.subspan(written);
    }
    return true;
  }

  bool Close() override {
    if (handle_ && !CloseHandle(handle_.release())) failed_ = true;
    return !failed_;
  }

 private:
  Handle handle_;
  bool failed_ = false;
};

struct AlgorithmCloser {
  void operator()(BCRYPT_ALG_HANDLE handle) const { BCryptCloseAlgorithmProvider(handle, 0); }
};
struct HashCloser {
  void operator()(BCRYPT_HASH_HANDLE handle) const { BCryptDestroyHash(handle); }
};

std::optional<std::string> RegistryValue(const wchar_t* name) {
  // One byte more than allowed, so that a longer value is told from one of exactly the limit.
  std::vector<uint8_t> bytes(kMaxRegistryValueBytes + 2);
  DWORD size = static_cast<DWORD>(bytes.size());
  DWORD type = 0;
  // RRF_RT_REG_SZ refuses every other type (an expandable string included) and RRF_NOEXPAND
  // keeps the value as it is stored.
  LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, kRegistryKey, name,
                                RRF_RT_REG_SZ | RRF_NOEXPAND, &type, bytes.data(), &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  bytes.resize(std::min<size_t>(size, bytes.size()));
  return RegistryText(type, bytes);
}

}  // namespace

Win32System::Win32System(std::string exeFolder) : exeFolder_(std::move(exeFolder)) {
}

bool Win32System::AcquireUpdaterMutex() {
  if (updaterLock_.Owned()) return true;
  updaterLock_ = port::NamedLock::Take(kUpdaterMutexName);
  // A mutex that cannot be made does not stop the update; only another updater does.
  return updaterLock_.State() != port::LockState::Busy;
}

std::optional<Version> Win32System::InstalledVersion() {
  std::wstring path = port::WideFromUtf8(exeFolder_ + std::string(kGameExe));
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0 || size > kMaxVersionResource) return std::nullopt;
  std::vector<uint8_t> resource(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, resource.data())) return std::nullopt;
  void* fixed = nullptr;
  UINT fixedSize = 0;
  if (!VerQueryValueW(resource.data(), L"\\", &fixed, &fixedSize) || !fixed) return std::nullopt;
  // The block must lie inside the resource that was read.
  auto* begin = static_cast<uint8_t*>(fixed);
  if (begin < resource.data() || fixedSize > resource.size() ||
      static_cast<size_t>(begin - resource.data()) > resource.size() - fixedSize) {
    return std::nullopt;
  }
  return VersionFromFixedFileInfo(std::span<const uint8_t>(begin, fixedSize));
}

bool Win32System::GameRunning() {
  return port::NamedLockHeld(kGameMutexName);
}

std::optional<std::string> Win32System::TempFolder() {
  if (!tempFolder_.empty()) return tempFolder_;
  std::array<wchar_t, MAX_PATH + 1> buffer{};
  DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length >= buffer.size()) return std::nullopt;
  std::string folder = port::Utf8FromWide(std::wstring_view(buffer.data(), length));
  if (!folder.ends_with('\\') && !folder.ends_with('/')) folder += '\\';
  folder += kTempSubfolder;
  // The user's temporary folder is the user's alone, so a fixed name is safe there; still only
  // a real folder counts, never a link to one elsewhere.
  std::wstring wide = port::WideFromUtf8(folder);
  if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return std::nullopt;
  }
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return std::nullopt;
  }
  tempFolder_ = folder + "\\";
  return tempFolder_;
}

std::unique_ptr<OutputFile> Win32System::CreateFile(const std::string& path) {
  std::wstring wide = port::WideFromUtf8(path);
  // Replaced by a new file rather than truncated, so that nothing placed at the name (a link)
  // is written through.
  if (!DeleteFileW(wide.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return nullptr;
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32File>(handle);
}

void Win32System::RemoveFile(const std::string& path) {
  DeleteFileW(port::WideFromUtf8(path).c_str());
}

std::string Win32System::Sha256OfFile(const std::string& path) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
    return {};
  std::unique_ptr<void, AlgorithmCloser> algorithmOwner(algorithm);
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) return {};
  std::unique_ptr<void, HashCloser> hashOwner(hash);

  Handle file(CreateFileW(port::WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return {};
  std::vector<uint8_t> block(kHashBlock);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &read, nullptr)) {
      return {};
    }
    if (read == 0) break;
    if (!BCRYPT_SUCCESS(BCryptHashData(hash, block.data(), read, 0))) return {};
  }
  std::array<uint8_t, kSha256Bytes> digest{};
  if (!BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), digest.size(), 0))) return {};
  return HexText(digest);
}

bool Win32System::StartFile(const std::string& path, const std::string& workingFolder) {
  std::wstring file = port::WideFromUtf8(path);
  std::wstring folder = port::WideFromUtf8(workingFolder);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // A failure is the updater's own dialog to show, not the shell's.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&info) != FALSE;
}

void Win32System::OpenAddress(const std::string& address) {
  std::wstring wide = port::WideFromUtf8(address);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&info);
}

Config LoadRegistryConfig() {
  Config config;
  config.updateUrl = RegistryValue(L"UpdateURL").value_or(std::string(kDefaultUpdateUrl));
  config.webPage = RegistryValue(L"WebPage").value_or(std::string(kDefaultWebPage));
  return config;
}

std::vector<std::string> CommandLineWords() {
  std::vector<std::string> words;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return words;
  for (int i = 0; i < count; ++i)
    words.push_back(port::Utf8FromWide(argv[i]));
  LocalFree(argv);
  return words;
}

}  // namespace upd

#include "platform/desktop.h"

#include <windows.h>

#include <shobjidl.h>

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <string>

#include "platform/wide_text_win32.h"

namespace port {
namespace {

// The mount table's form for one drive: the fields the data search reads are the mount point
// (fifth) and the file system type after the " - " separator. Blanks are escaped as the
// kernel does.
std::string MountLine(int index, const std::string& root, const std::string& type) {
  std::string point;
  for (char c : root)
    point += c == ' ' ? std::string("\\040") : c == '\\' ? std::string("/") : std::string(1, c);
  return std::to_string(index + 1) + " 0 0:0 / " + point + " ro - " + type + " " +
         root.substr(0, 2) + " ro\n";
}

template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p != nullptr) p->Release();
  }
};

}  // namespace

std::optional<std::string> ReadMountTable() {
  // Windows has no mount table; its CD and DVD drives stand in for one, each with the file
  // system the disc in it has ("CDFS" is ISO 9660). A drive without a disc is left out.
  wchar_t drives[512];
  const DWORD length = GetLogicalDriveStringsW(512, drives);
  if (length == 0 || length > 512) return std::nullopt;
  std::string table;
  int index = 0;
  for (const wchar_t* root = drives; *root; root += wcslen(root) + 1) {
    if (GetDriveTypeW(root) != DRIVE_CDROM) continue;
    wchar_t fileSystem[MAX_PATH + 1] = {};
    // No error box for an empty drive.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    const BOOL known = GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr,
                                             fileSystem, MAX_PATH + 1);
    SetErrorMode(oldMode);
    if (!known) continue;
    std::string type = Utf8FromWide(fileSystem);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (type == "cdfs") type = "iso9660";
    table += MountLine(index++, Utf8FromWide(root), type);
  }
  return table;
}

std::vector<std::string> ListSubfolders(std::string_view folder) {
  std::vector<std::string> found;
  std::string base(folder);
  if (base.empty()) return found;
  // The program joins paths with "/" everywhere (JoinPath); Windows takes either.
  if (base.back() != '\\' && base.back() != '/') base += '/';
  const std::wstring pattern = WideFromUtf8(base + "*");
  if (pattern.empty()) return found;
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                   FindExSearchLimitToDirectories, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    found.push_back(base + Utf8FromWide(name));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  std::sort(found.begin(), found.end());
  return found;
}

FolderChoice ChooseFolderOnDesktop(std::string_view title) {
  FolderChoice choice;
  choice.via = "file dialog";
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) return choice;
  {
    Released<IFileOpenDialog> dialog;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&dialog.p)))) {
      DWORD options = 0;
      dialog.p->GetOptions(&options);
      dialog.p->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
      const std::wstring wideTitle = WideFromUtf8(title);
      if (!wideTitle.empty()) dialog.p->SetTitle(wideTitle.c_str());
      const HRESULT shown = dialog.p->Show(nullptr);
      if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
        choice.outcome = FolderChoice::Outcome::Cancelled;
      } else if (SUCCEEDED(shown)) {
        Released<IShellItem> item;
        wchar_t* path = nullptr;
        if (SUCCEEDED(dialog.p->GetResult(&item.p)) &&
            SUCCEEDED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
          choice.outcome = FolderChoice::Outcome::Chosen;
          choice.folder = Utf8FromWide(path);
          CoTaskMemFree(path);
        }
      }
    }
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return choice;
}

FolderChoice ChooseFolderThroughPortal(std::string_view) {
  return {};
}

}  // namespace port

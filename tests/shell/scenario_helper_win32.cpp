// The outside view of a running TOTTLES.EXE for the Windows scenario scripts
// (scripts/windows_scenarios/):
//   wait-window MS     waits until the game's window is visible: exit 0, its process id printed
//   state              "minimised" or "normal", then "menu" or "no-menu", of the game's window
//   minimise           minimises the game's window
//   close              asks the game's window to close, as its close box does
//   command ID         posts the menu command ID to the game's window, as the menu bar would
//   crash              makes a thread of the game run at address 16: a crash of the game itself
//   resources EXE      the EXE's manifest, icon group 1 and file version, one line each
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

struct Found {
  HWND window = nullptr;
  DWORD pid = 0;
};

// The program's window: SDL's class, in a process whose image is TOTTLES.EXE.
BOOL CALLBACK FindGame(HWND window, LPARAM param) {
  wchar_t className[32] = {};
  if (GetClassNameW(window, className, 32) == 0 || wcscmp(className, L"SDL_app") != 0) return TRUE;
  if (!IsWindowVisible(window) && !IsIconic(window)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return TRUE;
  wchar_t image[1040];
  DWORD length = 1040;
  const bool named = QueryFullProcessImageNameW(process, 0, image, &length) != 0;
  CloseHandle(process);
  const wchar_t* name = named ? std::wcsrchr(image, L'\\') : nullptr;
  if (name == nullptr || _wcsicmp(name + 1, L"TOTTLES.EXE") != 0) return TRUE;
  auto* found = reinterpret_cast<Found*>(param);
  found->window = window;
  found->pid = pid;
  return FALSE;
}

Found Game() {
  Found found;
  EnumWindows(FindGame, reinterpret_cast<LPARAM>(&found));
  return found;
}

int Resources(const wchar_t* path) {
  HMODULE module =
      LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return 1;
  HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  if (manifest != nullptr) {
    const char* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    std::string flat(text, SizeofResource(module, manifest));
    for (char& c : flat)
      if (c == '\n' || c == '\r') c = ' ';
    std::printf("manifest: %s\n", flat.c_str());
  } else {
    std::printf("manifest: none\n");
  }
  // An icon group: a 6-byte header, then 14 bytes per image (width, height, colours, reserved,
  // planes, bit count, size, id).
  std::printf("icons:");
  HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
  if (group != nullptr) {
    const auto* bytes =
        static_cast<const unsigned char*>(LockResource(LoadResource(module, group)));
    const DWORD size = SizeofResource(module, group);
    const unsigned count = size >= 6 ? bytes[4] | (bytes[5] << 8) : 0;
    for (unsigned i = 0; i < count && 6 + 14 * (i + 1) <= size; ++i) {
      const unsigned char* entry = bytes + 6 + 14 * i;
      const int width = entry[0] == 0 ? 256 : entry[0];
      const int bits = entry[6] | (entry[7] << 8);
      std::printf(" %dx%d", width, bits);
    }
  }
  std::printf("\n");
  FreeLibrary(module);
  // The way the updater reads it.
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  std::string block(size, '\0');
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (size > 0 && GetFileVersionInfoW(path, 0, size, block.data()) &&
      VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) && info) {
    std::printf("version: %d.%d.%d.%d\n", static_cast<int>(HIWORD(info->dwFileVersionMS)),
                static_cast<int>(LOWORD(info->dwFileVersionMS)),
                static_cast<int>(HIWORD(info->dwFileVersionLS)),
                static_cast<int>(LOWORD(info->dwFileVersionLS)));
  }
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"resources" && argc >= 3) return Resources(argv[2]);
  if (mode == L"wait-window" && argc >= 3) {
    const int deadline = _wtoi(argv[2]);
    for (int waited = 0; waited <= deadline; waited += 100) {
      const Found game = Game();
      if (game.window != nullptr && IsWindowVisible(game.window)) {
        std::printf("%lu\n", game.pid);
        return 0;
      }
      Sleep(100);
    }
    return 1;
  }
  const Found game = Game();
  if (game.window == nullptr) {
    std::fprintf(stderr, "no game window\n");
    return 1;
  }
  if (mode == L"state") {
    std::printf("%s %s\n", IsIconic(game.window) ? "minimised" : "normal",
                GetMenu(game.window) != nullptr ? "menu" : "no-menu");
    return 0;
  }
  if (mode == L"minimise") return ShowWindow(game.window, SW_MINIMIZE) >= 0 ? 0 : 1;
  if (mode == L"close") return PostMessageW(game.window, WM_CLOSE, 0, 0) ? 0 : 1;
  if (mode == L"command" && argc >= 3) {
    const WORD id = static_cast<WORD>(_wtoi(argv[2]));
    return PostMessageW(game.window, WM_COMMAND, MAKEWPARAM(id, 0), 0) ? 0 : 1;
  }
  if (mode == L"crash") {
    HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                     PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ,
                                 FALSE, game.pid);
    if (process == nullptr) return 1;
    HANDLE thread = CreateRemoteThread(
        process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(16), nullptr, 0, nullptr);
    CloseHandle(process);
    if (thread == nullptr) return 1;
    CloseHandle(thread);
    return 0;
  }
  return 2;
}

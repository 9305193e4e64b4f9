/*
 * Builds the native menus for SDL's window and puts its own window procedure in front of SDL's.
 * Install builds the menus, then subclasses. The MenuBar's address is stored as a window property,
 * which GameWindowProc reads to hand each message to Handle. Handle passes on whatever it does not
 * answer to the procedure SDL had. Menu choices come back as WM_COMMAND messages that SDL forwards
 * as system-window events, and CommandOf decodes them. The destructor undoes these steps in
 * reverse.
 */
#include "shell/menu_bar.h"

#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <utility>

namespace port {
namespace {

// Where the window keeps its MenuBar for the window procedure.
constexpr wchar_t kMenuProperty[] = L"TottlesMenuBar";

class Win32MenuBar final : public MenuBar {
 public:
  Win32MenuBar(HWND window, std::function<void(bool)> menuLoop)
      : window_(window), menuLoop_(std::move(menuLoop)) {}
  ~Win32MenuBar() override;
  Win32MenuBar(const Win32MenuBar&) = delete;
  Win32MenuBar& operator=(const Win32MenuBar&) = delete;

  bool Build();
  void Subclass();
  void Attach(bool on) override;
  void SetItem(MenuCommand command, MenuItemState state) override;

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  HWND window_;
  std::function<void(bool)> menuLoop_;
  HMENU bar_ = nullptr;
  WNDPROC sdlProc_ = nullptr;
  bool attached_ = false;
  // Keyed by command id, it holds MenuItemState::Bits(), so a repeated SetItem with the same state
  // makes no Win32 call.
  std::map<int, uint8_t> items_;  // the last state pushed to each item
};

// Without the property, before Subclass or after the destructor removed it, messages go to the
// default procedure, not to SDL.
LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* menu = static_cast<Win32MenuBar*>(GetPropW(window, kMenuProperty));
  if (menu == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return menu->Handle(message, wParam, lParam);
}

void Append(HMENU menu, MenuCommand command, const wchar_t* text) {
  AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(command), text);
}

bool Win32MenuBar::Build() {
  HMENU file = CreatePopupMenu();
  HMENU display = CreatePopupMenu();
  HMENU volume = CreatePopupMenu();
  HMENU options = CreatePopupMenu();
  bar_ = CreateMenu();
  // If any menu could not be created, those that were are destroyed and bar_ stays null, so
  // Install gives up.
  if (!file || !display || !volume || !options || !bar_) {
    for (HMENU menu : {file, display, volume, options, bar_})
      if (menu) DestroyMenu(menu);
    bar_ = nullptr;
    return false;
  }
  Append(file, MenuCommand::StopMovie, L"&Stop Movie");
  Append(file, MenuCommand::GoToReplay, L"Go To &Replay");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  Append(file, MenuCommand::About, L"&About Tottles Duvevuzuz Game...");
  Append(file, MenuCommand::Exit, L"E&xit");
  Append(display, MenuCommand::DisableModeChanges, L"Disable &Mode Changes");
  Append(display, MenuCommand::DisableWarnings, L"Disable &Warnings");
  Append(display, MenuCommand::Zoom, L"&Zoom");
  Append(volume, MenuCommand::Mute, L"&Mute");
  AppendMenuW(volume, MF_SEPARATOR, 0, nullptr);
  Append(volume, MenuCommand::Increase, L"&Increase");
  Append(volume, MenuCommand::Decrease, L"&Decrease");
  AppendMenuW(options, MF_POPUP, reinterpret_cast<UINT_PTR>(display), L"&Display");
  AppendMenuW(options, MF_POPUP, reinterpret_cast<UINT_PTR>(volume), L"&Volume");
  AppendMenuW(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  AppendMenuW(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(options), L"&Options");
  return true;
}

// The property is set before the procedure is swapped, so the first message GameWindowProc sees
// already finds this object. sdlProc_ keeps SDL's procedure for Handle to call.
void Win32MenuBar::Subclass() {
  SetPropW(window_, kMenuProperty, this);
  sdlProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GameWindowProc)));
}

// SDL's procedure is put back first, so no later message reaches Handle while the object is being
// torn down.
Win32MenuBar::~Win32MenuBar() {
  if (sdlProc_) SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sdlProc_));
  RemovePropW(window_, kMenuProperty);
  if (attached_) SetMenu(window_, nullptr);
  // A menu bar not attached to a window is not destroyed with it.
  if (bar_) DestroyMenu(bar_);
}

LRESULT Win32MenuBar::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSCHAR:
      // Alt+R and Alt+Enter are shortcuts of the game; no menu has those letters.
      if (wParam == 'R' || wParam == 'r' || wParam == VK_RETURN) return 0;
      break;
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
      menuLoop_(true);
      break;
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
      menuLoop_(false);
      break;
    case WM_SYSCOMMAND:
      // SDL ignores the keyboard's way into the menu bar; the system opens it.
      if ((wParam & 0xFFF0) == SC_KEYMENU && attached_) {
        return DefWindowProcW(window_, message, wParam, lParam);
      }
      break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (wParam == VK_F10 && attached_) {
        // SDL sees the key (and answers it) and the system turns its release into the menu.
        CallWindowProcW(sdlProc_, window_, message, wParam, lParam);
        return DefWindowProcW(window_, message, wParam, lParam);
      }
      break;
    default:
      break;
  }
  return CallWindowProcW(sdlProc_, window_, message, wParam, lParam);
}

void Win32MenuBar::Attach(bool on) {
  RECT client{};
  // The client size is read before the bar changes, so it is the size to keep.
  GetClientRect(window_, &client);
  SetMenu(window_, on ? bar_ : nullptr);
  attached_ = on;
  DrawMenuBar(window_);
  const LONG style = GetWindowLongW(window_, GWL_STYLE);
  if ((style & WS_MAXIMIZE) != 0 || (style & WS_CAPTION) == 0) return;  // maximised, full screen
  RECT outer = client;
  // AdjustWindowRectEx turns the kept client rectangle into the outer size for the current styles,
  // counting a menu row only when the bar is on.
  AdjustWindowRectEx(&outer, static_cast<DWORD>(style), on ? TRUE : FALSE,
                     static_cast<DWORD>(GetWindowLongW(window_, GWL_EXSTYLE)));
  SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32MenuBar::SetItem(MenuCommand command, MenuItemState state) {
  const int id = static_cast<int>(command);
  auto known = items_.find(id);
  // The first call for an id always reaches Win32; later calls do so only when Bits() differ, e.g.
  // Zoom going from 3 (enabled, checked) to 1.
  if (known != items_.end() && known->second == state.Bits()) return;
  items_[id] = state.Bits();
  EnableMenuItem(bar_, static_cast<UINT>(id),
                 MF_BYCOMMAND | (state.enabled ? MF_ENABLED : MF_GRAYED));
  CheckMenuItem(bar_, static_cast<UINT>(id),
                MF_BYCOMMAND | (state.checked ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

std::unique_ptr<MenuBar> MenuBar::Install(SDL_Window* window, std::function<void(bool)> menuLoop) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) {
    return nullptr;
  }
  auto menu = std::make_unique<Win32MenuBar>(info.info.win.window, std::move(menuLoop));
  // On a build failure the object is dropped before Subclass, so sdlProc_ is null and the
  // destructor leaves the window procedure alone.
  if (!menu->Build()) return nullptr;
  menu->Subclass();
  // Menu commands reach the event loop as system-window events.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return menu;
}

std::optional<int> MenuBar::CommandOf(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_WINDOWS) {
    return std::nullopt;
  }
  const auto& message = event.syswm.msg->msg.win;
  // A high word of 0 marks a command from a menu, so accelerators and control notifications are
  // rejected.
  if (message.msg != WM_COMMAND || HIWORD(message.wParam) != 0) return std::nullopt;
  return static_cast<int>(LOWORD(message.wParam));
}

}  // namespace port

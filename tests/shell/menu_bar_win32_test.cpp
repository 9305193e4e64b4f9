// The native menu bar and window icon on a real SDL window (Windows or Wine), inside one process:
// Wine keeps menus to the process that made them.
#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "shell/menu_bar.h"
#include "shell/window_icon.h"

namespace {

using port::MenuBar;
using port::MenuCommand;

class MenuBarTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("menu bar test", 40, 40, 640, 480, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
    hwnd_ = info.info.win.window;
    sdlProc_ = GetWindowLongPtrW(hwnd_, GWLP_WNDPROC);
    menu_ = MenuBar::Install(window_, [this](bool active) {
      loops_.push_back(active);
      if (active && closeMenus_) EndMenu();
    });
    ASSERT_NE(menu_, nullptr);
  }
  void TearDown() override {
    menu_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  SIZE Client() const {
    RECT rect{};
    GetClientRect(hwnd_, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
  }
  // The menu command of the next system-window event SDL delivers within half a second.
  std::optional<int> NextCommand() {
    for (int tries = 0; tries < 50; ++tries) {
      SDL_PumpEvents();
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
        if (event.type != SDL_SYSWMEVENT) continue;
        if (auto command = MenuBar::CommandOf(event)) return command;
      }
      SDL_Delay(10);
    }
    return std::nullopt;
  }

  SDL_Window* window_ = nullptr;
  HWND hwnd_ = nullptr;
  LONG_PTR sdlProc_ = 0;
  std::unique_ptr<MenuBar> menu_;
  std::vector<bool> loops_;
  bool closeMenus_ = false;
};

TEST_F(MenuBarTest, AttachingKeepsThePicturesSize) {
  const SIZE before = Client();
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  menu_->Attach(true);
  EXPECT_NE(GetMenu(hwnd_), nullptr);
  EXPECT_EQ(Client().cx, before.cx);
  EXPECT_EQ(Client().cy, before.cy);
  RECT grown{};
  GetWindowRect(hwnd_, &grown);
  EXPECT_GT(grown.bottom - grown.top, outer.bottom - outer.top) << "the window took the bar";
  menu_->Attach(false);
  EXPECT_EQ(GetMenu(hwnd_), nullptr);
  EXPECT_EQ(Client().cy, before.cy);
}

TEST_F(MenuBarTest, ItemsTakeTheirStates) {
  menu_->Attach(true);
  HMENU bar = GetMenu(hwnd_);
  ASSERT_NE(bar, nullptr);
  struct Case {
    MenuCommand command;
    port::MenuItemState state;
  };
  const Case cases[] = {
      {MenuCommand::DisableModeChanges, {false, false}},
      {MenuCommand::Mute, {true, true}},
      {MenuCommand::Increase, {false, false}},
      {MenuCommand::Zoom, {true, false}},
      {MenuCommand::Mute, {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    menu_->SetItem(c.command, c.state);
    const UINT state = GetMenuState(bar, static_cast<UINT>(c.command), MF_BYCOMMAND);
    ASSERT_NE(state, ~0u) << "every command has its item";
    EXPECT_EQ((state & MF_GRAYED) == 0, c.state.enabled);
    EXPECT_EQ((state & MF_CHECKED) != 0, c.state.checked);
  }
}

TEST_F(MenuBarTest, MenuCommandsArriveAsSystemWindowEvents) {
  menu_->Attach(true);
  for (int id : {101, 204, 207}) {
    ASSERT_TRUE(PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(id, 0), 0));
    EXPECT_EQ(NextCommand(), id);
  }
  // An accelerator's WM_COMMAND (high word 1) is no menu command.
  ASSERT_TRUE(PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(205, 1), 0));
  EXPECT_EQ(NextCommand(), std::nullopt);
}

TEST_F(MenuBarTest, MenuAndSizeLoopsAreReported) {
  SendMessageW(hwnd_, WM_ENTERMENULOOP, FALSE, 0);
  SendMessageW(hwnd_, WM_EXITMENULOOP, FALSE, 0);
  SendMessageW(hwnd_, WM_ENTERSIZEMOVE, 0, 0);
  SendMessageW(hwnd_, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_EQ(loops_, (std::vector<bool>{true, false, true, false}));
}

// SDL answers the keys that open a menu itself and never lets the system see them; the window
// procedure hands them on while the bar is attached. Each menu the keys open is closed again at
// once from inside its loop.
TEST_F(MenuBarTest, F10AndAltWithAMenuLetterOpenTheMenus) {
  closeMenus_ = true;
  struct Case {
    const char* name;
    bool attached;
    UINT message;
    WPARAM key;
    bool opens;
  };
  const Case cases[] = {
      {"F10", true, WM_SYSKEYDOWN, VK_F10, true},
      {"AltF", true, WM_SYSCHAR, 'f', true},
      {"AltO", true, WM_SYSCHAR, 'o', true},
      {"AltRIsTheReplayShortcut", true, WM_SYSCHAR, 'r', false},
      {"AltEnterIsTheStopShortcut", true, WM_SYSCHAR, VK_RETURN, false},
      {"F10WithoutTheBar", false, WM_SYSKEYDOWN, VK_F10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menu_->Attach(c.attached);
    loops_.clear();
    if (c.message == WM_SYSKEYDOWN) {
      SendMessageW(hwnd_, WM_SYSKEYDOWN, c.key, 1);
      SendMessageW(hwnd_, WM_SYSKEYUP, c.key, static_cast<LPARAM>(0xC0000001u));
    } else {
      SendMessageW(hwnd_, WM_SYSCHAR, c.key, static_cast<LPARAM>(0x20000001u));
    }
    const std::vector<bool> expected =
        c.opens ? std::vector<bool>{true, false} : std::vector<bool>{};
    EXPECT_EQ(loops_, expected);
  }
}

TEST_F(MenuBarTest, SdlGetsItsWindowProcedureBack) {
  EXPECT_NE(GetWindowLongPtrW(hwnd_, GWLP_WNDPROC), sdlProc_) << "subclassed";
  menu_.reset();
  EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWLP_WNDPROC), sdlProc_);
  EXPECT_EQ(GetMenu(hwnd_), nullptr);
}

// This test program carries the game's icon as resource 1.
TEST(WindowIcon, ResourceBecomesAnArgbSurfaceOfTheSystemSize) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
  SDL_Surface* icon = port::CreateWindowIconSurface();
  ASSERT_NE(icon, nullptr);
  const int size = std::max(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(icon->w, size);
  EXPECT_EQ(icon->h, size);
  EXPECT_EQ(icon->format->format, SDL_PIXELFORMAT_ARGB8888);
  auto pixel = [icon](int x, int y) {
    return static_cast<const uint32_t*>(icon->pixels)[y * icon->pitch / 4 + x];
  };
  // A rounded square: see-through corners, an opaque middle; its sky is lighter at the top than
  // at the bottom, so the rows are not upside down.
  EXPECT_EQ(pixel(0, 0) >> 24, 0u);
  EXPECT_EQ(pixel(size / 2, size / 2) >> 24, 0xFFu);
  auto brightness = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF); };
  EXPECT_GT(brightness(pixel(size / 8, size / 8)),
            brightness(pixel(size / 8, size - size / 8 - 1)));
  SDL_FreeSurface(icon);
  SDL_Quit();
}

}  // namespace

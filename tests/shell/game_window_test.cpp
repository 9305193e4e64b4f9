// The window's place kept from one start to the next, on SDL's offscreen video driver.
#include "shell/game_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace port {
namespace {

using testing_support::TempDir;
using testing_support::WriteText;

WindowRequest Windowed(const TempDir& user) {
  WindowRequest request;
  request.title = "test";
  request.displayMode = 3;
  request.softwareRenderer = true;
  request.settings = ReadIni(SettingsPath(user.Str()));
  request.userDir = user.Str();
  return request;
}

// The game's one window: the first one SDL made since it started.
SDL_Window* TheWindow() {
  return SDL_GetWindowFromID(1);
}

TEST(GameWindowPlace, KeptInTheSettingsAndRestored) {
  TempDir user;
  WriteText(user / "settings.ini", "[Volume]\nlevel=3;\n");
  {
    // Each window's SDL_Quit clears the hints; the system's own drivers load libraries whose
    // unload leaks.
    UseOffscreenVideo();
    GameWindow window;
    ASSERT_TRUE(window.Open(Windowed(user)));
    window.Show(true);
    ASSERT_NE(TheWindow(), nullptr);
    SDL_SetWindowPosition(TheWindow(), 30, 40);
    SDL_SetWindowSize(TheWindow(), 700, 520);
  }
  IniMap settings = ReadIni(SettingsPath(user.Str()));
  EXPECT_EQ(IniValue(settings, "Volume", "level"), "3");
  EXPECT_EQ(ReadWindowPlace(settings), (WindowPlace{30, 40, 700, 520, 0}));

  {
    UseOffscreenVideo();
    GameWindow window;
    ASSERT_TRUE(window.Open(Windowed(user)));
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(TheWindow(), &x, &y);
    SDL_GetWindowSize(TheWindow(), &width, &height);
    EXPECT_EQ((WindowPlace{x, y, width, height, 0}), (WindowPlace{30, 40, 700, 520, 0}));
  }

  // A display that is gone: the window comes back on the one there is.
  WriteText(user / "settings.ini", "[Window]\nx=-900\ny=40\nwidth=640\nheight=480\ndisplay=1\n");
  {
    UseOffscreenVideo();
    GameWindow window;
    ASSERT_TRUE(window.Open(Windowed(user)));
    SDL_Rect area;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &area), 0);
    int x = 0, y = 0;
    SDL_GetWindowPosition(TheWindow(), &x, &y);
    EXPECT_EQ(x, area.x + (area.w - 640) / 2);
    EXPECT_EQ(y, area.y + (area.h - 480) / 2);
  }
  // A window never shown (a headless run) keeps nothing.
  EXPECT_EQ(ReadWindowPlace(ReadIni(SettingsPath(user.Str()))),
            (WindowPlace{-900, 40, 640, 480, 1}));
}

}  // namespace
}  // namespace port

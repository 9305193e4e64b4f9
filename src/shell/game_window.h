#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/menu_bar.h"
#include "shell/menu_model.h"

#include "shell/settings.h"
#include "shell/window_setup.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;

namespace port {

// What the window is opened with: the book's title, the launch options' display choices and
// the settings file they fall back on.
struct WindowRequest {
  std::string title;
  int32_t displayMode =
      0;  // the launch option: 0 from the settings, 1 full, 2 borderless, 3 windowed
  int32_t windowScale = 2;
  std::string renderer;  // the launch option; empty means the settings file's choice
  IniMap settings;
  bool softwareRenderer = false;  // force SDL's software renderer (headless runs)
  int32_t canvasWidth = 640;
  int32_t canvasHeight = 480;
  // The folder of the settings file where the window's place is kept from one run to the next;
  // empty keeps nothing.
  std::string userDir;
};

// Makes the windows opened from now on stay off screen, on SDL's dummy video driver (headless
// runs and tests).
void UseOffscreenVideo();

// The window's display state as the main loop reads it.
struct WindowState {
  bool focused = false;
  bool minimised = false;
  bool fullScreen = false;  // exclusive or desktop full screen
  bool exclusive = false;   // full screen with its own display mode
};

// The game's one SDL window and renderer: SDL start-up, display mode, renderer choice, the
// icon, full screen, the system cursor and message boxes over the window. Every operation
// does nothing on a window that is not open. The destructor releases the renderer and the
// window and shuts SDL down, so the window outlives everything drawn with its renderer.
class GameWindow {
 public:
  GameWindow() = default;
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // Hints, SDL start-up, the hidden window and its renderer with the canvas as logical size.
  // False after writing the failure line to standard error.
  [[nodiscard]] bool Open(const WindowRequest& request);
  [[nodiscard]] bool IsOpen() const { return renderer_ != nullptr; }

  // The display mode chose full screen (or borderless) at start.
  [[nodiscard]] bool StartFullScreen() const { return startFullScreen_; }
  // Gives the window the program's icon.
  void SetIcon();
  // Shows and raises the window when `show` is set (a headless run keeps it hidden); either
  // way the icon is given again, as showing may reset it.
  void Show(bool show);

  WindowState State() const;
  [[nodiscard]] bool IsFullScreen() const { return State().fullScreen; }
  // Full screen is borderless (desktop) or exclusive with the desktop's mode, falling back to
  // desktop full screen; leaving it restores the icon.
  void SetFullScreen(bool on);
  // Desktop full screen in place of exclusive full screen, for the time of a message box.
  void UseDesktopFullScreen();
  void Minimise();
  // Restores the window when it is minimised and raises it above the others.
  void BringToFront();
  void ShowSystemCursor(bool shown);
  // A blocking information box with the window as its parent.
  void ShowInfoBox(const std::string& title, const std::string& text);

  // The native menu bar (Windows): built, and shown unless the window is full screen.
  // `menuLoop` hears when a menu or a move/size loop starts (true) and ends (false). Elsewhere
  // there is no bar and the menu operations do nothing.
  void InstallMenus(std::function<void(bool)> menuLoop);
  bool HasMenuBar() const { return menu_ != nullptr; }
  bool MenuBarShown() const { return menuModel_.Attached(); }
  void ShowMenuBar(bool on);
  // F11 leaves full screen: the bar stays off until a lone Alt brings it.
  void KeepMenuBarHidden() { menuModel_.KeepHiddenAfterFullScreen(); }
  // Brings the bar and its items in line with the window and the game's facts.
  void RefreshMenu(const MenuFacts& facts);

  // One refresh of the display the window opened on.
  double RefreshSeconds() const { return refreshSeconds_; }
  // The renderer for the drawing side; none while the window is not open.
  SDL_Renderer* Renderer() const { return renderer_; }
  // Writes the canvas as the renderer last drew it, one canvas pixel per PNG pixel however
  // large it is shown; on failure `error` gets SDL's reason.
  [[nodiscard]] bool SaveShot(const std::string& path, std::string* error) const;

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* iconSurface_ = nullptr;
  // The window's place while it was last a shown, plain window; kept in the settings on close.
  void NotePlace();
  std::optional<WindowPlace> place_;
  std::optional<WindowPlace> openedAt_;
  std::unique_ptr<MenuBar> menu_;
  MenuBarModel menuModel_;
  std::string userDir_;
  bool shown_ = false;
  bool startFullScreen_ = false;
  bool borderless_ = false;
  bool integerScaling_ = false;
  double refreshSeconds_ = 1.0 / 60;
};

}  // namespace port

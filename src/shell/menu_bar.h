#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "shell/menu_model.h"

struct SDL_Window;
union SDL_Event;

namespace port {

// The native menu bar (File, Options) on the game's SDL window: Windows only. The window's
// procedure is replaced by one (GameWindowProc) that tells `menuLoop` when a menu or a move/size
// loop starts (true) and ends (false), lets F10 and Alt with a menu's letter open the menus, which
// SDL would swallow, and swallows Alt+R and Alt+Enter (the shortcuts of Go To Replay and Stop
// Movie) so they do not beep; everything else goes on to SDL. Commands arrive as SDL system-window
// events (CommandOf).
class MenuBar {
 public:
  // Nothing where the window has no native handle, or off Windows.
  static std::unique_ptr<MenuBar> Install(SDL_Window* window, std::function<void(bool)> menuLoop);
  virtual ~MenuBar() = default;

  // Attaches or detaches the bar. Unless the window is full screen or maximised, the client
  // area keeps its size, so the outer window grows or shrinks instead of the picture.
  virtual void Attach(bool on) = 0;
  // Enables or greys, checks or unchecks one item; an item already in that state is left alone.
  virtual void SetItem(MenuCommand command, MenuItemState state) = 0;

  // The menu command an SDL system-window event carries (a WM_COMMAND from a menu), or nothing.
  static std::optional<int> CommandOf(const SDL_Event& event);
};

}  // namespace port

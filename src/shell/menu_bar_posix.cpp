/*
 * Off Windows no menu bar is installed and no event carries a menu command.
 */
#include "shell/menu_bar.h"

namespace port {

std::unique_ptr<MenuBar> MenuBar::Install(SDL_Window*, std::function<void(bool)>) {
  return nullptr;
}

std::optional<int> MenuBar::CommandOf(const SDL_Event&) {
  return std::nullopt;
}

}  // namespace port

/*
 * Maps the game's facts to each menu item's enabled and checked state, and decides when the bar is
 * shown or hidden as full screen begins and ends.
 */
#include "shell/menu_model.h"

namespace port {

MenuItemState ItemStateFor(MenuCommand command, const MenuFacts& facts) {
  switch (command) {
    case MenuCommand::StopMovie:
      return {facts.bookReady && !facts.stopMovieDisabled, false};
    case MenuCommand::GoToReplay:
      return {facts.bookReady && !facts.replayDisabled, false};
    case MenuCommand::Exit:
      return {facts.bookReady, false};
    case MenuCommand::About:
      return {true, false};
    case MenuCommand::DisableModeChanges:
    case MenuCommand::DisableWarnings:
      return {false, false};
    case MenuCommand::Zoom:
      return {true, facts.fullScreen};
    case MenuCommand::Mute:
      return {true, facts.muted};
    case MenuCommand::Increase:
      // While muted, both volume items stay enabled whatever the level. Unmuted, Increase greys at
      // level 10 and Decrease greys at 0.
      return {facts.muted || facts.volumeLevel < 10, false};
    case MenuCommand::Decrease:
      return {facts.muted || facts.volumeLevel > 0, false};
  }
  return {};
}

std::optional<bool> MenuBarModel::SeeFullScreen(bool fullScreen) {
  if (fullScreen == wasFullScreen_) return std::nullopt;
  wasFullScreen_ = fullScreen;
  if (fullScreen) {
    // Full screen has no room for a bar; wanted_ still says whether it comes back.
    if (attached_) return false;
    return std::nullopt;
  }
  std::optional<bool> change;
  if (attached_ != wanted_) change = wanted_;
  // wanted_ is reset after each exit from full screen, so an F11 exit keeps the bar hidden only
  // that once.
  wanted_ = true;
  return change;
}

}  // namespace port

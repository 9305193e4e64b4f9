#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/menu_commands.h"

namespace port {

// The menu bar's commands; their ids (which the book also knows) have their one home in
// base/menu_commands.h.
enum class MenuCommand : int {
  StopMovie = menu::kStopMovie,
  GoToReplay = menu::kGoToReplay,
  Exit = menu::kExit,
  About = menu::kAbout,
  DisableModeChanges = menu::kDisableModeChanges,
  DisableWarnings = menu::kDisableWarnings,
  Zoom = menu::kZoom,
  Mute = menu::kMute,
  Increase = menu::kVolumeUp,
  Decrease = menu::kVolumeDown,
};

// The commands whose items RefreshMenu keeps up to date, in that order.
inline constexpr std::array<MenuCommand, 10> kMenuCommands = {
    MenuCommand::StopMovie,
    MenuCommand::GoToReplay,
    MenuCommand::Exit,
    MenuCommand::About,
    MenuCommand::DisableModeChanges,
    MenuCommand::DisableWarnings,
    MenuCommand::Zoom,
    MenuCommand::Mute,
    MenuCommand::Increase,
    MenuCommand::Decrease,
};

// What the items' states are computed from: the game's facts at the moment of the refresh.
struct MenuFacts {
  bool bookReady = false;          // in the book state with a book engine
  bool stopMovieDisabled = false;  // by the book
  bool replayDisabled = false;     // by the book
  bool fullScreen = false;         // exclusive or desktop
  bool muted = false;
  int32_t volumeLevel = 10;
};

struct MenuItemState {
  bool enabled = false;
  bool checked = false;
  // The 2-bit form the menu remembers: bit 0 enabled, bit 1 checked.
  uint8_t Bits() const { return static_cast<uint8_t>((enabled ? 1 : 0) | (checked ? 2 : 0)); }
};

MenuItemState ItemStateFor(MenuCommand command, const MenuFacts& facts);

// Whether the menu bar is shown: it never is in full screen, comes back when full screen ends
// unless F11 left full screen (then only a lone Alt brings it), and a lone Alt toggles it.
class MenuBarModel {
 public:
  bool Attached() const { return attached_; }
  // The full-screen state when the menus are installed.
  void Begin(bool fullScreen) { wasFullScreen_ = fullScreen; }
  // The bar was attached or detached (ShowMenuBar).
  void NoteShown(bool on) { attached_ = on; }
  // F11 leaves full screen: the bar stays hidden until Alt is used.
  void KeepHiddenAfterFullScreen() { wanted_ = false; }
  // The full-screen state RefreshMenu sees. A value means: show (true) or hide (false) the bar
  // now, through ShowMenuBar.
  std::optional<bool> SeeFullScreen(bool fullScreen);

 private:
  bool attached_ = false;
  bool wanted_ = true;
  bool wasFullScreen_ = false;
};

}  // namespace port

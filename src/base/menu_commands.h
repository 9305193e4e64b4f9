#pragma once

namespace port {

// The ids of the game's menu commands, shared by the game (its shortcut keys and OnMenuCommand),
// the book engine (the commands a book may disable, and the messages it receives for 101 to
// 103) and the shell's native menus. The book sees the ids as message codes, so they are fixed.
namespace menu {
inline constexpr int kStopMovie = 101;  // also the skip request the book receives
inline constexpr int kGoToReplay = 102;
inline constexpr int kExit = 103;
inline constexpr int kAbout = 109;
inline constexpr int kDisableModeChanges = 202;
inline constexpr int kDisableWarnings = 203;
inline constexpr int kZoom = 204;
inline constexpr int kMute = 205;
inline constexpr int kVolumeUp = 206;
inline constexpr int kVolumeDown = 207;
}  // namespace menu

}  // namespace port

#include "game/input_keys.h"

#include <SDL_keyboard.h>

namespace port {

// Letters come out as upper-case codes with no character, whatever Shift says: SDLK_c gives 'A' +
// 2, code 67.
std::optional<BookKey> TranslateKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) {
    return BookKey{static_cast<uint16_t>('A' + (key - SDLK_a)), 0};
  }
  if (key >= SDLK_0 && key <= SDLK_9) {
    return BookKey{static_cast<uint16_t>('0' + (key - SDLK_0)), 0};
  }
  switch (key) {
    case SDLK_BACKSPACE:
      return BookKey{8, 0};
    case SDLK_TAB:
      return BookKey{9, 0};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return BookKey{13, 0};
    case SDLK_SPACE:
      // Space is the only key here that also carries a character.
      return BookKey{32, 32};
    case SDLK_PERIOD:
      return BookKey{190, 0};
    case SDLK_DELETE:
      return BookKey{46, 0};
    case SDLK_INSERT:
      return BookKey{45, 0};
    case SDLK_HOME:
      return BookKey{36, 0};
    case SDLK_END:
      return BookKey{35, 0};
    case SDLK_PAGEUP:
      return BookKey{33, 0};
    case SDLK_PAGEDOWN:
      return BookKey{34, 0};
    case SDLK_LEFT:
      return BookKey{37, 0};
    case SDLK_UP:
      return BookKey{38, 0};
    case SDLK_RIGHT:
      return BookKey{39, 0};
    case SDLK_DOWN:
      return BookKey{40, 0};
    default:
      return std::nullopt;
  }
}

// Ctrl+R and Alt+R ignore Shift; the commands below need Ctrl and ignore Alt and Shift, so
// Ctrl+Shift+Q still exits.
std::optional<int> ShortcutCommand(SDL_Keycode key, uint16_t modifiers) {
  bool ctrl = (modifiers & KMOD_CTRL) != 0;
  bool alt = (modifiers & KMOD_ALT) != 0;
  bool shift = (modifiers & KMOD_SHIFT) != 0;
  if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (ctrl || alt) && !shift)
    return menu::kStopMovie;
  if (key == SDLK_r && (ctrl || alt)) return menu::kGoToReplay;
  if (!ctrl) return std::nullopt;
  switch (key) {
    case SDLK_v:
      return menu::kAbout;
    case SDLK_q:
      return menu::kExit;
    case SDLK_m:
      return menu::kMute;
    case SDLK_UP:
      return menu::kVolumeUp;
    case SDLK_DOWN:
      return menu::kVolumeDown;
    default:
      return std::nullopt;
  }
}

uint32_t BookModifierMask(uint16_t modifiers) {
  // Ctrl+Shift+Alt gives 1 | 2 | 8 = 11; other modifier bits are dropped.
  uint32_t mask = 0;
  if (modifiers & KMOD_CTRL) mask |= 1;
  if (modifiers & KMOD_SHIFT) mask |= 2;
  if (modifiers & KMOD_ALT) mask |= 8;
  return mask;
}

}  // namespace port

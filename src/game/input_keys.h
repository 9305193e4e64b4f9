#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <optional>

#include "base/menu_commands.h"

namespace port {

// A key as the book receives it: a Windows virtual-key code and the character it carries.
struct BookKey {
  uint16_t code = 0;
  uint8_t character = 0;
};

// The book's key for an SDL key, or nothing for keys the book never sees.
[[nodiscard]] std::optional<BookKey> TranslateKey(SDL_Keycode key);

// The menu command a control-key combination stands for (it replaces the key event).
[[nodiscard]] std::optional<int> ShortcutCommand(SDL_Keycode key, uint16_t modifiers);

// The book's modifier mask: 1 Ctrl, 2 Shift, 8 Alt (either key of each pair).
uint32_t BookModifierMask(uint16_t modifiers);

}  // namespace port

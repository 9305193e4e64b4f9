/*
 * Checks the keyboard mapping from SDL keycodes. TranslateKey gives a numeric code and a character
 * for a fixed set of keys and nothing for any other key. ShortcutCommand turns key and modifier
 * combinations into menu commands. BookModifierMask folds SDL modifier flags into a small bit
 * mask.
 */
#include "game/input_keys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

namespace port {
namespace {

// Both Enter keys map to 13, and digits and letters keep their ASCII-range codes (0 is 48, a is
// 65). Space is the only listed key whose character is not 0.
TEST(InputKeys, TranslationTable) {
  struct Case {
    SDL_Keycode key;
    uint16_t code;
    uint8_t character;
  } cases[] = {
      {SDLK_BACKSPACE, 8, 0}, {SDLK_TAB, 9, 0},       {SDLK_0, 48, 0},      {SDLK_9, 57, 0},
      {SDLK_RETURN, 13, 0},   {SDLK_KP_ENTER, 13, 0}, {SDLK_SPACE, 32, 32}, {SDLK_PERIOD, 190, 0},
      {SDLK_a, 65, 0},        {SDLK_z, 90, 0},        {SDLK_DELETE, 46, 0}, {SDLK_INSERT, 45, 0},
      {SDLK_HOME, 36, 0},     {SDLK_END, 35, 0},      {SDLK_PAGEUP, 33, 0}, {SDLK_PAGEDOWN, 34, 0},
      {SDLK_LEFT, 37, 0},     {SDLK_UP, 38, 0},       {SDLK_RIGHT, 39, 0},  {SDLK_DOWN, 40, 0},
  };
  for (const Case& c : cases) {
    auto key = TranslateKey(c.key);
    // ASSERT rather than EXPECT, since the next two lines dereference key; the key name in each
    // message identifies the failing case.
    ASSERT_TRUE(key) << SDL_GetKeyName(c.key);
    EXPECT_EQ(key->code, c.code) << SDL_GetKeyName(c.key);
    EXPECT_EQ(key->character, c.character) << SDL_GetKeyName(c.key);
  }
  // Keypad 1 gets no translation even though keypad Enter does, and a lone Shift gets none either.
  for (SDL_Keycode other : {SDLK_ESCAPE, SDLK_F1, SDLK_COMMA, SDLK_KP_1, SDLK_LSHIFT}) {
    EXPECT_FALSE(TranslateKey(other)) << SDL_GetKeyName(other);
  }
}

// Ctrl and Alt on either side act alike for Enter and R. Adding Shift cancels the shortcut, and Q
// gives Exit only with Ctrl.
TEST(InputKeys, Shortcuts) {
  struct Case {
    SDL_Keycode key;
    uint16_t mod;
    std::optional<int> command;
  } cases[] = {
      {SDLK_RETURN, KMOD_LCTRL, menu::kStopMovie},
      {SDLK_KP_ENTER, KMOD_RALT, menu::kStopMovie},
      {SDLK_RETURN, KMOD_LCTRL | KMOD_LSHIFT, std::nullopt},
      {SDLK_RETURN, KMOD_LSHIFT, std::nullopt},
      {SDLK_r, KMOD_LALT, menu::kGoToReplay},
      {SDLK_r, KMOD_RCTRL, menu::kGoToReplay},
      {SDLK_v, KMOD_LCTRL, menu::kAbout},
      {SDLK_q, KMOD_LCTRL, menu::kExit},
      {SDLK_q, KMOD_LALT, std::nullopt},  // Alt+Q goes to the book
      {SDLK_m, KMOD_LCTRL, menu::kMute},
      {SDLK_UP, KMOD_LCTRL, menu::kVolumeUp},
      {SDLK_DOWN, KMOD_RCTRL, menu::kVolumeDown},
      {SDLK_UP, KMOD_NONE, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortcutCommand(c.key, c.mod), c.command) << SDL_GetKeyName(c.key) << " " << c.mod;
  }
}

// Shift alone gives 2, Ctrl with Shift gives 3, so Ctrl is 1, and Alt is 8.
TEST(InputKeys, ModifierMask) {
  EXPECT_EQ(BookModifierMask(KMOD_NONE), 0u);
  EXPECT_EQ(BookModifierMask(KMOD_LSHIFT), 2u);
  EXPECT_EQ(BookModifierMask(KMOD_RCTRL | KMOD_LSHIFT), 3u);
  EXPECT_EQ(BookModifierMask(KMOD_LALT), 8u);
  // Ctrl 1 + Shift 2 + Alt 8 = 11: Num Lock adds nothing, and left and right keys count alike.
  EXPECT_EQ(BookModifierMask(KMOD_LCTRL | KMOD_RSHIFT | KMOD_RALT | KMOD_NUM), 11u);
}

}  // namespace
}  // namespace port

#pragma once

#include <span>
#include <string_view>

#include "script/compile.h"

namespace varrok {

// Names the book tools accept in script text for every built-in and command. The game's own
// script text can name only the first twenty general built-ins; page code reaches the rest by
// number, and these names let authors write that page code as text. Each name maps to its token
// (0x4D general built-in, 0x4E item command, 0x4F notification command) and number.
std::span<const bk::CommandName> BookCommandNames();

// The name of a command token and number in script text, the game's own names first, then the
// tools' names; empty when neither has one.
std::string_view BookCommandName(uint8_t token, uint8_t number);

}  // namespace varrok

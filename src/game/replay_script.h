#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// One line of a replay script: "STEP COMMAND ARGS...".
struct ReplayCommand {
  enum class Kind { Move, Down, Up, Click, Key, Text, Shot, Quit, Dump };

  uint32_t step = 0;  // UpdateSteps run since the book state began when it applies
  Kind kind = Kind::Move;
  int32_t x = 0;
  int32_t y = 0;
  uint8_t button = 1;  // SDL button number: 1 left, 3 right
  SDL_Keycode key = SDLK_UNKNOWN;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  std::string text;  // text to type, or the file of a shot or dump (rest of line)
  int line = 0;      // for messages
};

// Parses a whole script; blank lines and lines starting with "#" are skipped. Commands come
// back ordered by step, keeping the file's order within a step. On a malformed line: nothing,
// with "line N: reason" in `error`.
[[nodiscard]] std::optional<std::vector<ReplayCommand>> ParseReplayScript(std::string_view text,
                                                                          std::string* error);

}  // namespace port

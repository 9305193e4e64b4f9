/*
 * Turns replay script text into ReplayCommands. Each non-blank, non-comment line is split into
 * words: a step number, a command word, then arguments that ParseLine reads according to the
 * command. Key names may span several words, with trailing ctrl, shift and alt taken as modifiers;
 * text, shot and dump take the raw rest of the line. The first malformed line ends the parse with
 * its line number, and the commands are then stably sorted by step.
 */
#include "game/replay_script.h"

#include <SDL_keyboard.h>

#include <algorithm>
#include <charconv>
#include <sstream>

#include "base/print.h"
#include "base/text.h"

namespace port {
namespace {

// Splits by stream extraction, so runs of blanks or tabs count as one separator.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

template <typename T>
bool ParseNumber(const std::string& text, T* out) {
  // The whole word must be the number: "12x" fails because parsing stops at the x, and "-1" fails
  // for the unsigned step.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

// The button word at `at` is optional; without it the default button 1 stays. "left" gives 1,
// "right" gives 3, and any further word fails.
bool ParseButton(const std::vector<std::string>& words, size_t at, uint8_t* button) {
  if (words.size() <= at) return true;
  if (words.size() > at + 1) return false;
  if (words[at] == "left") {
    *button = 1;
  } else if (words[at] == "right") {
    *button = 3;
  } else {
    return false;
  }
  return true;
}

// Reads one line into `command`; returns the reason it is malformed, or empty.
std::string ParseLine(std::string_view line, ReplayCommand& command) {
  std::vector<std::string> words = Words(line);
  if (words.size() < 2) return "expected STEP COMMAND";
  if (!ParseNumber(words[0], &command.step)) return "bad step '" + words[0] + "'";
  const std::string& name = words[1];

  // Shared by the mouse commands: needs words 2 and 3 as X and Y, and stores them.
  auto point = [&]() -> std::string {
    if (words.size() < 4 || !ParseNumber(words[2], &command.x) ||
        !ParseNumber(words[3], &command.y)) {
      return name + " needs X Y";
    }
    return {};
  };

  if (name == "move") {
    command.kind = ReplayCommand::Kind::Move;
    // A move takes nothing after X Y, unlike the button commands, which allow a fifth word.
    if (words.size() != 4) return "move needs X Y";
    return point();
  }
  if (name == "down" || name == "up" || name == "click") {
    command.kind = name == "down" ? ReplayCommand::Kind::Down
                   : name == "up" ? ReplayCommand::Kind::Up
                                  : ReplayCommand::Kind::Click;
    if (std::string e = point(); !e.empty()) return e;
    if (!ParseButton(words, 4, &command.button)) return name + ": button is left or right";
    return {};
  }
  if (name == "key") {
    command.kind = ReplayCommand::Kind::Key;
    // Modifiers come last; the key name itself may hold blanks ("Keypad Enter").
    size_t end = words.size();
    // `end > 2` stops the stripping at the command word. "5 key a shift ctrl" takes ctrl, then
    // shift, and leaves "a"; "5 key shift" takes shift as a modifier and leaves no name, so it
    // fails.
    while (end > 2) {
      const std::string& w = words[end - 1];
      if (w == "ctrl") {
        command.ctrl = true;
      } else if (w == "shift") {
        command.shift = true;
      } else if (w == "alt") {
        command.alt = true;
      } else {
        break;
      }
      --end;
    }
    std::string keyName;
    // Joined with single blanks, so "Keypad   Enter" reaches SDL as "Keypad Enter".
    for (size_t i = 2; i < end; ++i)
      keyName += (i > 2 ? " " : "") + words[i];
    if (keyName.empty()) return "key needs NAME";
    command.key = SDL_GetKeyFromName(keyName.c_str());
    if (command.key == SDLK_UNKNOWN) return "unknown key '" + keyName + "'";
    return {};
  }
  // Everything after the command word as written, blanks included (file names may hold them).
  auto rest = [&]() {
    // The step word is all digits, so the first match of the command word is the command itself.
    // Only one separator is dropped: "3 text  hi" types " hi".
    std::string_view tail = line.substr(line.find(name) + name.size());
    if (!tail.empty() && (tail.front() == ' ' || tail.front() == '\t')) tail.remove_prefix(1);
    while (!tail.empty() && (tail.back() == '\r' || tail.back() == '\n'))
      tail.remove_suffix(1);
    return std::string(tail);
  };
  if (name == "text") {
    command.kind = ReplayCommand::Kind::Text;
    command.text = rest();
    if (command.text.empty()) return "text needs STRING";
    return {};
  }
  if (name == "shot" || name == "dump") {
    command.kind = name == "shot" ? ReplayCommand::Kind::Shot : ReplayCommand::Kind::Dump;
    // File names are trimmed at both ends, unlike typed text.
    command.text = std::string(TrimSpace(rest()));
    if (command.text.empty()) return name + " needs FILE";
    return {};
  }
  if (name == "quit") {
    command.kind = ReplayCommand::Kind::Quit;
    if (words.size() != 2) return "quit takes no arguments";
    return {};
  }
  return "unknown command '" + name + "'";
}

}  // namespace

// Splits on '\n' only. Blank and comment lines still count toward lineNumber, so messages and each
// command's `line` match the file.
std::optional<std::vector<ReplayCommand>> ParseReplayScript(std::string_view text,
                                                            std::string* error) {
  std::vector<ReplayCommand> commands;
  int lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // After the last line `start` passes the end, so a final newline adds no empty line.
    start = end + 1;
    ++lineNumber;
    std::string_view trimmed = TrimSpace(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    ReplayCommand command;
    command.line = lineNumber;
    std::string reason = ParseLine(trimmed, command);
    if (!reason.empty()) {
      if (error) *error = Format("line %d: %s", lineNumber, reason.c_str());
      return std::nullopt;
    }
    commands.push_back(std::move(command));
  }
  // The stable sort keeps file order within a step; Replayer relies on the order by step.
  std::stable_sort(commands.begin(), commands.end(),
                   [](const ReplayCommand& a, const ReplayCommand& b) { return a.step < b.step; });
  return commands;
}

}  // namespace port

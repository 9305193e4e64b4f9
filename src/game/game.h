#pragma once

#include "formats/book_data.h"
#include "shell/launch_options.h"

namespace port {

// The controller between the platform and the book engine. Owns everything the running game
// needs; constructing it creates nothing external.
class Game {
 public:
  explicit Game(LaunchOptions options);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // True when the game can run. Writes the start-up failure messages itself.
  bool StartEngine();

  // Runs until the book or the user quits; the process exit code.
  int Run();

 private:
  LaunchOptions options_;
  varrok::BookData book_;
};

}  // namespace port

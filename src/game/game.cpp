#include "game/game.h"

#include <cstdio>
#include <utility>

#include "base/print.h"

namespace port {

Game::Game(LaunchOptions options) : options_(std::move(options)) {
}

Game::~Game() = default;

bool Game::StartEngine() {
  std::string error;
  if (!book_.Load(options_.dataDir, options_.moviesDir, &error)) {
    PrintTo(stderr, "[ENGINE FATAL ERROR] assets: %s\n", error.c_str());
    PrintTo(stderr,
            "Please double-check that your 'PROGRAM' directory contains the OUTLINE file!\n");
    return false;
  }
  return true;
}

int Game::Run() {
  return 0;
}

}  // namespace port

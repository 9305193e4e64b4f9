#include "game/game.h"

#include <cstdio>
#include <utility>

#include "base/file_io.h"
#include "base/print.h"

namespace port {

Game::Game(LaunchOptions options) : options_(std::move(options)) {
}

Game::~Game() = default;

bool Game::StartEngine() {
  std::string program = FindPathNoCase(options_.dataDir, "PROGRAM");
  std::string outline = program.empty() ? std::string() : FindPathNoCase(program, "OUTLINE");
  if (outline.empty()) {
    PrintTo(stderr, "[ENGINE FATAL ERROR] assets: %s\n",
            ("no PROGRAM/OUTLINE under " + options_.dataDir).c_str());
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

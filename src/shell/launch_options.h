#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace port {

// The folders and display choices settled at start-up and copied into the Game.
struct LaunchOptions {
  std::string dataDir = ".";
  std::string moviesDir;
  int32_t windowScale = 2;  // initial window size as a multiple of the 640 x 480 canvas
  int32_t displayMode = 0;  // 0 none requested, 1 full screen, 2 borderless, 3 windowed
  std::string soundsDir;
  std::string prepareOutDir;
  bool prepareOnly = false;
  std::string userDir;
  std::string renderer;
  bool portable = false;
  bool elevated = false;
  // --data was given: the data folder is never searched for.
  bool dataGiven = false;

  // Headless replay (tests and bug reports): no window, no audio, no instance lock.
  std::string replayScript;
  uint32_t seed = 1;
  bool engineLog = false;
  // --replay-window: the replay draws into a window on the display with the renderer chosen as
  // for play (for measuring what a window and its graphics driver cost), still without audio.
  bool replayWindow = false;

  // --help / --version: print and exit before anything is created or opened.
  bool showHelp = false;
  bool showVersion = false;
};

// Reads the arguments that follow the program name. Options match whole and case-sensitively;
// an option missing its value writes "%s needs a value\n" to `err` and is ignored; unknown
// arguments are ignored; later options override earlier ones.
void ParseCommandLine(std::span<const std::string> args, LaunchOptions& options, FILE* err);

// The --help text: a usage line and every option with what it does.
std::string_view UsageText();

}  // namespace port

/*
 * Fills a LaunchOptions from the arguments after the program name, one argument at a time, and
 * supplies the help text. Each argument is tried first against the options that take the next
 * argument as a string field, then against the renderer shortcuts. Only if neither matches is it
 * tried against the flags and the two options with their own value rules, --prepare and --seed.
 * Problems are written to `err` and parsing goes on, and an argument that matches nothing is
 * skipped without a word.
 */
#include "shell/launch_options.h"

#include <charconv>
#include <string_view>

#include "base/print.h"

namespace port {
namespace {

// One option that stores the following argument into the LaunchOptions member that `field` points
// at, written through options.*field.
struct ValueOption {
  std::string_view name;
  std::string LaunchOptions::*field;
};

constexpr ValueOption kValueOptions[] = {
    {"--data", &LaunchOptions::dataDir},      {"--movies", &LaunchOptions::moviesDir},
    {"--sounds", &LaunchOptions::soundsDir},  {"--userdir", &LaunchOptions::userDir},
    {"--renderer", &LaunchOptions::renderer}, {"--replay", &LaunchOptions::replayScript},
};

struct RendererShortcut {
  std::string_view name;
  std::string_view renderer;
};

// Each shortcut only sets `renderer`, so whichever of these and --renderer comes last wins:
// "--renderer opengl --dx9" ends with d3d9.
constexpr RendererShortcut kRendererShortcuts[] = {
    {"--d3d11", "d3d11"},   {"--dx11", "d3d11"}, {"--d3d9", "d3d9"},         {"--dx9", "d3d9"},
    {"--opengl", "opengl"}, {"--ogl", "opengl"}, {"--software", "software"},
};

constexpr std::string_view kUsage =
    "Usage: TOTTLES [OPTION]...\n"
    "Plays the Tottles Duvevuzuz book from a copy of the game disc.\n"
    "\n"
    "Folders:\n"
    "  --data FOLDER       the disc or its copy (holds PROGRAM and the VRK archives);\n"
    "                      without it: the program's folder, the current folder, the one\n"
    "                      remembered in settings.ini, mounted discs, then a folder chooser\n"
    "  --movies FOLDER     prepared movies (default: the cache folder)\n"
    "  --sounds FOLDER     prepared sounds (default: the cache folder)\n"
    "  --userdir FOLDER    settings, saves, log and crash report\n"
    "  --portable          keep the user files in the data folder\n"
    "  --prepare [FOLDER]  convert the disc's movies and sounds, then exit\n"
    "\n"
    "Display:\n"
    "  --fullscreen        full screen\n"
    "  --borderless        a borderless window covering the screen\n"
    "  --windowed, --window  a window\n"
    "  --renderer NAME     drawing: opengl, software, d3d9 or d3d11\n"
    "  --opengl, --ogl     same as --renderer opengl\n"
    "  --software          same as --renderer software\n"
    "  --d3d11, --dx11     same as --renderer d3d11\n"
    "  --d3d9, --dx9       same as --renderer d3d9\n"
    "  settings.ini [Display] scaling=fit (default) fills the window keeping the shape;\n"
    "  scaling=integer shows whole multiples of the canvas only, centred. F12 saves a\n"
    "  screenshot into \"screenshots\" in the user folder.\n"
    "\n"
    "Gamepad and touch:\n"
    "  the left stick or the d-pad moves the pointer (a d-pad tap moves one pixel);\n"
    "  A is the left button, X the right button, B is Escape. On a touch screen a tap\n"
    "  is a click where the finger is, and a drag is a drag.\n"
    "\n"
    "Tests and bug reports:\n"
    "  --replay SCRIPT     play a script of input without a window, then exit\n"
    "  --seed N            seed of the book's random numbers in a replay (default 1)\n"
    "  --engine-log        print the book engine's log lines\n"
    "  --replay-window     show the replay in a window with the usual renderer\n"
    "\n"
    "  --elevated          set by the program itself when it starts again with more rights\n"
    "  -h, --help          show this text and exit\n"
    "  --version           show the version and exit\n";

}  // namespace

std::string_view UsageText() {
  return kUsage;
}

void ParseCommandLine(std::span<const std::string> args, LaunchOptions& options, FILE* err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool hasNext = i + 1 < args.size();

    // Both tables are checked, and a match in either skips the flag chain below.
    bool handled = false;
    for (const ValueOption& option : kValueOptions) {
      if (arg != option.name) continue;
      handled = true;
      // A value option given as the last argument reports the error and leaves its field as it
      // was.
      if (!hasNext) {
        PrintTo(err, "%s needs a value\n", arg.c_str());
      } else {
        // The ++i consumes the value so the loop does not read it as an option. Any text is taken,
        // so "--data --fullscreen" sets dataDir to "--fullscreen".
        options.*option.field = args[++i];
        // dataGiven is set only when a value was actually stored.
        if (option.field == &LaunchOptions::dataDir) options.dataGiven = true;
      }
    }
    for (const RendererShortcut& shortcut : kRendererShortcuts) {
      if (arg == shortcut.name) {
        options.renderer = shortcut.renderer;
        handled = true;
      }
    }
    if (handled) continue;

    if (arg == "--fullscreen") {
      options.displayMode = 1;
    } else if (arg == "--borderless") {
      options.displayMode = 2;
    } else if (arg == "--windowed" || arg == "--window") {
      options.displayMode = 3;
    } else if (arg == "--portable") {
      options.portable = true;
    } else if (arg == "--elevated") {
      options.elevated = true;
    } else if (arg == "--help" || arg == "-h") {
      options.showHelp = true;
    } else if (arg == "--version") {
      options.showVersion = true;
    } else if (arg == "--engine-log") {
      options.engineLog = true;
    } else if (arg == "--replay-window") {
      options.replayWindow = true;
    } else if (arg == "--prepare") {
      options.prepareOnly = true;
      // The folder after --prepare is optional: the next argument is taken only if it is empty or
      // does not start with '-'. So "--prepare out" stores "out", while "--prepare --data x"
      // leaves prepareOutDir as it was and parses --data next.
      if (hasNext && (args[i + 1].empty() || args[i + 1][0] != '-')) {
        options.prepareOutDir = args[++i];
      }
    } else if (arg == "--seed") {
      if (!hasNext) {
        PrintTo(err, "%s needs a value\n", arg.c_str());
        continue;
      }
      const std::string& text = args[++i];
      uint32_t seed = 0;
      // from_chars accepts only decimal digits that fit in uint32_t, so a sign, a space, an empty
      // value or 4294967296 fails; the end check also rejects trailing text such as "12x".
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
      if (ec == std::errc() && end == text.data() + text.size()) {
        options.seed = seed;
      } else {
        // On failure the seed keeps its earlier value: 1, unless an earlier --seed set it.
        PrintTo(err, "--seed: not a number: %s\n", text.c_str());
      }
    }
  }
}

}  // namespace port

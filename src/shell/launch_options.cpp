#include "shell/launch_options.h"

#include <charconv>
#include <string_view>

#include "base/print.h"

namespace port {
namespace {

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

constexpr RendererShortcut kRendererShortcuts[] = {
    {"--d3d11", "d3d11"},   {"--dx11", "d3d11"}, {"--d3d9", "d3d9"},         {"--dx9", "d3d9"},
    {"--opengl", "opengl"}, {"--ogl", "opengl"}, {"--software", "software"},
};

}  // namespace

void ParseCommandLine(std::span<const std::string> args, LaunchOptions& options, FILE* err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool hasNext = i + 1 < args.size();

    bool handled = false;
    for (const ValueOption& option : kValueOptions) {
      if (arg != option.name) continue;
      handled = true;
      if (!hasNext) {
        PrintTo(err, "%s needs a value\n", arg.c_str());
      } else {
        options.*option.field = args[++i];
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
    } else if (arg == "--engine-log") {
      options.engineLog = true;
    } else if (arg == "--prepare") {
      options.prepareOnly = true;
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
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
      if (ec == std::errc() && end == text.data() + text.size()) {
        options.seed = seed;
      } else {
        PrintTo(err, "--seed: not a number: %s\n", text.c_str());
      }
    }
  }
}

}  // namespace port

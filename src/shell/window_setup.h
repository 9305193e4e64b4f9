#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/settings.h"

namespace port {

inline constexpr int32_t kCanvasWidth = 640;
inline constexpr int32_t kCanvasHeight = 480;

struct DisplayChoice {
  bool startFullScreen = true;
  bool borderless = false;
};

// The display mode: the command line's choice (1 full screen, 2 borderless, 3 windowed) when one
// was given, else "Display"/"mode" of the settings; full screen unless the file says otherwise.
DisplayChoice ChooseDisplayMode(int32_t displayMode, const IniMap& settings);

// The SDL render driver for a renderer name from the command line (or, when that is empty,
// "Display"/"renderer" of the settings). Unknown names mean Direct3D 11, which SDL skips on
// systems that lack it.
std::string ChooseRenderDriver(std::string_view option, const IniMap& settings);

struct UsableBounds {
  int32_t width = 0;
  int32_t height = 0;
};

struct WindowSize {
  int32_t width = 0;
  int32_t height = 0;
  int32_t scale = 1;
};

// The initial window: `scale` canvases, one smaller while the window with its frame would not
// fit the usable display area; one canvas whether it fits or not.
WindowSize FitWindowSize(int32_t scale, std::optional<UsableBounds> usable);

}  // namespace port

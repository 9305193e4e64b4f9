#include "shell/window_setup.h"

#include "base/text.h"

namespace port {
namespace {

// Room the window frame and title bar take around the client area.
constexpr int32_t kFrameWidth = 39;
constexpr int32_t kFrameHeight = 79;

}  // namespace

DisplayChoice ChooseDisplayMode(int32_t displayMode, const IniMap& settings) {
  DisplayChoice choice;
  if (displayMode != 0) {
    choice.borderless = displayMode == 2;
    choice.startFullScreen = displayMode != 3;
    return choice;
  }
  std::string mode = AsciiLower(IniValue(settings, "Display", "mode"));
  if (mode == "borderless") {
    choice = {true, true};
  } else if (mode == "windowed" || mode == "window") {
    choice = {false, false};
  }
  return choice;
}

std::string ChooseRenderDriver(std::string_view option, const IniMap& settings) {
  std::string name =
      AsciiLower(option.empty() ? IniValue(settings, "Display", "renderer") : std::string(option));
  if (name == "d3d9" || name == "dx9" || name == "direct3d9" || name == "direct3d") {
    return "direct3d";
  }
  if (name == "opengl" || name == "ogl" || name == "gl") return "opengl";
  if (name == "software" || name == "sw") return "software";
  return "direct3d11";
}

WindowSize FitWindowSize(int32_t scale, std::optional<UsableBounds> usable) {
  WindowSize size{scale * kCanvasWidth, scale * kCanvasHeight, scale};
  if (!usable || scale <= 1) return size;
  while (size.scale > 1 && (size.width + kFrameWidth >= usable->width ||
                            size.height + kFrameHeight >= usable->height)) {
    size.width -= kCanvasWidth;
    size.height -= kCanvasHeight;
    --size.scale;
  }
  return size;
}

}  // namespace port

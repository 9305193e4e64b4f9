/*
 * Turns the settings file and the command-line choices into window decisions: the display mode,
 * the render driver, the window size and the window's remembered place. ReadWindowPlace and
 * WindowPlaceValues convert a place to and from the "Window" section. PlaceOnDisplays then checks
 * a remembered place against the displays present now.
 */
#include "shell/window_setup.h"

#include <algorithm>

#include "base/text.h"

namespace port {
namespace {

// Room the window frame and title bar take around the client area.
constexpr int32_t kFrameWidth = 39;
constexpr int32_t kFrameHeight = 79;
// How much of a window's top edge must lie on its display for the player to reach and drag it.
constexpr int32_t kGrip = 64;

}  // namespace

// A nonzero displayMode overrides the settings: 2 is borderless full screen, 3 is windowed, and
// any other nonzero value is full screen with a border. A zero displayMode reads Display/mode
// case-insensitively, and unknown text keeps DisplayChoice's defaults.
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
  // A non-empty option wins over the settings. Each name is lowered before being matched against
  // the aliases below.
  std::string name =
      AsciiLower(option.empty() ? IniValue(settings, "Display", "renderer") : std::string(option));
  if (name == "d3d9" || name == "dx9" || name == "direct3d9" || name == "direct3d") {
    return "direct3d";
  }
  if (name == "opengl" || name == "ogl" || name == "gl") return "opengl";
  if (name == "software" || name == "sw") return "software";
  // Anything unrecognised, an empty name included, selects "direct3d11".
  return "direct3d11";
}

WindowSize FitWindowSize(int32_t scale, std::optional<UsableBounds> usable) {
  WindowSize size{scale * kCanvasWidth, scale * kCanvasHeight, scale};
  // A scale of 1 or less is returned unchanged, as is any size when the usable area is unknown.
  if (!usable || scale <= 1) return size;
  // The size steps down one canvas size at a time while the client area plus the frame (39 by 79)
  // reaches or passes the usable area. Scale 1 is kept even when it does not fit.
  while (size.scale > 1 && (size.width + kFrameWidth >= usable->width ||
                            size.height + kFrameHeight >= usable->height)) {
    size.width -= kCanvasWidth;
    size.height -= kCanvasHeight;
    --size.scale;
  }
  return size;
}

std::optional<WindowPlace> ReadWindowPlace(const IniMap& settings) {
  WindowPlace place;
  const std::pair<const char*, int32_t*> fields[] = {{"x", &place.x},
                                                     {"y", &place.y},
                                                     {"width", &place.width},
                                                     {"height", &place.height},
                                                     {"display", &place.display}};
  for (const auto& [key, field] : fields) {
    // All five keys must parse as numbers, or no place is returned.
    auto value = ParseLeadingInt32(IniValue(settings, "Window", key));
    if (!value) return std::nullopt;
    *field = *value;
  }
  // x and y may be any value, including negative ones for displays to the left or above; only the
  // size and the display index are checked.
  if (place.width <= 0 || place.height <= 0 || place.display < 0) return std::nullopt;
  return place;
}

// These are the keys and number texts that ReadWindowPlace reads back.
std::vector<std::pair<std::string, std::string>> WindowPlaceValues(const WindowPlace& place) {
  return {{"x", std::to_string(place.x)},
          {"y", std::to_string(place.y)},
          {"width", std::to_string(place.width)},
          {"height", std::to_string(place.height)},
          {"display", std::to_string(place.display)}};
}

std::optional<WindowPlace> PlaceOnDisplays(const WindowPlace& kept,
                                           std::span<const DisplayArea> displays) {
  if (displays.empty()) return std::nullopt;
  bool displayThere = kept.display >= 0 && static_cast<size_t>(kept.display) < displays.size();
  WindowPlace place = kept;
  // A display that is gone falls back to display 0, and the window is always centred there below.
  if (!displayThere) place.display = 0;
  const DisplayArea& area = displays[static_cast<size_t>(place.display)];
  // The size is cut down to the display, never below 1 pixel.
  place.width = std::clamp(place.width, 1, std::max(area.width, 1));
  place.height = std::clamp(place.height, 1, std::max(area.height, 1));
  // 64-bit sums: the settings file may hold any 32-bit numbers.
  const int64_t left = place.x;
  const int64_t top = place.y;
  const int64_t grip = std::min(kGrip, place.width);
  // The top edge must lie within the display with 64 rows below it, and at least the grip's width
  // must overlap it sideways. For example, on a display at 0,0 sized 1920x1080, a window 800 wide
  // at x=-700 keeps 36 pixels (at least 0) and stays put.
  bool grabbable = top >= area.y && top + kGrip <= int64_t{area.y} + area.height &&
                   left + place.width - grip >= area.x &&
                   left + grip <= int64_t{area.x} + area.width;
  if (!displayThere || !grabbable) {
    // At x=-760 only -24 would remain, so that 800x600 window is centred at (1920-800)/2 = 560 and
    // (1080-600)/2 = 240.
    place.x = area.x + (area.width - place.width) / 2;
    place.y = area.y + (area.height - place.height) / 2;
  }
  return place;
}

}  // namespace port

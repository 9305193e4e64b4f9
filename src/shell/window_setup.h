#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Where a window sits, in the desktop's coordinates (window units): its client area and the
// number of the display it is on.
struct WindowPlace {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t display = 0;
  bool operator==(const WindowPlace&) const = default;
};

// A display's usable area in the desktop's coordinates.
struct DisplayArea {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The place kept in the settings' "Window" section (x, y, width, height, display); nothing
// when a key is missing or not a number, or the size is not positive.
[[nodiscard]] std::optional<WindowPlace> ReadWindowPlace(const IniMap& settings);

// The keys and values StoreSettings writes for a place.
std::vector<std::pair<std::string, std::string>> WindowPlaceValues(const WindowPlace& place);

// Where a kept window opens among the displays there are now (display 0 first). It stays where
// it was when its display is still there and enough of its top edge lies on it to grab;
// otherwise it moves onto its display, or onto display 0 when that display is gone, centred.
// Either way it is made no larger than that display's area. Nothing without displays.
[[nodiscard]] std::optional<WindowPlace> PlaceOnDisplays(const WindowPlace& kept,
                                                         std::span<const DisplayArea> displays);

}  // namespace port

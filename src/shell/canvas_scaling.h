#pragma once

#include <cstdint>
#include <string>

#include "shell/settings.h"

namespace port {

// How the canvas fills a window larger than itself.
enum class CanvasScaling {
  Fit,      // as large as fits, keeping its shape, bars around
  Integer,  // whole multiples of the canvas only, centred, black around
};

// "Display"/"scaling" of the settings: "integer" (any case) picks whole multiples; anything
// else, a missing key included, keeps the fitted picture.
CanvasScaling ChooseScaling(const IniMap& settings);

struct PixelRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Where SDL's renderer places a `canvasWidth`×`canvasHeight` logical canvas in a drawable of
// `outputWidth`×`outputHeight` real pixels (which is larger than the window on a high-density
// screen). Integer scaling never goes below one, so the rectangle may then overhang the
// drawable on every side; an empty canvas or drawable gives an empty rectangle.
PixelRect PlaceCanvas(int32_t outputWidth, int32_t outputHeight, int32_t canvasWidth,
                      int32_t canvasHeight, CanvasScaling scaling);

}  // namespace port

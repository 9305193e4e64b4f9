/*
 * Reads the canvas scaling mode from the settings and works out, in real pixels, where the scaled
 * canvas sits inside the drawable.
 */
#include "shell/canvas_scaling.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace port {

CanvasScaling ChooseScaling(const IniMap& settings) {
  return AsciiLower(IniValue(settings, "Display", "scaling")) == "integer" ? CanvasScaling::Integer
                                                                           : CanvasScaling::Fit;
}

PixelRect PlaceCanvas(int32_t outputWidth, int32_t outputHeight, int32_t canvasWidth,
                      int32_t canvasHeight, CanvasScaling scaling) {
  if (outputWidth <= 0 || outputHeight <= 0 || canvasWidth <= 0 || canvasHeight <= 0) return {};
  // The same order of operations as SDL's logical-size placement, so that a shot read back
  // through this rectangle lands on the pixels SDL drew, rounding included.
  const double wantAspect = static_cast<double>(canvasWidth) / canvasHeight;
  const double realAspect = static_cast<double>(outputWidth) / outputHeight;
  const bool wider = wantAspect > realAspect;
  PixelRect rect;
  if (scaling == CanvasScaling::Integer) {
    // The limiting side sets the scale. 640×480 in 1920×1080 is narrower than the output, so scale
    // = 1080 / 480 = 2, giving 1280×960 at (320, 60). In 320×240 the scale would be 0 and is
    // raised to 1, which places 640×480 at (-160, -120).
    int32_t scale = wider ? outputWidth / canvasWidth : outputHeight / canvasHeight;
    scale = std::max(scale, 1);
    rect.width = canvasWidth * scale;
    rect.height = canvasHeight * scale;
    rect.x = (outputWidth - rect.width) / 2;
    rect.y = (outputHeight - rect.height) / 2;
    return rect;
  }
  // Aspects within 0.0001 of each other fill the whole drawable. Otherwise the full side takes the
  // whole output and the other side is floored: 640×480 in 1920×1080 scales by 2.25 in float,
  // giving 1440×1080 at x = 240.
  if (std::fabs(wantAspect - realAspect) < 0.0001) return {0, 0, outputWidth, outputHeight};
  if (wider) {
    const float scale = static_cast<float>(outputWidth) / static_cast<float>(canvasWidth);
    rect.width = outputWidth;
    rect.height = static_cast<int32_t>(std::floor(static_cast<float>(canvasHeight) * scale));
    rect.y = (outputHeight - rect.height) / 2;
  } else {
    const float scale = static_cast<float>(outputHeight) / static_cast<float>(canvasHeight);
    rect.height = outputHeight;
    rect.width = static_cast<int32_t>(std::floor(static_cast<float>(canvasWidth) * scale));
    rect.x = (outputWidth - rect.width) / 2;
  }
  return rect;
}

}  // namespace port

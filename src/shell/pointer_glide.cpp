/*
 * Turns stick tilt and d-pad state into whole-pixel pointer steps. SetStick and SetPad record the
 * input, and Advance converts elapsed time into movement, carrying the leftover fraction.
 */
#include "shell/pointer_glide.h"

#include <algorithm>
#include <cmath>

namespace port {

void PointerGlide::SetStick(float x, float y) {
  stickX_ = std::clamp(x, -1.0f, 1.0f);
  stickY_ = std::clamp(y, -1.0f, 1.0f);
}

void PointerGlide::SetPad(int32_t x, int32_t y) {
  x = std::clamp(x, -1, 1);
  y = std::clamp(y, -1, 1);
  // Only a newly pressed direction adds a pixel: x going from 0 to 1 nudges +1, holding 1 adds
  // nothing, and 1 to -1 nudges -1.
  if (x != 0 && x != padX_) nudge_.dx += x;
  if (y != 0 && y != padY_) nudge_.dy += y;
  if (x == 0 && y == 0) padSeconds_ = 0;
  padX_ = x;
  padY_ = y;
}

bool PointerGlide::Active() const {
  return std::hypot(stickX_, stickY_) > kDeadZone || padX_ != 0 || padY_ != 0 || nudge_.dx != 0 ||
         nudge_.dy != 0;
}

PixelStep PointerGlide::Advance(double seconds) {
  PixelStep step = nudge_;
  nudge_ = {};
  seconds = std::max(seconds, 0.0);

  double vx = 0;
  double vy = 0;
  const double tilt = std::hypot(stickX_, stickY_);
  if (tilt > kDeadZone) {
    // Speed grows with the square of the tilt past the dead zone. A tilt of 0.6 gives a reach of
    // 0.5, so 0.25 of 720, which is 180 pixels per second once ramped.
    const double reach = std::min(1.0, (tilt - kDeadZone) / (1.0 - kDeadZone));
    vx = stickX_ / tilt * reach * reach;
    vy = stickY_ / tilt * reach * reach;
  }
  if (padX_ != 0 || padY_ != 0) {
    padSeconds_ += seconds;
    if (padSeconds_ >= kPadDelaySeconds) {
      vx = std::clamp(vx + padX_, -1.0, 1.0);
      vy = std::clamp(vy + padY_, -1.0, 1.0);
    }
  }
  if (vx == 0 && vy == 0) {
    heldSeconds_ = 0;
    restX_ = 0;
    restY_ = 0;
    return step;
  }
  heldSeconds_ += seconds;
  // Starts at 0.3 and reaches 1 after 0.4 seconds of deflection.
  const double ramp =
      kStartShare + (1.0 - kStartShare) * std::min(1.0, heldSeconds_ / kRampSeconds);
  restX_ += vx * kFullSpeed * ramp * seconds;
  restY_ += vy * kFullSpeed * ramp * seconds;
  const double wholeX = std::trunc(restX_);
  const double wholeY = std::trunc(restY_);
  restX_ -= wholeX;
  restY_ -= wholeY;
  step.dx += static_cast<int32_t>(wholeX);
  step.dy += static_cast<int32_t>(wholeY);
  return step;
}

}  // namespace port

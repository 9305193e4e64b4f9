#pragma once

#include <cstdint>

namespace port {

// Whole pixels to move the pointer by.
struct PixelStep {
  int32_t dx = 0;
  int32_t dy = 0;
};

// Moves a pointer from a gamepad's stick and d-pad. Full tilt glides at kFullSpeed after a short
// ramp, so crossing the 640-pixel canvas takes about a second; small tilts go slowly (the speed
// grows with the square of the tilt) and fractions of a pixel are kept, so single pixels are
// reachable; a d-pad tap moves exactly one pixel and holding it glides like full tilt.
class PointerGlide {
 public:
  static constexpr float kDeadZone = 0.2f;          // tilt the stick rests within
  static constexpr double kFullSpeed = 720.0;       // pixels per second at full tilt, once ramped
  static constexpr double kStartShare = 0.3;        // share of the full speed when a glide starts
  static constexpr double kRampSeconds = 0.4;       // time to reach the full speed
  static constexpr double kPadDelaySeconds = 0.25;  // a d-pad held this long starts gliding

  // Stick tilt per axis, -1 (left, up) to 1 (right, down).
  void SetStick(float x, float y);
  // D-pad directions held per axis: -1, 0 or 1. A direction newly pressed moves one pixel.
  void SetPad(int32_t x, int32_t y);
  // Lets `seconds` pass; the whole pixels to move now.
  PixelStep Advance(double seconds);
  // True while a stick or d-pad is deflected or a tap's pixel is still to be moved.
  [[nodiscard]] bool Active() const;

 private:
  float stickX_ = 0;
  float stickY_ = 0;
  int32_t padX_ = 0;
  int32_t padY_ = 0;
  PixelStep nudge_;
  double heldSeconds_ = 0;  // how long something has been deflected
  double padSeconds_ = 0;   // how long the d-pad has been held
  double restX_ = 0;        // fractions of a pixel carried to the next step
  double restY_ = 0;
};

}  // namespace port

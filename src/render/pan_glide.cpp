/*
 * Turns jumps of the book's scroll position into a short linear glide: each small jump while a
 * mover is active moves the target and restarts the glide from the previous target, and Update
 * returns how far the shown position still trails it, rounded, until the glide's time runs out.
 */
#include "render/pan_glide.h"

#include <cmath>
#include <cstdlib>

namespace port {
namespace {

constexpr double kDefaultGlideSeconds = 0.033;
constexpr double kMinGlideSeconds = 0.01;
constexpr double kMaxGlideSeconds = 0.15;

int32_t RoundHalfAway(double v) {
  return static_cast<int32_t>(std::lround(v));
}

}  // namespace

int32_t PanGlide::Update(const Input& in) {
  const double s = in.scroll;
  if (lastBookScroll == kNoScroll || !in.playSection) {
    lastBookScroll = in.scroll;
    panStart = shownScroll = panTarget = s;
    return 0;
  }
  if (in.scroll != lastBookScroll) {
    int64_t d = static_cast<int64_t>(in.scroll) - lastBookScroll;
    if (in.wraps && in.worldWidth > 0) {
      // The shortest signed distance around the world.
      int64_t w = in.worldWidth;
      // Example: width 100 and d 90 give (90 + 150) % 100 - 50 = -10.
      d = ((d % w + w + w / 2) % w) - w / 2;
    }
    lastBookScroll = in.scroll;
    if (std::llabs(d) <= kMaxGlide && in.moverActive) {
      double since = in.nowSeconds - lastPanTime;
      // Jumps arriving 0.01 to 0.15 s apart glide over that gap, so steady scrolling stays
      // continuous.
      double duration = (lastPanTime >= 0 && since > kMinGlideSeconds && since < kMaxGlideSeconds)
                            ? since
                            : kDefaultGlideSeconds;
      panStart = panTarget;
      panTarget += static_cast<double>(d);
      lastPanTime = in.nowSeconds;
      panStartTime = in.nowSeconds;
      panDuration = duration;
    } else {
      lastPanTime = -1;
      panStart = shownScroll = panTarget = s;
    }
  }

  double t = (in.nowSeconds - panStartTime) / panDuration;
  if (t >= 1) {
    panStart = shownScroll = panTarget = s;
    return 0;
  }
  shownScroll = t < 0 ? panStart : panStart + (panTarget - panStart) * t;
  return RoundHalfAway(shownScroll - panTarget);
}

}  // namespace port

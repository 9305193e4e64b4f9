#pragma once

#include <cstdint>
#include <limits>

namespace port {

// Smooths the play section's horizontal scrolling: a small jump of the book's scroll position
// while a mover item is active glides over about one frame instead of stepping.
class PanGlide {
 public:
  struct Input {
    int32_t scroll = 0;        // the book's horizontal scroll position
    bool playSection = false;  // the shown section is varrok::section::kPlay
    bool wraps = false;        // the book's world wraps horizontally
    int32_t worldWidth = 0;    // right edge - left edge of the world
    bool moverActive = false;  // a live mover item with a non-zero timing mode exists
    double nowSeconds = 0;     // performance-counter time
  };

  // The draw shift for this frame: 0, or how far the shown position lags the book's.
  int32_t Update(const Input& in);

  static constexpr int32_t kNoScroll = std::numeric_limits<int32_t>::min();
  static constexpr int32_t kMaxGlide = 120;  // larger jumps are page-like moves: no glide

  int32_t lastBookScroll = kNoScroll;
  double shownScroll = 0;
  double panTarget = 0;
  double panStart = 0;
  double panStartTime = 0;
  double panDuration = 0.033;
  double lastPanTime = -1;
};

}  // namespace port

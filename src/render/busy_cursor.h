#pragma once

#include <array>
#include <cstdint>

namespace port {

inline constexpr int kBusyCursorFrames = 4;
inline constexpr int kBusyCursorSize = 16;

struct BusyCursorImage {
  std::array<uint32_t, kBusyCursorSize * kBusyCursorSize> argb{};  // rows top to bottom
  int hotspotX = 0;
  int hotspotY = 0;
};

// Frame `frame` (0..3) of the animated busy cursor: opaque white where its plane is set, else
// transparent.
BusyCursorImage BusyCursorFrame(int frame);

// The frame shown after `busyMs` of consecutive busy time: each one for 200 ms.
inline int BusyCursorFrameAt(int32_t busyMs) {
  return (busyMs / 200) % kBusyCursorFrames;
}

}  // namespace port

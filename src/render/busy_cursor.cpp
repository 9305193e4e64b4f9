#include "render/busy_cursor.h"

#include <cstddef>

namespace port {
namespace {

// The white plane of each frame: 16 rows, leftmost pixel in the top bit. The black plane of
// the classic cursor record is empty in every frame, and the hotspot is always (8, 8).
constexpr uint16_t kWhitePlanes[kBusyCursorFrames][kBusyCursorSize] = {
    {0x0000, 0x0000, 0x0030, 0x0C68, 0x1E7C, 0x7330, 0x6183, 0x03C7, 0x037C, 0x2318, 0x73C0, 0xF670,
     0xDC19, 0x881F, 0x000E, 0x000C},
    {0x0000, 0x0060, 0x00D0, 0x00F8, 0x0760, 0x1F80, 0x31C0, 0x39C6, 0x19EE, 0x01B8, 0x11C0, 0x1B60,
     0x3F30, 0x3639, 0x201E, 0x001C},
    {0x0030, 0x0068, 0x007C, 0x0030, 0x01C0, 0x0360, 0x03C0, 0x01F8, 0x00D8, 0x00C0, 0x07E0, 0x07B0,
     0x0EF0, 0x0D80, 0x09C0, 0x01F0},
    {0x0000, 0x0018, 0x0034, 0x003E, 0x01D8, 0x07E0, 0x0C70, 0x0E7B, 0x066F, 0x00E0, 0x01B8, 0x030B,
     0x0E1E, 0x381C, 0x3C18, 0x1E00},
};

constexpr int kHotspot = 8;

}  // namespace

BusyCursorImage BusyCursorFrame(int frame) {
  frame = ((frame % kBusyCursorFrames) + kBusyCursorFrames) % kBusyCursorFrames;
  const uint16_t* white = kWhitePlanes[frame];
  BusyCursorImage image;
  image.hotspotX = kHotspot;
  image.hotspotY = kHotspot;
  for (int y = 0; y < kBusyCursorSize; ++y) {
    for (int x = 0; x < kBusyCursorSize; ++x) {
      uint16_t bit = static_cast<uint16_t>(0x8000u >> x);
      image.argb[static_cast<size_t>(y * kBusyCursorSize + x)] =
          (white[y] & bit) != 0 ? 0xFFFFFFFFu : 0;
    }
  }
  return image;
}

}  // namespace port

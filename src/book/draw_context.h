#pragma once

#include <cstdint>
#include <vector>

namespace bk {

struct BlitOp;

// The renderer's 8-bit drawing target. Items draw the world point (originX, originY) at the
// target's top-left pixel and write only inside the clip rectangle (target pixels) and the
// target itself. Byte 0 is transparent for the bitmaps drawn into it.
struct DrawContext {
  uint8_t* pixels = nullptr;  // not owned; height rows of pitch bytes
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t clipLeft = 0;
  int32_t clipTop = 0;
  int32_t clipWidth = 0;
  int32_t clipHeight = 0;
  // When set, drawing writes no pixels: each blit is appended here instead, to be replayed.
  std::vector<BlitOp>* record = nullptr;
};

}  // namespace bk

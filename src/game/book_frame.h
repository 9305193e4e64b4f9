#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "book/blit.h"
#include "book/movie_playback.h"
#include "render/compositor.h"
#include "render/damage.h"

namespace port {

// What the frame code (src/game/render_frame.cpp) keeps from one frame to the next for the
// compositor: the 8-bit frame buffer and the picture last presented, the blits and layers of
// the last frame (so only what changed is drawn again) and this frame's movies.
struct BookFrame {
  // The last presented frame, so an unchanged one is not redrawn.
  struct Presented {
    std::array<uint8_t, 768> palette{};
    int fadeAlpha = -1;
    int busyFrame = -1;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    size_t movieCount = 0;
    bool operator==(const Presented&) const = default;
  };

  // The canvas under layers that changed is cleared and drawn again in frameBuffer, which holds
  // nothing of use elsewhere; presentedBuffer keeps the whole picture to show, and takes what
  // was drawn wherever it differs.
  std::vector<uint8_t> frameBuffer;
  std::vector<uint8_t> presentedBuffer;
  std::vector<bk::BlitOp> drawOps;
  std::vector<DrawnLayer> drawnLayers;
  // This frame's rectangles where the picture now differs from the presented one.
  std::vector<CanvasRect> changed;
  bool marginsCleared = false;
  Presented presented;
  uint64_t presentCount = 0;
  std::vector<MovieOnScreen> movies;
  std::vector<bk::MoviePicture> moviePictures;  // this frame's pictures, which movies points to
};

}  // namespace port

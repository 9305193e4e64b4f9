#include "render/busy_cursor.h"

#include <gtest/gtest.h>

namespace port {
namespace {

TEST(BusyCursor, FramesFollowTheirWhitePlanes) {
  BusyCursorImage f0 = BusyCursorFrame(0);
  EXPECT_EQ(f0.hotspotX, 8);
  EXPECT_EQ(f0.hotspotY, 8);
  // Row 2 of frame 0 is 0x0030: pixels 10 and 11 are white, the rest of the row transparent.
  for (int x = 0; x < 16; ++x) {
    uint32_t want = (x == 10 || x == 11) ? 0xFFFFFFFFu : 0u;
    EXPECT_EQ(f0.argb[2 * 16 + x], want) << x;
  }
  // Row 0 of frame 2 is 0x0030 too; row 0 of frame 0 is empty.
  EXPECT_EQ(BusyCursorFrame(2).argb[10], 0xFFFFFFFFu);
  EXPECT_EQ(f0.argb[10], 0u);
  // The black plane is empty everywhere: no opaque black pixel exists.
  for (int f = 0; f < 4; ++f) {
    for (uint32_t p : BusyCursorFrame(f).argb)
      EXPECT_NE(p, 0xFF000000u);
  }
}

TEST(BusyCursor, FrameChangesEvery200MsOfBusyTime) {
  // 0.9 s of busy time in 17 ms steps: frames 0, 1, 2, 3 and back to 0.
  std::vector<int> seen;
  for (int32_t ms = 0; ms <= 900; ms += 17) {
    int frame = BusyCursorFrameAt(ms);
    if (seen.empty() || seen.back() != frame) seen.push_back(frame);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 0}));
}

}  // namespace
}  // namespace port

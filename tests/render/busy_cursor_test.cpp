#include "render/busy_cursor.h"

#include <gtest/gtest.h>

#include <string>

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
}

// Every pixel of every frame: opaque white where the frame's white row has its bit set (the
// leftmost pixel in the top bit), transparent elsewhere, never black.
TEST(BusyCursor, WholeFramesMatchTheirRows) {
  const char* const kRows[kBusyCursorFrames] = {
      "0000 0000 0030 0C68 1E7C 7330 6183 03C7 037C 2318 73C0 F670 DC19 881F 000E 000C",
      "0000 0060 00D0 00F8 0760 1F80 31C0 39C6 19EE 01B8 11C0 1B60 3F30 3639 201E 001C",
      "0030 0068 007C 0030 01C0 0360 03C0 01F8 00D8 00C0 07E0 07B0 0EF0 0D80 09C0 01F0",
      "0000 0018 0034 003E 01D8 07E0 0C70 0E7B 066F 00E0 01B8 030B 0E1E 381C 3C18 1E00"};
  for (int f = 0; f < kBusyCursorFrames; ++f) {
    const BusyCursorImage image = BusyCursorFrame(f);
    const std::string rows = kRows[f];
    for (int y = 0; y < kBusyCursorSize; ++y) {
      const auto row =
          static_cast<uint16_t>(std::stoul(rows.substr(size_t(y) * 5, 4), nullptr, 16));
      for (int x = 0; x < kBusyCursorSize; ++x) {
        const uint32_t want = (row & (0x8000u >> x)) != 0 ? 0xFFFFFFFFu : 0u;
        EXPECT_EQ(image.argb[size_t(y * kBusyCursorSize + x)], want)
            << "frame " << f << " at " << x << ", " << y;
      }
    }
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

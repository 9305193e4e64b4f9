#include "book/blit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// A target with a margin of guard bytes on the right of every row (pitch > width), so a write
// past the row shows up.
struct Target {
  Target(int32_t width, int32_t height, int32_t pitch) : pixels(size_t(pitch) * height, 0xEE) {
    context = {pixels.data(), width, height, pitch, 0, 0, 0, 0, width, height};
  }
  std::vector<uint8_t> pixels;
  bk::DrawContext context;
};

// Every pixel 1 + (x + 3y) % 250, except a transparent (0) diagonal and transparent runs of
// nine pixels on every third row.
varrok::Bitmap Pattern(int32_t width, int32_t height) {
  varrok::Bitmap bitmap{width, height, 0, {}, true};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x)
      bitmap.pixels.push_back(
          x == y || (x / 9 + y) % 3 == 0 ? 0 : static_cast<uint8_t>(1 + (x + 3 * y) % 250));
  }
  return bitmap;
}

// The drawing rule pixel by pixel: every copy k (wrapWidth apart), every bitmap pixel, kept
// when it lands inside the target, its clip and the extra clip (moved along with the copy).
void Reference(std::vector<uint8_t>& pixels, const bk::DrawContext& c, const varrok::Bitmap& bitmap,
               int32_t x, int32_t y, int32_t wrap, const std::optional<bk::Rect>& clip) {
  const int copies = wrap > 0 ? 40 : 0;
  for (int k = -copies; k <= copies; ++k) {
    for (int32_t by = 0; by < bitmap.height; ++by) {
      for (int32_t bx = 0; bx < bitmap.width; ++bx) {
        const uint8_t v = bitmap.pixels[size_t(by * bitmap.width + bx)];
        const int64_t worldX = int64_t{x} + int64_t{k} * wrap + bx;
        const int64_t worldY = int64_t{y} + by;
        const int64_t sx = worldX - c.originX;
        const int64_t sy = worldY - c.originY;
        if (v == 0 || sx < 0 || sy < 0 || sx >= c.width || sy >= c.height) continue;
        if (sx < c.clipLeft || sx >= int64_t{c.clipLeft} + c.clipWidth || sy < c.clipTop ||
            sy >= int64_t{c.clipTop} + c.clipHeight) {
          continue;
        }
        if (clip && (worldX < int64_t{clip->left} + int64_t{k} * wrap ||
                     worldX >= int64_t{clip->right} + int64_t{k} * wrap || worldY < clip->top ||
                     worldY >= clip->bottom)) {
          continue;
        }
        pixels[size_t(sy * c.pitch + sx)] = v;
      }
    }
  }
}

struct BlitCase {
  const char* name;
  int32_t bitmapWidth, bitmapHeight;
  int32_t x, y;
  int32_t originX, originY;
  bk::Rect targetClip;  // left, top, width, height of the context's clip
  int32_t wrap;
  std::optional<bk::Rect> clip;
};

class BlitTest : public testing::TestWithParam<BlitCase> {};

TEST_P(BlitTest, MatchesThePixelByPixelRule) {
  const BlitCase& c = GetParam();
  Target target(40, 30, 48);
  target.context.originX = c.originX;
  target.context.originY = c.originY;
  target.context.clipLeft = c.targetClip.left;
  target.context.clipTop = c.targetClip.top;
  target.context.clipWidth = c.targetClip.right;
  target.context.clipHeight = c.targetClip.bottom;
  std::vector<uint8_t> expected = target.pixels;
  const varrok::Bitmap bitmap = Pattern(c.bitmapWidth, c.bitmapHeight);
  Reference(expected, target.context, bitmap, c.x, c.y, c.wrap, c.clip);
  bk::Blit(target.context, bitmap, c.x, c.y, c.wrap, c.clip ? &*c.clip : nullptr);
  EXPECT_EQ(target.pixels, expected);
}

const bk::Rect kWhole{0, 0, 40, 30};

INSTANTIATE_TEST_SUITE_P(
    Cases, BlitTest,
    testing::Values(
        BlitCase{"Inside", 13, 7, 5, 4, 0, 0, kWhole, 0, {}},
        BlitCase{"WideRowsOfManyWords", 37, 3, 1, 2, 0, 0, kWhole, 0, {}},
        BlitCase{"OffTheLeftAndTop", 13, 9, -6, -4, 0, 0, kWhole, 0, {}},
        BlitCase{"OffTheRightAndBottom", 13, 9, 33, 25, 0, 0, kWhole, 0, {}},
        BlitCase{"LargerThanTheTarget", 60, 50, -9, -7, 0, 0, kWhole, 0, {}},
        BlitCase{"WhollyOutside", 5, 5, 41, 0, 0, 0, kWhole, 0, {}},
        BlitCase{"OriginMovesTheWorld", 13, 7, 105, 54, 100, 50, kWhole, 0, {}},
        BlitCase{"TargetClip", 30, 20, 2, 2, 0, 0, {7, 5, 11, 6}, 0, {}},
        BlitCase{"TargetClipPastTheTarget", 30, 20, 2, 2, 0, 0, {-5, -5, 100, 100}, 0, {}},
        BlitCase{"ExtraClipInWorldCoordinates", 30, 20, 102, 52, 100, 50, kWhole, 0,
                 bk::Rect{110, 55, 120, 60}},
        BlitCase{"EmptyExtraClip", 30, 20, 2, 2, 0, 0, kWhole, 0, bk::Rect{10, 10, 10, 20}},
        BlitCase{"WrapCopiesAcrossTheSeam", 13, 7, 95, 3, 90, 0, kWhole, 100, {}},
        BlitCase{"WrapFarAwayCopy", 13, 7, 1005, 3, 0, 0, kWhole, 100, {}},
        BlitCase{"WrapNarrowerThanTheTarget", 9, 5, 3, 3, 0, 0, kWhole, 16, {}},
        BlitCase{"WrapNegativeWorld", 13, 7, -395, 3, 0, 0, kWhole, 100, {}},
        BlitCase{"WrapWithExtraClip", 13, 7, 95, 3, 90, 0, kWhole, 100, bk::Rect{97, 0, 103, 30}},
        BlitCase{"WrapWithTargetClip", 13, 7, 95, 3, 90, 0, {8, 0, 6, 30}, 100, {}}),
    [](const testing::TestParamInfo<BlitCase>& param) { return std::string(param.param.name); });

int32_t Between(std::mt19937& random, int32_t lo, int32_t hi) {
  return std::uniform_int_distribution<int32_t>(lo, hi)(random);
}

// A blit at a random place: the target's size, origin and clip, the bitmap, the position, the
// wrap width and an optional extra clip, drawn in a fixed order so every seed gives its cases.
struct RandomBlit {
  explicit RandomBlit(std::mt19937& random)
      : target(Between(random, 1, 40), Between(random, 1, 20), 48) {
    auto between = [&](int32_t lo, int32_t hi) { return Between(random, lo, hi); };
    bk::DrawContext& c = target.context;
    c.originX = between(-50, 50);
    c.originY = between(-20, 20);
    c.clipLeft = between(-5, 30);
    c.clipTop = between(-5, 15);
    c.clipWidth = between(0, 45);
    c.clipHeight = between(0, 25);
    bitmap = Pattern(between(1, 30), between(1, 12));
    x = between(-80, 80);
    y = between(-30, 30);
    wrap = between(0, 2) == 0 ? 0 : between(1, 60);
    if (between(0, 1) == 1) {
      const int32_t left = between(-60, 60);
      const int32_t top = between(-30, 30);
      clip = bk::Rect{left, top, left + between(0, 40), top + between(0, 25)};
    }
  }
  // Blits into the target through its context (which may be recording).
  void Draw() { bk::Blit(target.context, bitmap, x, y, wrap, clip ? &*clip : nullptr); }
  // Applies the drawing rule to `pixels`, laid out as the target's.
  void Expect(std::vector<uint8_t>& pixels) const {
    Reference(pixels, target.context, bitmap, x, y, wrap, clip);
  }

  Target target;
  varrok::Bitmap bitmap;
  int32_t x = 0;
  int32_t y = 0;
  int32_t wrap = 0;
  std::optional<bk::Rect> clip;
};

TEST(BlitTest, RandomPlacementsMatchTheRule) {
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) {
    RandomBlit blit(random);
    std::vector<uint8_t> expected = blit.target.pixels;
    blit.Expect(expected);
    blit.Draw();
    ASSERT_EQ(blit.target.pixels, expected)
        << "case " << i << ": bitmap " << blit.bitmap.width << "x" << blit.bitmap.height << " at "
        << blit.x << "," << blit.y << " wrap " << blit.wrap;
  }
}

// A recorded blit writes nothing, names every pixel the blit would write in its bounds, and
// replayed inside a rectangle draws exactly the blit's pixels there.
TEST(BlitTest, RecordedBlitsReplayWithinARectangle) {
  std::mt19937 random(11);
  auto between = [&](int32_t lo, int32_t hi) { return Between(random, lo, hi); };
  for (int i = 0; i < 400; ++i) {
    RandomBlit blit(random);
    Target& target = blit.target;
    bk::DrawContext& c = target.context;
    const std::vector<uint8_t> before = target.pixels;
    std::vector<bk::BlitOp> ops;
    c.record = &ops;
    blit.Draw();
    c.record = nullptr;
    ASSERT_EQ(ops.size(), 1u);
    ASSERT_EQ(target.pixels, before) << "case " << i << ": recording drew";

    std::vector<uint8_t> drawn = target.pixels;
    blit.Expect(drawn);
    const bk::Rect bounds = bk::BlitBounds(ops[0]);
    const bk::Rect within{between(-5, 40), between(-5, 20), between(-5, 45), between(-5, 25)};
    bk::ReplayBlit(ops[0], target.pixels.data(), c.pitch, within);
    for (int32_t py = 0; py < c.height; ++py) {
      for (int32_t px = 0; px < c.pitch; ++px) {
        const size_t at = size_t(py * c.pitch + px);
        if (drawn[at] != before[at]) {
          ASSERT_TRUE(bounds.Contains(px, py)) << "case " << i << ": " << px << "," << py;
        }
        const uint8_t expected = within.Contains(px, py) ? drawn[at] : before[at];
        ASSERT_EQ(target.pixels[at], expected) << "case " << i << ": " << px << "," << py;
      }
    }
  }
}

// Over a cleared rectangle an op that writes all of it is copied as it is: the result equals
// clearing and replaying, and everywhere else nothing is written. Any other op (copies, a clip
// of its own, bounds short of the rectangle) draws nothing.
TEST(BlitTest, OpsCoveringAClearedRectangleAreCopiedWhole) {
  std::mt19937 random(13);
  auto between = [&](int32_t lo, int32_t hi) { return Between(random, lo, hi); };
  int copied = 0;
  int refused = 0;
  for (int i = 0; i < 1000; ++i) {
    Target target(40, 20, 48);
    bk::DrawContext& c = target.context;
    c.originX = between(-3, 3);
    c.originY = between(-3, 3);
    c.clipLeft = between(0, 4);
    c.clipTop = between(0, 4);
    c.clipWidth = between(20, 40);
    c.clipHeight = between(10, 20);
    const varrok::Bitmap bitmap = Pattern(between(1, 50), between(1, 25));
    const int32_t x = between(-20, 30);
    const int32_t y = between(-10, 15);
    const int32_t wrap = between(0, 5) == 0 ? between(1, 60) : 0;
    std::optional<bk::Rect> clip;
    if (between(0, 5) == 0) clip = bk::Rect{between(-10, 20), between(-5, 10), 30, 20};
    std::vector<bk::BlitOp> ops;
    c.record = &ops;
    bk::Blit(c, bitmap, x, y, wrap, clip ? &*clip : nullptr);
    c.record = nullptr;
    ASSERT_EQ(ops.size(), 1u);
    const bk::Rect bounds = bk::BlitBounds(ops[0]);
    // Most rectangles lie inside the bounds, the others anywhere.
    bk::Rect within{between(-5, 40), between(-5, 20), between(-5, 45), between(-5, 25)};
    if (i % 4 != 0 && bounds.left < bounds.right) {
      within.left = between(bounds.left, bounds.right - 1);
      within.right = between(within.left + 1, bounds.right);
      within.top = between(bounds.top, bounds.bottom - 1);
      within.bottom = between(within.top + 1, bounds.bottom);
    }
    std::vector<uint8_t> expected = target.pixels;
    for (int32_t py = std::max(within.top, 0); py < std::min(within.bottom, c.height); ++py) {
      for (int32_t px = std::max(within.left, 0); px < std::min(within.right, c.pitch); ++px)
        expected[size_t(py * c.pitch + px)] = 0;
    }
    bk::ReplayBlit(ops[0], expected.data(), c.pitch, within);

    const std::vector<uint8_t> before = target.pixels;
    const bool whole = !clip && wrap == 0 && within.left < within.right &&
                       within.top < within.bottom && within.left >= bounds.left &&
                       within.top >= bounds.top && within.right <= bounds.right &&
                       within.bottom <= bounds.bottom;
    ASSERT_EQ(bk::ReplayBlitOverCleared(ops[0], target.pixels.data(), c.pitch, within), whole)
        << "case " << i;
    if (whole) {
      ++copied;
      ASSERT_EQ(target.pixels, expected) << "case " << i;
    } else {
      ++refused;
      ASSERT_EQ(target.pixels, before) << "case " << i << ": drew while refusing";
    }
  }
  EXPECT_GT(copied, 200);
  EXPECT_GT(refused, 200);
}

TEST(BlitTest, ZeroIsTransparentAndOtherBytesAreCopied) {
  // Blocks of sixteen pixels mixed, transparent and opaque, and a mixed tail shorter than that.
  std::vector<uint8_t> row = {0, 1, 0, 255, 0, 0, 0, 7, 8, 0, 0, 0, 0, 0, 0, 4};
  row.resize(32, 0);
  row.resize(48, 9);
  row.insert(row.end(), {0, 3, 0});
  Target target(static_cast<int32_t>(row.size()), 1, static_cast<int32_t>(row.size()));
  bk::Blit(target.context, varrok::Bitmap{static_cast<int32_t>(row.size()), 1, 0, row, true}, 0, 0,
           0);
  std::vector<uint8_t> expected = row;
  for (uint8_t& v : expected) {
    if (v == 0) v = 0xEE;
  }
  EXPECT_EQ(target.pixels, expected);
}

TEST(BlitTest, NothingForBrokenInput) {
  Target target(8, 8, 8);
  const std::vector<uint8_t> before = target.pixels;
  varrok::Bitmap shortPixels{4, 4, 0, std::vector<uint8_t>(15, 1), true};
  bk::Blit(target.context, shortPixels, 0, 0, 0);
  varrok::Bitmap empty;
  bk::Blit(target.context, empty, 0, 0, 0);
  bk::DrawContext noPixels = target.context;
  noPixels.pixels = nullptr;
  bk::Blit(noPixels, Pattern(4, 4), 0, 0, 0);
  EXPECT_EQ(target.pixels, before);
}

}  // namespace

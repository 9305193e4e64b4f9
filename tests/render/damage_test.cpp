/*
 * Tests the two damage-tracking steps. ChangedRects compares a frame's drawn layers with the
 * previous frame's and returns the canvas rectangles to repaint. RedrawRect repaints one such
 * rectangle from the frame's recorded blits. Blits are recorded by pointing a DrawContext's record
 * at a vector, and each BlitOp becomes a DrawnLayer through BlitBounds and BlitIdentity.
 * RedrawRect is checked against a reference: clear the rectangle to 0, then replay every blit
 * clipped to it.
 */
#include "render/damage.h"

#include <gtest/gtest.h>

#include <vector>

namespace port {
namespace {

// Only what[0] is set. The tests give a layer a new value there to stand for a different picture
// at the same bounds.
DrawnLayer Layer(int64_t what, CanvasRect bounds) {
  DrawnLayer layer;
  layer.what[0] = what;
  layer.bounds = bounds;
  return layer;
}

// Matches the 640 by 480 size passed to ChangedRects, so it is also the expected answer whenever
// the whole canvas is marked.
constexpr CanvasRect kCanvas{0, 0, 640, 480};

// A frame's blits redrawn into rectangles of a canvas full of old pixels: the result is what
// clearing the rectangle and replaying every blit gives, whichever blit comes first.
TEST(RedrawRectTest, EqualsClearingAndReplaying) {
  constexpr int32_t kW = 48;
  constexpr int32_t kH = 32;
  // A backdrop larger than the canvas, a narrow strip and a sprite, each with holes (0).
  auto bitmap = [](int32_t w, int32_t h, uint8_t base) {
    varrok::Bitmap b{w, h, 0, {}, true};
    // Every seventh pixel is a hole (0); the rest are base + i % 5. For example, backdrop pixel 1
    // is 11 and pixel 7 is 0.
    for (int32_t i = 0; i < w * h; ++i)
      b.pixels.push_back(i % 7 == 0 ? 0 : static_cast<uint8_t>(base + i % 5));
    return b;
  };
  const varrok::Bitmap backdrop = bitmap(80, 40, 10);
  const varrok::Bitmap strip = bitmap(20, 32, 30);
  const varrok::Bitmap sprite = bitmap(9, 6, 50);
  struct Placed {
    const varrok::Bitmap* bitmap;
    int32_t x, y;
  };
  struct Case {
    const char* name;
    std::vector<Placed> blits;
    CanvasRect r;
  };
  // The cases vary which blit first reaches the rectangle: one covering it, one only partly over
  // it, one missing it before one that covers it, and none reaching it at all.
  const Case cases[] = {
      {"backdrop covers the rectangle", {{&backdrop, -5, -3}, {&sprite, 10, 10}}, {4, 2, 30, 20}},
      {"backdrop covers the canvas", {{&backdrop, -20, -4}, {&sprite, 40, 28}}, {0, 0, kW, kH}},
      {"first blit only partly there", {{&strip, 0, 0}, {&sprite, 12, 5}}, {5, 3, 40, 30}},
      {"first blit outside, second covers", {{&sprite, 44, 0}, {&backdrop, -1, -1}}, {0, 5, 30, 9}},
      {"nothing reaches it", {{&sprite, 0, 0}}, {20, 20, 30, 30}},
  };
  for (const Case& c : cases) {
    // With record set, each Blit call collects its BlitOp in ops. Only these ops are used
    // afterwards.
    bk::DrawContext context{nullptr, kW, kH, kW, 0, 0, 0, 0, kW, kH};
    std::vector<bk::BlitOp> ops;
    context.record = &ops;
    for (const Placed& p : c.blits)
      bk::Blit(context, *p.bitmap, p.x, p.y, 0);
    std::vector<DrawnLayer> layers;
    for (const bk::BlitOp& op : ops) {
      const bk::Rect b = bk::BlitBounds(op);
      layers.push_back({bk::BlitIdentity(op), {b.left, b.top, b.right, b.bottom}});
    }
    // The old canvas is filled with 0xEE, so any pixel that RedrawRect leaves unpainted inside the
    // rectangle, or wrongly touches outside it, differs from expected.
    std::vector<uint8_t> old(size_t{kW} * kH, 0xEE);
    std::vector<uint8_t> expected = old;
    for (int32_t y = c.r.top; y < c.r.bottom; ++y) {
      for (int32_t x = c.r.left; x < c.r.right; ++x)
        expected[size_t(y * kW + x)] = 0;
    }
    for (const bk::BlitOp& op : ops)
      bk::ReplayBlit(op, expected.data(), kW, {c.r.left, c.r.top, c.r.right, c.r.bottom});
    // RedrawRect works on old in place, and it must produce the reference result whatever the blit
    // order.
    RedrawRect(old, kW, ops, layers, c.r);
    EXPECT_EQ(old, expected) << c.name;
  }
}

TEST(ChangedRectsTest, Cases) {
  const DrawnLayer back = Layer(1, kCanvas);
  const DrawnLayer sprite = Layer(2, {100, 100, 164, 164});
  DrawnLayer moved = sprite;
  moved.bounds = {104, 100, 168, 164};
  DrawnLayer nextFrame = sprite;
  nextFrame.what[0] = 3;
  const DrawnLayer far = Layer(4, {500, 400, 520, 420});
  DrawnLayer farMoved = far;
  farMoved.bounds = {501, 400, 521, 420};
  struct Case {
    const char* name;
    std::vector<DrawnLayer> before;
    std::vector<DrawnLayer> after;
    std::vector<CanvasRect> expected;
  };
  // A moved sprite reports the union of its old and new bounds, for example 100..164 and 104..168
  // give 100..168. A changed backdrop gives the whole canvas.
  const std::vector<Case> cases = {
      {"nothing changed", {back, sprite}, {back, sprite}, {}},
      {"a sprite moved: old and new place, merged",
       {back, sprite},
       {back, moved},
       {{100, 100, 168, 164}}},
      {"a sprite changed frame in place",
       {back, sprite},
       {back, nextFrame},
       {{100, 100, 164, 164}}},
      {"a sprite appeared", {back}, {back, sprite}, {{100, 100, 164, 164}}},
      {"a sprite vanished", {back, sprite}, {back}, {{100, 100, 164, 164}}},
      {"two far apart stay two",
       {back, sprite, far},
       {back, moved, farMoved},
       {{100, 100, 168, 164}, {500, 400, 521, 420}}},
      {"the order changed: both places",
       {back, sprite, far},
       {back, far, sprite},
       {{100, 100, 164, 164}, {500, 400, 520, 420}}},
      {"cut to the canvas", {}, {Layer(5, {-10, -10, 10, 10})}, {{0, 0, 10, 10}}},
      {"off the canvas: nothing", {}, {Layer(5, {700, 0, 720, 10})}, {}},
      {"the backdrop changed: the whole canvas",
       {back, sprite},
       {Layer(9, kCanvas), sprite},
       {kCanvas}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChangedRects(c.before, c.after, 640, 480), c.expected) << c.name;
  }
}

TEST(ChangedRectsTest, ManyChangesAreMergedToTheLimit) {
  std::vector<DrawnLayer> before;
  std::vector<DrawnLayer> after;
  for (int i = 0; i < 20; ++i) {
    const CanvasRect r{i * 30, i * 20, i * 30 + 8, i * 20 + 8};
    before.push_back(Layer(i, r));
    after.push_back(Layer(i + 100, r));
  }
  // The trailing 4 limits the number of rectangles. Twenty separate changes must be merged into at
  // most four.
  const std::vector<CanvasRect> rects = ChangedRects(before, after, 640, 480, 4);
  ASSERT_LE(rects.size(), 4u);
  // Every changed layer is still covered, and no two rectangles overlap.
  for (const DrawnLayer& layer : after) {
    bool covered = false;
    for (const CanvasRect& r : rects) {
      covered = covered || (r.left <= layer.bounds.left && layer.bounds.right <= r.right &&
                            r.top <= layer.bounds.top && layer.bounds.bottom <= r.bottom);
    }
    EXPECT_TRUE(covered) << layer.bounds.left;
  }
  for (size_t a = 0; a < rects.size(); ++a) {
    for (size_t b = a + 1; b < rects.size(); ++b) {
      const bool overlap = rects[a].left < rects[b].right && rects[b].left < rects[a].right &&
                           rects[a].top < rects[b].bottom && rects[b].top < rects[a].bottom;
      EXPECT_FALSE(overlap);
    }
  }
}

// One hundred layers each shift one pixel. The expected result is the whole canvas rather than
// many small rectangles.
TEST(ChangedRectsTest, ScrollingMarksEverything) {
  std::vector<DrawnLayer> before;
  std::vector<DrawnLayer> after;
  for (int i = 0; i < 100; ++i) {
    before.push_back(Layer(i, {i, i, i + 4, i + 4}));
    after.push_back(Layer(i, {i + 1, i, i + 5, i + 4}));
  }
  EXPECT_EQ(ChangedRects(before, after, 640, 480), std::vector<CanvasRect>{kCanvas});
}

}  // namespace
}  // namespace port

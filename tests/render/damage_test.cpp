#include "render/damage.h"

#include <gtest/gtest.h>

#include <vector>

namespace port {
namespace {

DrawnLayer Layer(int64_t what, CanvasRect bounds) {
  DrawnLayer layer;
  layer.what[0] = what;
  layer.bounds = bounds;
  return layer;
}

constexpr CanvasRect kCanvas{0, 0, 640, 480};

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

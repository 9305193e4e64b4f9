/*
 * Exercises bk::WorldView: folding x into the world only when it wraps, moving the view the short
 * way across the seam, mapping screen points to world points, and a pending target that is handed
 * out at most once.
 */
#include "book/world_view.h"

#include <gtest/gtest.h>

namespace {

TEST(WorldViewTest, CanonicalAndScreenToWorldOnlyFoldWhenTheWorldWraps) {
  bk::WorldView view;
  EXPECT_EQ(view.WrapSpan(), 0);
  EXPECT_EQ(view.Canonical(2000), 2000);
  view.SetWorld({100, 0, 1380, 480}, false);
  EXPECT_EQ(view.WrapSpan(), 0);
  view.SetWorld({100, 0, 1380, 480}, true);
  // The span is the world's width, 1380 - 100 = 1280, and is nonzero only once wrapping is turned
  // on.
  EXPECT_EQ(view.WrapSpan(), 1280);
  struct Case {
    int32_t x;
    int32_t canonical;
  };
  // Each x folds by whole spans into [100, 1380): 1380 - 1280 = 100, 99 + 1280 = 1379, -1180 +
  // 1280 = 100, 3940 - 3 * 1280 = 100.
  for (const Case& c : {Case{100, 100}, Case{1379, 1379}, Case{1380, 100}, Case{99, 1379},
                        Case{-1180, 100}, Case{3940, 100}}) {
    EXPECT_EQ(view.Canonical(c.x), c.canonical) << c.x;
  }
  // A world of no width never wraps.
  view.SetWorld({5, 0, 5, 480}, true);
  EXPECT_EQ(view.WrapSpan(), 0);
}

TEST(WorldViewTest, MoveToGoesTheShortWayRoundAndKeepsTheViewCanonical) {
  bk::WorldView view;
  EXPECT_EQ(view.MoveTo({30, 7}).dx, 30);
  EXPECT_EQ(view.View().y, 7);
  view.SetWorld({0, 0, 1000, 480}, true);
  // From 30 to 990 is 40 to the left across the seam, not 960 to the right.
  const bk::WorldView::Moved moved = view.MoveTo({990, 7});
  EXPECT_EQ(moved.dx, -40);
  EXPECT_EQ(moved.dy, 0);
  EXPECT_EQ(view.View().x, 990);
  EXPECT_EQ(view.MoveTo({2010, 0}).dx, 20);  // 2010 is 10 in the world
  EXPECT_EQ(view.View().x, 10);
  // With the view at x 10, screen x 995 is world 1005, which folds back to 5.
  EXPECT_EQ(view.ScreenToWorld({995, 3}).x, 5);
  EXPECT_EQ(view.ScreenToWorld({995, 3}).y, 3);
}

TEST(WorldViewTest, APendingViewIsTakenOnceAndTheOriginIsNeverPending) {
  bk::WorldView view;
  bk::Point target{1, 1};
  EXPECT_FALSE(view.TakePending(target));
  view.SetPending({0, 0});
  EXPECT_FALSE(view.TakePending(target));
  view.SetPending({40, 2});
  ASSERT_TRUE(view.TakePending(target));
  EXPECT_EQ(target.x, 40);
  EXPECT_EQ(target.y, 2);
  EXPECT_FALSE(view.TakePending(target));
  // A later origin cancels an earlier target.
  view.SetPending({40, 2});
  view.SetPending({0, 0});
  EXPECT_FALSE(view.TakePending(target));
}

}  // namespace

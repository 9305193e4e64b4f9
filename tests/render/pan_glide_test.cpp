#include "render/pan_glide.h"

#include <gtest/gtest.h>

namespace port {
namespace {

PanGlide::Input Play(int32_t scroll, double now, bool mover = true) {
  PanGlide::Input in;
  in.scroll = scroll;
  in.playSection = true;
  in.moverActive = mover;
  in.nowSeconds = now;
  return in;
}

TEST(PanGlide, SmallJumpGlidesLargeJumpSteps) {
  PanGlide glide;
  EXPECT_EQ(glide.Update(Play(0, 1.0)), 0);  // the first frame only records

  EXPECT_EQ(glide.Update(Play(120, 2.0)), -120);  // glide starts: shown still at the old place
  EXPECT_NEAR(glide.panDuration, 0.033, 1e-12);
  EXPECT_EQ(glide.Update(Play(120, 2.0 + 0.0165)), -60);  // half way
  EXPECT_EQ(glide.Update(Play(120, 2.1)), 0);             // done

  EXPECT_EQ(glide.Update(Play(241, 3.0)), 0);  // 121 pixels: a jump
  EXPECT_EQ(glide.lastPanTime, -1);
}

TEST(PanGlide, NoMoverNoGlide) {
  PanGlide glide;
  glide.Update(Play(0, 1.0, false));
  EXPECT_EQ(glide.Update(Play(50, 1.1, false)), 0);
}

TEST(PanGlide, OutsideThePlaySectionNothingGlides) {
  PanGlide glide;
  glide.Update(Play(0, 1.0));
  PanGlide::Input in = Play(50, 1.1);
  in.playSection = false;
  EXPECT_EQ(glide.Update(in), 0);
  EXPECT_EQ(glide.lastBookScroll, 50);
}

TEST(PanGlide, WrappedDistanceIsTheShortWay) {
  PanGlide glide;
  PanGlide::Input in = Play(990, 1.0);
  in.wraps = true;
  in.worldWidth = 1000;
  glide.Update(in);
  in.scroll = 10;
  in.nowSeconds = 2.0;
  EXPECT_EQ(glide.Update(in), -20);  // +20 around the world, not -980
}

TEST(PanGlide, DurationFollowsTheCadenceOfScrolling) {
  PanGlide glide;
  glide.Update(Play(0, 1.0));
  glide.Update(Play(10, 2.0));
  glide.Update(Play(20, 2.2));  // 0.2 s after the previous glide: default length
  EXPECT_NEAR(glide.panDuration, 0.033, 1e-12);
  glide.Update(Play(30, 2.25));  // 0.05 s after: the glide lasts as long
  EXPECT_NEAR(glide.panDuration, 0.05, 1e-9);
}

}  // namespace
}  // namespace port

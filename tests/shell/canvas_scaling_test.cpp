/*
 * Tests how the shell picks its scaling mode from the ini Display section and places a 640x480
 * canvas in output pixels. Fit scales by the largest factor that keeps the aspect ratio and
 * centres the result. Integer scales by the largest whole multiple, never below one, and also
 * centres, so its offsets can be negative. Screenshot naming is also checked.
 */
#include "shell/canvas_scaling.h"

#include <gtest/gtest.h>

#include "shell/screenshot.h"

namespace port {
namespace {

TEST(CanvasScaling, ChosenFromTheDisplaySection) {
  // Fit is the default for an empty ini, an unknown value or a key outside [Display]. The value
  // ignores case and may be quoted or end in a semicolon.
  EXPECT_EQ(ChooseScaling({}), CanvasScaling::Fit);
  EXPECT_EQ(ChooseScaling(ParseIni("[Display]\nscaling=integer;\n")), CanvasScaling::Integer);
  EXPECT_EQ(ChooseScaling(ParseIni("[Display]\nscaling=\"Integer\"\n")), CanvasScaling::Integer);
  EXPECT_EQ(ChooseScaling(ParseIni("[Display]\nscaling=fit\n")), CanvasScaling::Fit);
  EXPECT_EQ(ChooseScaling(ParseIni("[Display]\nscaling=integers\n")), CanvasScaling::Fit);
  EXPECT_EQ(ChooseScaling(ParseIni("[Volume]\nscaling=integer\n")), CanvasScaling::Fit);
}

TEST(CanvasScaling, PlacementInRealPixels) {
  struct Case {
    const char* name;
    int32_t outputWidth;
    int32_t outputHeight;
    CanvasScaling scaling;
    PixelRect expected;
  };
  constexpr auto kFit = CanvasScaling::Fit;
  constexpr auto kInteger = CanvasScaling::Integer;
  // 1920x1080 Fit: factor min(3, 2.25) = 2.25 gives 1440x1080 at x = 240. 1000x700 Fit: factor
  // 700/480 gives width 933 at x = 33. 1920x1080 Integer: multiple 2 gives 1280x960 at 320, 60.
  // 1279x959: multiple 1, so offsets 319, 239 after rounding down. 600x400 keeps multiple 1, so
  // the offsets are -20 and -40.
  const Case cases[] = {
      {"OneToOne", 640, 480, kFit, {0, 0, 640, 480}},
      {"HighDensityDoubleWindow", 1280, 960, kFit, {0, 0, 1280, 960}},
      {"WideScreenBarsLeftAndRight", 1920, 1080, kFit, {240, 0, 1440, 1080}},
      {"TallWindowBarsAboveAndBelow", 800, 1000, kFit, {0, 200, 800, 600}},
      {"FitStretchesByAFraction", 1000, 700, kFit, {33, 0, 933, 700}},
      {"IntegerOnFullHd", 1920, 1080, kInteger, {320, 60, 1280, 960}},
      {"IntegerOnFullHdAt200Percent", 3840, 2160, kInteger, {640, 120, 2560, 1920}},
      {"IntegerJustBelowTheNextMultiple", 1279, 959, kInteger, {319, 239, 640, 480}},
      {"IntegerNeverBelowOne", 600, 400, kInteger, {-20, -40, 640, 480}},
      {"NoDrawable", 0, 480, kFit, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    PixelRect got = PlaceCanvas(c.outputWidth, c.outputHeight, 640, 480, c.scaling);
    EXPECT_EQ(got.x, c.expected.x) << c.name;
    EXPECT_EQ(got.y, c.expected.y) << c.name;
    EXPECT_EQ(got.width, c.expected.width) << c.name;
    EXPECT_EQ(got.height, c.expected.height) << c.name;
  }
}

TEST(Screenshot, NamedByDateAndTime) {
  std::tm when{};
  // std::tm counts years from 1900 and months from zero.
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 4;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 7;
  EXPECT_EQ(ScreenshotName(when, 0), "tottles-2026-12-04-090507.png");
  // Index 0 gives the plain name, and index 1 adds a "-2" suffix before the extension.
  EXPECT_EQ(ScreenshotName(when, 1), "tottles-2026-12-04-090507-2.png");
}

}  // namespace
}  // namespace port

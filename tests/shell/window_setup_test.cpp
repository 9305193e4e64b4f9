/*
 * Table-driven checks of window setup from a command-line option and the parsed settings. They
 * cover the render driver name, a full screen or borderless start, a window size scaled to fit the
 * usable screen area, and a kept window place read from [Window] and moved onto a display that can
 * show it. Each case streams its inputs on failure so the failing row can be found.
 */
#include "shell/window_setup.h"

#include <gtest/gtest.h>

#include <span>

namespace port {
namespace {

// Option names match case-insensitively onto four driver names, and an unknown option such as
// "vulkan" falls back to "direct3d11". The [Display] renderer setting, also matched in any case,
// applies only when the option is empty.
TEST(WindowSetup, RenderDriverTable) {
  struct Case {
    const char* option;
    const char* ini;
    const char* want;
  } cases[] = {
      {"d3d9", "", "direct3d"},
      {"DX9", "", "direct3d"},
      {"direct3d9", "", "direct3d"},
      {"Direct3D", "", "direct3d"},
      {"GL", "", "opengl"},
      {"ogl", "", "opengl"},
      {"opengl", "", "opengl"},
      {"sw", "", "software"},
      {"software", "", "software"},
      {"DX11", "", "direct3d11"},
      {"d3d11", "", "direct3d11"},
      {"vulkan", "", "direct3d11"},
      {"", "", "direct3d11"},
      {"", "renderer=OpenGL", "opengl"},
      {"software", "renderer=opengl", "software"},  // the command line wins
  };
  for (const Case& c : cases) {
    // Each fragment is put under a [Display] header, so an empty fragment gives a section with no
    // keys.
    IniMap ini = ParseIni(std::string("[Display]\n") + c.ini + "\n");
    EXPECT_EQ(ChooseRenderDriver(c.option, ini), c.want) << c.option << " / " << c.ini;
  }
}

// Option 0 defers to the [Display] mode setting: "windowed" or "window" in any case gives a
// window, and anything else, empty included, gives full screen. Options 1, 2 and 3 force full
// screen, borderless full screen and a window, whatever the setting says.
TEST(WindowSetup, DisplayModeTable) {
  struct Case {
    int32_t option;
    const char* ini;
    bool fullScreen;
    bool borderless;
  } cases[] = {
      {0, "", true, false},
      {0, "[Display]\nmode=Windowed;\n", false, false},
      {0, "[Display]\nmode=WINDOW\n", false, false},
      {0, "[Display]\nmode=borderless\n", true, true},
      {0, "[Display]\nmode=fullscreen\n", true, false},
      {0, "[Display]\nmode=\n", true, false},
      {0, "[display]\nmode=windowed\n", true, false},  // section names are case-sensitive
      {1, "[Display]\nmode=windowed\n", true, false},
      {2, "[Display]\nmode=windowed\n", true, true},
      {3, "[Display]\nmode=borderless\n", false, false},
  };
  for (const Case& c : cases) {
    DisplayChoice d = ChooseDisplayMode(c.option, ParseIni(c.ini));
    EXPECT_EQ(d.startFullScreen, c.fullScreen) << c.option << " " << c.ini;
    EXPECT_EQ(d.borderless, c.borderless) << c.option << " " << c.ini;
  }
}

// The 640 by 480 canvas is multiplied by the scale, falling back to 1 when the scaled size plus
// the window frame does not fit. With no usable bounds known, the scale stands. Even a scale of 3
// with 2000 by 1500 of room yields 2.
TEST(WindowSetup, WindowSizeFitsTheUsableArea) {
  struct Case {
    int32_t scale;
    std::optional<UsableBounds> usable;
    int32_t width, height, gotScale;
  } cases[] = {
      {2, std::nullopt, 1280, 960, 2},
      {2, UsableBounds{1920, 1080}, 1280, 960, 2},
      {2, UsableBounds{1320, 1000}, 640, 480, 1},  // too short by the frame's height
      {2, UsableBounds{1319, 1100}, 640, 480, 1},  // 1280 + 39 reaches the width
      {3, UsableBounds{2000, 1500}, 1280, 960, 2},
      {2, UsableBounds{300, 200}, 640, 480, 1},  // one canvas even when it does not fit
      {1, UsableBounds{300, 200}, 640, 480, 1},
  };
  for (const Case& c : cases) {
    WindowSize s = FitWindowSize(c.scale, c.usable);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.scale, c.gotScale);
  }
}

// A place needs all five keys as whole numbers, and a trailing ";" on a value is accepted. A
// missing display, a non-number, a width of 0 or a display of -1 each make the place unreadable.
TEST(WindowSetup, KeptPlaceIsRead) {
  auto place =
      ReadWindowPlace(ParseIni("[Window]\nx=-1900;\ny=40\nwidth=1280\nheight=960\ndisplay=1\n"));
  ASSERT_TRUE(place);
  EXPECT_EQ(*place, (WindowPlace{-1900, 40, 1280, 960, 1}));
  for (const char* broken : {"[Window]\nx=1\ny=2\nwidth=3\nheight=4\n",  // no display
                             "[Window]\nx=a\ny=2\nwidth=3\nheight=4\ndisplay=0\n",
                             "[Window]\nx=1\ny=2\nwidth=0\nheight=4\ndisplay=0\n",
                             "[Window]\nx=1\ny=2\nwidth=3\nheight=4\ndisplay=-1\n", ""}) {
    EXPECT_FALSE(ReadWindowPlace(ParseIni(broken))) << broken;
  }
  // The round trip writes WindowPlaceValues straight into a map, bypassing text, and expects
  // ReadWindowPlace to return the same place.
  WindowPlace back{-5, 7, 640, 480, 2};
  IniMap written;
  for (const auto& [key, value] : WindowPlaceValues(back))
    written["Window"][key] = value;
  EXPECT_EQ(ReadWindowPlace(written), back);
}

// A kept place stays when its display exists and enough of its title edge can be grabbed.
// Otherwise it is centred on display 0: 640 by 480 on 1920 by 1050 gives x = (1920 - 640) / 2 =
// 640 and y = (1050 - 480) / 2 = 285. A window larger than the display is shrunk to the display's
// size.
TEST(WindowSetup, KeptPlaceLandsOnAVisibleDisplay) {
  // Display 0 at the origin, display 1 to its left and a little higher.
  const DisplayArea two[] = {{0, 0, 1920, 1050}, {-1280, -200, 1280, 1000}};
  const DisplayArea one[] = {{0, 0, 1920, 1050}};
  const DisplayArea small[] = {{0, 0, 800, 570}};
  struct Case {
    const char* name;
    WindowPlace kept;
    std::span<const DisplayArea> displays;
    WindowPlace placed;
  };
  const Case cases[] = {
      {"where it was", {100, 80, 1280, 960, 0}, two, {100, 80, 1280, 960, 0}},
      {"on the display to the left", {-1200, -150, 640, 480, 1}, two, {-1200, -150, 640, 480, 1}},
      {"display unplugged", {-1200, -150, 640, 480, 1}, one, {640, 285, 640, 480, 0}},
      {"hanging off the right edge but grabbable",
       {1850, 10, 640, 480, 0},
       one,
       {1850, 10, 640, 480, 0}},
      {"off the right edge", {1900, 10, 640, 480, 0}, one, {640, 285, 640, 480, 0}},
      {"off the left edge", {-600, 10, 640, 480, 0}, one, {640, 285, 640, 480, 0}},
      {"title bar above the top", {10, -5, 640, 480, 0}, one, {640, 285, 640, 480, 0}},
      {"top edge too low to grab", {10, 1000, 640, 480, 0}, one, {640, 285, 640, 480, 0}},
      {"larger than a smaller screen", {0, 0, 1280, 960, 0}, small, {0, 0, 800, 570, 0}},
      {"far out numbers", {2147483647, 2147483647, 640, 480, 0}, one, {640, 285, 640, 480, 0}},
  };
  for (const Case& c : cases) {
    auto placed = PlaceOnDisplays(c.kept, c.displays);
    ASSERT_TRUE(placed) << c.name;
    EXPECT_EQ(*placed, c.placed) << c.name << ": " << placed->x << "," << placed->y << " "
                                 << placed->width << "x" << placed->height << " on "
                                 << placed->display;
  }
  // With no displays there is nowhere to put the window, so the result is empty.
  EXPECT_FALSE(PlaceOnDisplays({0, 0, 640, 480, 0}, {}));
}

}  // namespace
}  // namespace port

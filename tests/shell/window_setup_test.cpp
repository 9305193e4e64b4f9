#include "shell/window_setup.h"

#include <gtest/gtest.h>

namespace port {
namespace {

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
    IniMap ini = ParseIni(std::string("[Display]\n") + c.ini + "\n");
    EXPECT_EQ(ChooseRenderDriver(c.option, ini), c.want) << c.option << " / " << c.ini;
  }
}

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

}  // namespace
}  // namespace port

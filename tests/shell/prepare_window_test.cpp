// The first-run progress window: its bar and colours, and the preparation behind it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "base/file_io.h"
#include "formats/write/archive_writer.h"
#include "prepare/prepare_assets.h"
#include "shell/prepare_window.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Width is done/total of 476, truncated: 1/3 gives 158.67, so 158, and 2/3 gives 317.33, so 317. A
// zero total gives 0, even with 3 done.
TEST(PrepareWindow, BarWidthIsDoneShareOf476) {
  struct Case {
    int done, total, width;
  };
  const Case cases[] = {{0, 0, 0}, {3, 0, 0}, {0, 7, 0}, {1, 3, 158}, {2, 3, 317}, {7, 7, 476}};
  for (const Case& c : cases) {
    EXPECT_EQ(port::ProgressBarWidth(c.done, c.total), c.width) << c.done << "/" << c.total;
  }
}

// Deleters so unique_ptr frees the surface and renderer on every exit, including failed
// assertions.
struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct RendererFree {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

// Reads a 32-bit pixel at (x, y) through the row pitch and returns it as 0xRRGGBB via the
// surface's own format.
uint32_t Rgb(SDL_Surface* surface, int x, int y) {
  const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
  uint32_t pixel = 0;
  std::memcpy(&pixel, row + x * 4, 4);
  uint8_t r = 0, g = 0, b = 0;
  SDL_GetRGB(pixel, surface->format, &r, &g, &b);
  return uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

TEST(PrepareWindow, DrawsBackgroundOutlineAndBar) {
  std::unique_ptr<SDL_Surface, SurfaceFree> surface(
      SDL_CreateRGBSurfaceWithFormat(0, 520, 90, 32, SDL_PIXELFORMAT_ARGB8888));
  ASSERT_TRUE(surface);
  std::unique_ptr<SDL_Renderer, RendererFree> renderer(SDL_CreateSoftwareRenderer(surface.get()));
  ASSERT_TRUE(renderer);
  // Half of 476 is 238, so the bar covers x 22 to 259; the outline runs from (20, 30) to (499,
  // 59), with a one-pixel gap inside it.
  port::DrawPreparationProgress(renderer.get(), 1, 2);  // 238 pixels of bar
  SDL_RenderPresent(renderer.get());
  SDL_Surface* s = surface.get();
  EXPECT_EQ(Rgb(s, 5, 5), 0x181828u) << "background";
  EXPECT_EQ(Rgb(s, 20, 30), 0x78788Cu) << "outline, top left";
  EXPECT_EQ(Rgb(s, 499, 59), 0x78788Cu) << "outline, bottom right";
  EXPECT_EQ(Rgb(s, 21, 31), 0x181828u) << "between outline and bar";
  EXPECT_EQ(Rgb(s, 22, 32), 0xFAAA1Eu) << "bar, first pixel";
  EXPECT_EQ(Rgb(s, 22 + 237, 57), 0xFAAA1Eu) << "bar, last pixel";
  EXPECT_EQ(Rgb(s, 22 + 238, 45), 0x181828u) << "past the bar";
}

TEST(PrepareWindow, PreparesWithoutADisplay) {
  TempDir data;
  TempDir cache;
  varrok::ArchiveWriter archive;
  // One tiny sound, resource 4, in an archive named S, so preparation should write sounds/S_4.wav.
  archive.Add(0x74574156 /*tWAV*/, 4,
              testing_support::SoundResource({8000, 0, 8, 1, 0, {1, 2, 3}, {}, {}}));
  ASSERT_TRUE(archive.WriteFile((data / "S.VRK").string()));
  // The dummy driver lets the progress window run with no display.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  port::PrepareWithProgressWindow(data.Str(), cache.Str());
  EXPECT_TRUE(port::IsPrepared(cache.Str()));
  EXPECT_TRUE(std::filesystem::exists(cache / "sounds" / "S_4.wav"));
  // Shuts down the subsystems the preparation started, so later tests start clean.
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

}  // namespace

#include "render/compositor.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace port {
namespace {

// A software renderer drawing into a plain surface: no window and no video driver needed.
class CompositorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, 64, 48, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(surface_);
    renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
    ASSERT_TRUE(renderer_);
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
  }

  uint32_t Pixel(int x, int y) {
    const auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
    return reinterpret_cast<const uint32_t*>(row)[x] | 0xFF000000u;
  }

  struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
  };
  struct RendererFree {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  };
  std::unique_ptr<SDL_Surface, SurfaceFree> surface_;
  std::unique_ptr<SDL_Renderer, RendererFree> renderer_;
};

TEST_F(CompositorTest, BookPictureGoesThroughThePalette) {
  std::array<uint8_t, 768> palette{};
  palette[3 * 7 + 0] = 0x12;
  palette[3 * 7 + 1] = 0x34;
  palette[3 * 7 + 2] = 0x56;
  std::vector<uint8_t> indices(64 * 48, 0);
  indices[5 * 64 + 9] = 7;
  FrameCompositor compositor(renderer_.get());
  compositor.DrawBook(indices, 64, 48, ColourTable(palette), {}, false);  // new texture: all
  EXPECT_EQ(Pixel(9, 5), 0xFF123456u);
  EXPECT_EQ(Pixel(10, 5), 0xFF000000u);  // index 0 is the palette's own colour 0
}

TEST_F(CompositorTest, OnlyChangedRectanglesAreUploaded) {
  std::array<uint8_t, 768> palette{};
  palette[3 * 7 + 2] = 0xFF;
  std::vector<uint8_t> indices(64 * 48, 0);
  FrameCompositor compositor(renderer_.get());
  compositor.DrawBook(indices, 64, 48, ColourTable(palette), {}, true);
  indices[10 * 64 + 20] = 7;  // inside the changed rectangle
  indices[40 * 64 + 60] = 7;  // outside: not uploaded yet
  // The rectangle's corners, and the pixels just beside each of its edges.
  struct Case {
    int x, y;
    bool inside;
  };
  const Case cases[] = {{16, 8, true},  {23, 8, true},  {16, 11, true}, {23, 11, true},
                        {15, 9, false}, {24, 9, false}, {18, 7, false}, {18, 12, false}};
  for (const Case& c : cases)
    indices[static_cast<size_t>(c.y) * 64 + static_cast<size_t>(c.x)] = 7;
  const CanvasRect changed[] = {{16, 8, 24, 12}};
  compositor.DrawBook(indices, 64, 48, ColourTable(palette), changed, false);
  EXPECT_EQ(Pixel(20, 10), 0xFF0000FFu);
  EXPECT_EQ(Pixel(60, 40), 0xFF000000u);
  for (const Case& c : cases)
    EXPECT_EQ(Pixel(c.x, c.y), c.inside ? 0xFF0000FFu : 0xFF000000u) << c.x << "," << c.y;
  compositor.DrawBook(indices, 64, 48, ColourTable(palette), {}, true);
  EXPECT_EQ(Pixel(60, 40), 0xFF0000FFu);
}

TEST_F(CompositorTest, ConvertHonoursThePitch) {
  std::array<uint32_t, 256> colours{};
  colours[1] = 0xFF0000FFu;
  std::vector<uint8_t> indices = {1, 0, 0, 1};
  std::vector<uint8_t> out(2 * 12, 0xEE);  // rows of 12 bytes for 2 pixels
  ConvertIndexedFrame(indices, 2, 2, colours, out.data(), 12);
  auto at = [&](int y, int x) { return reinterpret_cast<uint32_t*>(out.data() + y * 12)[x]; };
  EXPECT_EQ(at(0, 0), 0xFF0000FFu);
  EXPECT_EQ(at(1, 1), 0xFF0000FFu);
  EXPECT_EQ(out[8], 0xEE);  // padding untouched

  // Two pixels of each of two source rows 3 bytes apart.
  std::vector<uint8_t> wide = {0, 1, 9, 1, 0, 9};
  ConvertIndexedFrame(wide, 2, 2, colours, out.data(), 12, 3);
  EXPECT_EQ(at(0, 0), 0u);
  EXPECT_EQ(at(0, 1), 0xFF0000FFu);
  EXPECT_EQ(at(1, 0), 0xFF0000FFu);
  EXPECT_EQ(at(1, 1), 0u);
}

TEST_F(CompositorTest, MoviesUploadOnlyWhenThePictureChanges) {
  std::vector<uint32_t> pixels(4 * 2, 0xFF00FF00u);
  bk::MoviePicture picture{reinterpret_cast<const uint8_t*>(pixels.data()), 4, 2, 16, 100};
  MovieOnScreen movie{7, &picture, 3, 4};
  FrameCompositor compositor(renderer_.get());

  compositor.DrawMovies({&movie, 1}, 64, 48);
  compositor.DrawMovies({&movie, 1}, 64, 48);
  EXPECT_EQ(compositor.MovieUploads(), 1);
  EXPECT_EQ(Pixel(3, 4), 0xFF00FF00u);
  EXPECT_EQ(Pixel(7, 4), 0xFF000000u);

  picture.time = 200;
  compositor.DrawMovies({&movie, 1}, 64, 48);
  EXPECT_EQ(compositor.MovieUploads(), 2);

  compositor.DrawMovies({}, 64, 48);  // no longer on screen: texture dropped
  EXPECT_EQ(compositor.MovieTextureCount(), 0u);
}

TEST_F(CompositorTest, FadeDarkensTheWholeCanvas) {
  SDL_SetRenderDrawColor(renderer_.get(), 200, 100, 50, 255);
  SDL_RenderClear(renderer_.get());
  FrameCompositor compositor(renderer_.get());
  compositor.DrawFade(128, 64, 48);
  uint32_t p = Pixel(30, 30);
  EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 100, 2);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 50, 2);
  compositor.DrawFade(-1, 64, 48);  // no overlay: unchanged
  EXPECT_EQ(Pixel(30, 30), p);
}

TEST_F(CompositorTest, BusyCursorSitsOnItsHotspot) {
  FrameCompositor compositor(renderer_.get());
  compositor.DrawBusyCursor(0, 20, 20);
  // Frame 0, row 2 has white pixels at 10 and 11; the hotspot (8, 8) sits on the pointer.
  EXPECT_EQ(Pixel(20 - 8 + 10, 20 - 8 + 2), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(20 - 8 + 9, 20 - 8 + 2), 0xFF000000u);  // transparent there
}

TEST(FadeOverlay, AlphaRules) {
  // Half of a 3.4 s fade-out: 127.5 rounds up.
  EXPECT_EQ(FadeOverlayAlpha(0.5, true, 1.7, 3.4, 0.4, 0), 128);
  EXPECT_EQ(FadeOverlayAlpha(1.0, true, 3.4, 3.4, 0.4, 0), 255);
  EXPECT_EQ(FadeOverlayAlpha(0, true, 0, 3.4, 0.4, 0), -1);  // nothing before the first step
  // Fade-in: the frame remainder moves it on between steps.
  EXPECT_EQ(FadeOverlayAlpha(1.0, false, 0, 0, 3.4, 0), 255);
  EXPECT_EQ(FadeOverlayAlpha(0.5, false, 0, 0, 3.4, 1.7), 0);
  EXPECT_EQ(FadeOverlayAlpha(0.2, false, 0, 0, 0, 0.1), 51);  // no length: the level itself
}

}  // namespace
}  // namespace port

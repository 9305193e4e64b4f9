#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "book/movie_playback.h"
#include "render/damage.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace port {

// A 256-entry table of opaque ARGB8888 colours built from 768 palette bytes (red, green, blue).
std::array<uint32_t, 256> ColourTable(std::span<const uint8_t, 768> palette);

// Writes an 8-bit indexed picture as ARGB8888 through the colour table, honouring the
// destination pitch in bytes. The source rows are `srcPitch` bytes apart (`width` when 0).
void ConvertIndexedFrame(std::span<const uint8_t> indices, int width, int height,
                         const std::array<uint32_t, 256>& colours, uint8_t* dst, int dstPitch,
                         int srcPitch = 0);

// One movie on screen this frame, keyed by its playback's identity (bk::MoviePlayback::Identity)
// so its texture is kept between frames and never shown for another movie.
struct MovieOnScreen {
  uint64_t key = 0;
  const bk::MoviePicture* picture = nullptr;  // none: nothing drawn this frame, entry kept
  int x = 0;                                  // canvas position of the picture's top-left corner
  int y = 0;
};

// Opacity of the fade overlay, or -1 when nothing is drawn. `fadingOut` is true while a page
// switch waits for its fade-out (and its length is positive).
int FadeOverlayAlpha(double fadeLevel, bool fadingOut, double fadeElapsed, double fadeOutSeconds,
                     double fadeInSeconds, double frameRemainder);

struct TextureDeleter {
  void operator()(SDL_Texture* texture) const;
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// The SDL half of drawing a frame: the book picture through its palette into one reused
// streaming texture, movie textures uploaded only when their picture changes, the fade overlay
// and the busy cursor. Creation failures are retried on the next frame.
class FrameCompositor {
 public:
  explicit FrameCompositor(SDL_Renderer* renderer) : renderer_(renderer) {}

  // Starts a frame on a black picture.
  void BeginFrame();
  // Shows the frame drawn since BeginFrame.
  void Present();

  // Draws the 8-bit book picture at (0, 0). Only the `changed` rectangles are converted and
  // uploaded, the rest of the texture being kept from earlier frames; with `all` (or a new
  // texture) every pixel is.
  void DrawBook(std::span<const uint8_t> indices, int width, int height,
                const std::array<uint32_t, 256>& colours, std::span<const CanvasRect> changed,
                bool all);
  // The texture half of DrawBook: brings the book's texture up to date without drawing it.
  // False when there is no texture to draw this frame.
  bool UploadBook(std::span<const uint8_t> indices, int width, int height,
                  const std::array<uint32_t, 256>& colours, std::span<const CanvasRect> changed,
                  bool all);

  // Draws the movies in order and forgets the textures of movies no longer listed.
  void DrawMovies(std::span<const MovieOnScreen> movies, int canvasWidth, int canvasHeight);

  void DrawFade(int alpha, int canvasWidth, int canvasHeight);
  void DrawBusyCursor(int frame, int mouseX, int mouseY);

  // A page change drops every movie texture.
  void ForgetMovies() { movies_.clear(); }
  size_t MovieTextureCount() const { return movies_.size(); }
  int MovieUploads() const { return movieUploads_; }

 private:
  struct MovieTexture {
    TexturePtr texture;
    int width = 0;
    int height = 0;
    int64_t time = -1;
  };

  SDL_Renderer* renderer_;
  TexturePtr frame_;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  std::map<uint64_t, MovieTexture> movies_;
  std::array<TexturePtr, 4> busy_;
  std::array<std::pair<int, int>, 4> busyHotspots_{};
  int movieUploads_ = 0;
};

}  // namespace port

/*
 * Draws each frame through SDL. BeginFrame clears to black. DrawBook and UploadBook convert the
 * 8-bit book canvas through a palette table into one streaming texture, rectangle by rectangle.
 * DrawMovies draws movie pictures from textures cached per playback key, DrawFade lays a
 * translucent black overlay, and DrawBusyCursor draws a cursor frame built on first use; Present
 * then shows the result. Textures live in the compositor between frames; one whose creation failed
 * stays null and is tried again on the next call.
 */
#include "render/compositor.h"

#include <SDL.h>

#include <cmath>
#include <set>

#include "book/screen.h"
#include "render/busy_cursor.h"

namespace port {
namespace {

// A movie picture at least as wide as the book's screen owns the whole screen.
constexpr int kFullWidthMovie = bk::kScreenWidth;

}  // namespace

void TextureDeleter::operator()(SDL_Texture* texture) const {
  SDL_DestroyTexture(texture);
}

// Entry i takes red, green and blue from bytes 3i..3i+2 with alpha FF; for example, 0x10, 0x20,
// 0x30 give 0xFF102030.
std::array<uint32_t, 256> ColourTable(std::span<const uint8_t, 768> palette) {
  std::array<uint32_t, 256> table{};
  for (size_t i = 0; i < 256; ++i) {
    table[i] = 0xFF000000u | static_cast<uint32_t>(palette[3 * i]) << 16 |
               static_cast<uint32_t>(palette[3 * i + 1]) << 8 | palette[3 * i + 2];
  }
  return table;
}

void ConvertIndexedFrame(std::span<const uint8_t> indices, int width, int height,
                         const std::array<uint32_t, 256>& colours, uint8_t* dst, int dstPitch,
                         int srcPitch) {
  const uint8_t* src = indices.data();
  // `srcPitch` lets a sub-rectangle be read from the full canvas, and `dstPitch` is a byte stride,
  // so each destination row is found by byte offset.
  if (srcPitch <= 0) srcPitch = width;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dstPitch);
    const uint8_t* in = src + static_cast<ptrdiff_t>(y) * srcPitch;
    for (int x = 0; x < width; ++x)
      row[x] = colours[in[x]];
  }
}

int FadeOverlayAlpha(double fadeLevel, bool fadingOut, double fadeElapsed, double fadeOutSeconds,
                     double fadeInSeconds, double frameRemainder) {
  // A fade level of zero or below means no overlay at all.
  if (fadeLevel <= 0) return -1;
  // Half steps round away from zero, so half of a fade-out is 128.
  if (fadingOut) {
    // Opacity grows with the elapsed time plus the unrendered remainder; 0.25 s of a 0.5 s fade
    // gives 127.5, which rounds to 128.
    double a = (fadeElapsed + frameRemainder) / fadeOutSeconds;
    if (a < 0) return 0;
    if (a >= 1) return 255;
    return static_cast<int>(std::lround(a * 255));
  }
  // The remainder is taken off the level at the fade-in rate; for example, level 0.6 with 0.1 s
  // over 1 s gives 0.5, which becomes 128.
  double a = fadeInSeconds > 0 ? fadeLevel - frameRemainder / fadeInSeconds : fadeLevel;
  if (a <= 0) return 0;
  if (a > 1) return 255;
  return static_cast<int>(std::lround(a * 255));
}

void FrameCompositor::BeginFrame() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
}

void FrameCompositor::Present() {
  SDL_RenderPresent(renderer_);
}

void FrameCompositor::DrawBook(std::span<const uint8_t> indices, int width, int height,
                               const std::array<uint32_t, 256>& colours,
                               std::span<const CanvasRect> changed, bool all) {
  if (!UploadBook(indices, width, height, colours, changed, all)) return;
  SDL_Rect dst{0, 0, width, height};
  SDL_RenderCopy(renderer_, frame_.get(), nullptr, &dst);
}

bool FrameCompositor::UploadBook(std::span<const uint8_t> indices, int width, int height,
                                 const std::array<uint32_t, 256>& colours,
                                 std::span<const CanvasRect> changed, bool all) {
  // A new texture's contents are undefined, so a size change, or no texture yet, forces a full
  // upload.
  if (!frame_ || frameWidth_ != width || frameHeight_ != height) {
    frame_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   width, height));
    frameWidth_ = width;
    frameHeight_ = height;
    all = true;
  }
  if (!frame_) return false;
  const CanvasRect whole{0, 0, width, height};
  if (all) changed = std::span(&whole, 1);
  // Each rectangle is converted straight into the locked texture: no copy of its own to upload,
  // so a frame that changed everywhere costs what converting the canvas once costs.
  for (const CanvasRect& r : changed) {
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    // Empty or inverted rectangles are skipped.
    if (w <= 0 || h <= 0) continue;
    SDL_Rect area{r.left, r.top, w, h};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame_.get(), &area, &pixels, &pitch) != 0) {
      // A lock failure during a full upload leaves the texture unusable, so it returns false. A
      // failure on one partial rectangle only keeps that area's old pixels.
      if (all) return false;
      continue;
    }
    // The source starts at top·width + left and its rows are `width` apart. For example, (10, 5)
    // on a 640-wide canvas starts at 3210.
    ConvertIndexedFrame(indices.subspan(static_cast<size_t>(r.top) * static_cast<size_t>(width) +
                                        static_cast<size_t>(r.left)),
                        w, h, colours, static_cast<uint8_t*>(pixels), pitch, width);
    SDL_UnlockTexture(frame_.get());
  }
  return true;
}

void FrameCompositor::DrawMovies(std::span<const MovieOnScreen> movies, int canvasWidth,
                                 int canvasHeight) {
  std::set<uint64_t> seen;
  for (const MovieOnScreen& movie : movies) {
    // Every listed key counts as seen, even one without a picture, so its texture survives this
    // frame.
    seen.insert(movie.key);
    if (!movie.picture) continue;
    const bk::MoviePicture& picture = *movie.picture;
    const int width = static_cast<int>(picture.width);
    const int height = static_cast<int>(picture.height);
    MovieTexture& entry = movies_[movie.key];
    if (entry.texture && (entry.width != width || entry.height != height)) {
      entry.texture.reset();
    }
    if (!entry.texture) {
      entry.texture.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_STREAMING, width, height));
      entry.width = width;
      entry.height = height;
      // A time of -1 forces the first upload.
      entry.time = -1;
    }
    // Uploads only when the picture's time changed; `movieUploads_` counts them.
    if (entry.texture && entry.time != picture.time) {
      SDL_UpdateTexture(entry.texture.get(), nullptr, picture.pixels,
                        static_cast<int>(picture.pitch));
      entry.time = picture.time;
      ++movieUploads_;
    }
    if (width >= kFullWidthMovie) {
      // A full-width movie owns the screen: black out what the book shows beside it.
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_Rect left{0, 0, movie.x, canvasHeight};
      // The right strip runs from the picture's right edge to the canvas edge.
      SDL_Rect right{movie.x + width, 0, canvasWidth - (movie.x + width), canvasHeight};
      SDL_RenderFillRect(renderer_, &left);
      SDL_RenderFillRect(renderer_, &right);
    }
    SDL_Rect dst{movie.x, movie.y, width, height};
    SDL_RenderCopy(renderer_, entry.texture.get(), nullptr, &dst);
  }
  // Textures of movies missing from this frame's list are dropped.
  std::erase_if(movies_, [&seen](const auto& entry) { return !seen.count(entry.first); });
}

void FrameCompositor::DrawFade(int alpha, int canvasWidth, int canvasHeight) {
  if (alpha < 0) return;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, static_cast<uint8_t>(alpha));
  SDL_Rect all{0, 0, canvasWidth, canvasHeight};
  SDL_RenderFillRect(renderer_, &all);
  // Restoring no blending keeps later fills opaque.
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
}

void FrameCompositor::DrawBusyCursor(int frame, int mouseX, int mouseY) {
  frame %= kBusyCursorFrames;
  TexturePtr& texture = busy_[static_cast<size_t>(frame)];
  // Each frame's texture and hotspot are built once and then reused.
  if (!texture) {
    BusyCursorImage image = BusyCursorFrame(frame);
    busyHotspots_[static_cast<size_t>(frame)] = {image.hotspotX, image.hotspotY};
    texture.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                    kBusyCursorSize, kBusyCursorSize));
    if (!texture) return;
    SDL_UpdateTexture(texture.get(), nullptr, image.argb.data(),
                      kBusyCursorSize * static_cast<int>(sizeof(uint32_t)));
    // Blending lets the transparent pixels show what lies beneath.
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
  }
  auto [hotX, hotY] = busyHotspots_[static_cast<size_t>(frame)];
  // Offsetting by the hotspot puts the hotspot under the mouse.
  SDL_Rect dst{mouseX - hotX, mouseY - hotY, kBusyCursorSize, kBusyCursorSize};
  SDL_RenderCopy(renderer_, texture.get(), nullptr, &dst);
}

}  // namespace port

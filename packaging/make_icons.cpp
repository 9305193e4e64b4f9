// Build step: writes the game's icon (the picture the window shows) as PNG files for the
// desktop, OUTDIR/hicolor/<N>x<N>/apps/tottles.png for each size.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/window_icon.h"

namespace {

// Lets a Surface free itself through SDL on every return path, including main's early error
// returns.
struct SurfaceFree {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// pitch is in bytes and may exceed w * 4, so the row is found by its byte offset before it is
// indexed as 32-bit pixels.
uint32_t PixelAt(const SDL_Surface& surface, int x, int y) {
  const auto* row = static_cast<const uint8_t*>(surface.pixels) + y * surface.pitch;
  return reinterpret_cast<const uint32_t*>(row)[x];
}

// Each output pixel averages the source pixels it covers (colour weighted by opacity), so the
// small sizes keep the book's shape and the large ones keep its hard pixel edges.
Surface Resample(const SDL_Surface& source, int size) {
  Surface out(SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!out) return out;
  const int from = source.w;
  for (int y = 0; y < size; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
    for (int x = 0; x < size; ++x) {
      // The source's pixel range for this output pixel. For example, with a 32-pixel source at
      // size 16, x = 3 covers columns 6 to 7. When size is larger than the source, the max keeps
      // at least one column, so source pixels repeat.
      int x0 = x * from / size;
      int y0 = y * from / size;
      int x1 = std::max(x0 + 1, (x + 1) * from / size);
      int y1 = std::max(y0 + 1, (y + 1) * from / size);
      uint64_t a = 0, r = 0, g = 0, b = 0, n = 0;
      for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
          uint32_t p = PixelAt(source, sx, sy);
          uint32_t alpha = p >> 24;
          a += alpha;
          r += ((p >> 16) & 0xFF) * alpha;
          g += ((p >> 8) & 0xFF) * alpha;
          b += (p & 0xFF) * alpha;
          ++n;
        }
      }
      uint32_t pixel = 0;
      // Colour is divided by the summed alpha rather than the pixel count, so transparent pixels
      // do not darken edges. For example, an opaque red pixel next to a transparent one gives
      // alpha 255 / 2 = 127 and red 255 * 255 / 255 = 255. A fully transparent block stays 0.
      if (a > 0) {
        pixel = static_cast<uint32_t>(a / n) << 24 | static_cast<uint32_t>(r / a) << 16 |
                static_cast<uint32_t>(g / a) << 8 | static_cast<uint32_t>(b / a);
      }
      row[x] = pixel;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons OUTDIR\n");
    return 2;
  }
  // Exits with 1 on any SDL failure, and with 2 on wrong usage above.
  Surface icon(port::CreateWindowIconSurface());
  if (!icon) {
    std::fprintf(stderr, "make_icons: %s\n", SDL_GetError());
    return 1;
  }
  // A failure of create_directories is ignored here; it shows up as the IMG_SavePNG error for that
  // size, which ends the run.
  for (int size : {16, 32, 48, 64, 128, 256}) {
    std::string dim = std::to_string(size) + "x" + std::to_string(size);
    std::filesystem::path folder = std::filesystem::path(argv[1]) / "hicolor" / dim / "apps";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    Surface scaled = Resample(*icon, size);
    std::string file = (folder / "tottles.png").string();
    if (!scaled || IMG_SavePNG(scaled.get(), file.c_str()) != 0) {
      std::fprintf(stderr, "make_icons: %s: %s\n", file.c_str(), SDL_GetError());
      return 1;
    }
  }
  return 0;
}

/*
 * Builds the window icon as a 32-by-32 SDL surface from a picture of characters held in the
 * program. CreateWindowIconSurface walks kIcon row by row and maps each character through Colour
 * to one ARGB8888 pixel. The caller owns the surface and frees it.
 */
#include "shell/window_icon.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>

namespace port {
namespace {

constexpr int kIconSize = 32;

// One character per pixel: '.' transparent, 'k' outline, 'c' cover, 'p' page, 'l' text line,
// 'r' ribbon.
constexpr const char* kIcon[kIconSize] = {
    "................................",  "................................",
    "................................",  "................................",
    "...kkkkkkkkkkk....kkkkkkkkkkk...",  "..kpppppppppppkkkkpppppppppppk..",
    "..kpppppppppppppkpppppppppppppk.",  "..kppllllllllpppkpppllllllllppk.",
    "..kpppppppppppppkpppppppppppppk.",  "..kppllllllllpppkpppllllllllppk.",
    "..kpppppppppppppkpppppppppppppk.",  "..kppllllllpppppkpppllllllllppk.",
    "..kpppppppppppppkpppppppppppppk.",  "..kppllllllllpppkpppllllllpppkk.",
    "..kpppppppppppppkpppppppppppppk.",  "..kppllllllllpppkpppllllllllppk.",
    "..kpppppppppppppkpppppppppppppk.",  "..kppllllllllpppkpppllllllllppk.",
    "..kpppppppppppppkpppppppppppppk.",  "..kppllllllpppppkpppllllllllppk.",
    "..kpppppppppppppkpppppppppppppk.",  "..kppppppppppppprpppppppppppppk.",
    ".kccccccccccccckrkcccccccccccccck", ".kccccccccccccckrkcccccccccccccck",
    "..kkkkkkkkkkkkkkrkkkkkkkkkkkkkk.",  "................r...............",
    "...............rr...............",  "................................",
    "................................",  "................................",
    "................................",  "................................",
};

// Maps one picture character to a pixel in the surface's ARGB8888 layout. Any character outside
// the legend, '.' included, gives 0, a fully transparent pixel.
uint32_t Colour(char c) {
  switch (c) {
    case 'k':
      return 0xFF2B1B0Eu;
    case 'c':
      return 0xFF8A4B22u;
    case 'p':
      return 0xFFF6EBD2u;
    case 'l':
      return 0xFF9A8F7Au;
    case 'r':
      return 0xFFC0282Du;
    default:
      return 0x00000000u;
  }
}

}  // namespace

SDL_Surface* CreateWindowIconSurface() {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, kIconSize, kIconSize, 32, SDL_PIXELFORMAT_ARGB8888);
  // When SDL cannot allocate the surface, the caller gets null and no icon.
  if (!surface) return nullptr;
  for (int y = 0; y < kIconSize; ++y) {
    // Rows are reached through pitch, because SDL may pad each row beyond 32 * 4 bytes.
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
    // A row shorter than 32 characters is padded with transparent pixels instead of being read
    // past its end.
    size_t len = std::strlen(kIcon[y]);
    for (int x = 0; x < kIconSize; ++x) {
      row[x] = static_cast<size_t>(x) < len ? Colour(kIcon[y][x]) : 0;
    }
  }
  return surface;
}

}  // namespace port

/*
 * Reads images through SDL2_image into packed byte arrays, writes RGB or 8-bit palettized PNGs,
 * maps colours to and from a game palette, and parses GIMP palette text. Every SDL surface is held
 * in a unique_ptr whose deleter frees it, so each early return releases it. Reading and writing
 * both go through CopyRows, which moves packed rows between the caller's buffers and a surface
 * whose rows may be padded. Failures store their message through Fail in the optional error string
 * and return false or nothing.
 */
#include "tools/image_io.h"

#include <cstdio>

#include "base/text.h"

#include <SDL.h>
#include <SDL_image.h>

#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace varrok {

namespace {

// Lets std::unique_ptr free SDL surfaces with SDL_FreeSurface.
struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Writes the message only when the caller passed an error string; returning false lets bool
// functions end with return Fail(...).
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// A palettized PNG with a tRNS chunk carries its transparency in the palette's alpha values.
bool HasTranslucentColour(const SDL_Palette* palette) {
  // Any entry below 255 counts, even one that no pixel uses.
  for (int i = 0; i < palette->ncolors; ++i) {
    if (palette->colors[i].a != 255) return true;
  }
  return false;
}

// Copies width * bytesPerPixel bytes of every row between a packed buffer and a surface whose
// rows may be padded.
void CopyRows(const SDL_Surface* surface, size_t rowBytes, const uint8_t* from, uint8_t* to,
              bool toSurface) {
  // Only one of from and to is used, chosen by toSurface, and rowBytes must not exceed the pitch.
  // For a 3-pixel RGB row, rowBytes is 9 while the pitch can be 12; the padding bytes are never
  // touched.
  for (int y = 0; y < surface->h; ++y) {
    uint8_t* row =
        static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch;
    if (toSurface) {
      std::memcpy(row, from + y * rowBytes, rowBytes);
    } else {
      std::memcpy(to + y * rowBytes, row, rowBytes);
    }
  }
}

}  // namespace

// Indices and the file's palette are kept only for 8-bit palettized files. The rgb plane always
// comes from one conversion to RGBA32, whatever the source format, and the alpha plane is filled
// only when the source has an alpha mask, a colour key or a palette entry that is not fully
// opaque.
std::optional<Image> LoadImage(std::string_view path, std::string* error) {
  Surface loaded(IMG_Load(std::string(path).c_str()));
  if (!loaded) {
    Fail(error, "cannot read image " + std::string(path) + ": " + IMG_GetError());
    return std::nullopt;
  }
  Image image;
  image.width = static_cast<uint32_t>(loaded->w);
  image.height = static_cast<uint32_t>(loaded->h);
  // Widened before multiplying so that large dimensions cannot overflow 32 bits.
  const size_t pixels = size_t{image.width} * image.height;
  const SDL_Palette* palette = loaded->format->palette;
  if (palette && loaded->format->BitsPerPixel == 8) {
    image.indices.resize(pixels);
    // Each index is one byte, so the row length is the width; the source's row padding is skipped.
    CopyRows(loaded.get(), image.width, nullptr, image.indices.data(), false);
    // All ncolors entries are copied, whether or not any pixel uses them.
    for (int i = 0; i < palette->ncolors; ++i) {
      image.paletteRgb.insert(image.paletteRgb.end(),
                              {palette->colors[i].r, palette->colors[i].g, palette->colors[i].b});
    }
  }
  // One conversion gives both the colours and, where the file has any, the transparency.
  Surface rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
  if (!rgba) {
    Fail(error, "cannot convert image " + std::string(path) + ": " + SDL_GetError());
    return std::nullopt;
  }
  // RGBA32 stores R, G, B, A in that byte order in memory on any platform, so offsets 0 to 3 below
  // are those channels.
  std::vector<uint8_t> rgbaBytes(pixels * 4);
  CopyRows(rgba.get(), size_t{image.width} * 4, nullptr, rgbaBytes.data(), false);
  // Made whole rather than grown: GCC 12 at -O3 warns about a null pointer when resize() grows
  // an empty vector.
  image.rgb = std::vector<uint8_t>(pixels * 3);
  // Drops the fourth byte of each pixel to pack RGB.
  for (size_t p = 0; p < pixels; ++p) {
    image.rgb[p * 3] = rgbaBytes[p * 4];
    image.rgb[p * 3 + 1] = rgbaBytes[p * 4 + 1];
    image.rgb[p * 3 + 2] = rgbaBytes[p * 4 + 2];
  }
  uint32_t colourKey = 0;
  // SDL_GetColorKey returns 0 only when the surface has a colour key.
  const bool keyed = SDL_GetColorKey(loaded.get(), &colourKey) == 0;
  // A colour key shows up as alpha 0 in the RGBA conversion, which is why a keyed file gets an
  // alpha plane.
  if (loaded->format->Amask != 0 || keyed || (palette && HasTranslucentColour(palette))) {
    image.alpha.resize(pixels);
    for (size_t p = 0; p < pixels; ++p)
      image.alpha[p] = rgbaBytes[p * 4 + 3];
  }
  return image;
}

// rgb must hold width * height * 3 bytes; it is copied row by row into the surface's padded rows.
bool SavePngRgb(std::string_view path, uint32_t width, uint32_t height,
                std::span<const uint8_t> rgb, std::string* error) {
  Surface surface(SDL_CreateRGBSurfaceWithFormat(
      0, static_cast<int>(width), static_cast<int>(height), 24, SDL_PIXELFORMAT_RGB24));
  if (!surface) return Fail(error, std::string("cannot create picture: ") + SDL_GetError());
  CopyRows(surface.get(), size_t{width} * 3, rgb.data(), nullptr, true);
  if (IMG_SavePNG(surface.get(), std::string(path).c_str()) != 0) {
    return Fail(error, "cannot write " + std::string(path) + ": " + IMG_GetError());
  }
  return true;
}

bool SavePngIndexed(std::string_view path, uint32_t width, uint32_t height,
                    std::span<const uint8_t> indices, std::span<const uint8_t> paletteRgb,
                    std::string* error) {
  Surface surface(SDL_CreateRGBSurfaceWithFormat(
      0, static_cast<int>(width), static_cast<int>(height), 8, SDL_PIXELFORMAT_INDEX8));
  if (!surface) return Fail(error, std::string("cannot create picture: ") + SDL_GetError());
  std::array<SDL_Color, 256> colours{};
  // Entries beyond 256 are ignored, and only the first count palette entries are set on the
  // surface, each fully opaque.
  const size_t count = std::min<size_t>(paletteRgb.size() / 3, colours.size());
  for (size_t i = 0; i < count; ++i) {
    colours[i] = SDL_Color{paletteRgb[i * 3], paletteRgb[i * 3 + 1], paletteRgb[i * 3 + 2], 255};
  }
  SDL_SetPaletteColors(surface->format->palette, colours.data(), 0, static_cast<int>(count));
  // indices must hold width * height bytes, one per pixel.
  CopyRows(surface.get(), width, indices.data(), nullptr, true);
  if (IMG_SavePNG(surface.get(), std::string(path).c_str()) != 0) {
    return Fail(error, "cannot write " + std::string(path) + ": " + IMG_GetError());
  }
  return true;
}

std::vector<uint8_t> MapToPalette(std::span<const uint8_t> rgb, const Palette& palette,
                                  std::span<const uint8_t> alpha) {
  std::vector<uint8_t> out(rgb.size() / 3);
  // Pictures repeat colours a lot; remember each colour's answer.
  std::unordered_map<uint32_t, uint8_t> nearest;
  for (size_t p = 0; p < out.size(); ++p) {
    // A non-empty alpha must have one byte per pixel.
    if (!alpha.empty() && alpha[p] < 128) {
      out[p] = 0;
      continue;
    }
    const uint8_t* c = &rgb[p * 3];
    // Packs the colour into 24 bits as a cache key, e.g. (1, 2, 3) becomes 0x010203.
    const uint32_t key = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
    auto found = nearest.find(key);
    if (found == nearest.end()) {
      // Starting at index 1 keeps 0 for transparent pixels only; the strict < keeps the lowest
      // index when distances tie.
      int best = 1;
      int bestDistance = INT32_MAX;
      for (int i = 1; i < static_cast<int>(kPaletteColors); ++i) {
        const int dr = c[0] - palette.rgb[static_cast<size_t>(i) * 3];
        const int dg = c[1] - palette.rgb[static_cast<size_t>(i) * 3 + 1];
        const int db = c[2] - palette.rgb[static_cast<size_t>(i) * 3 + 2];
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
          bestDistance = distance;
          best = i;
        }
      }
      found = nearest.emplace(key, static_cast<uint8_t>(best)).first;
    }
    out[p] = found->second;
  }
  return out;
}

// Each index selects the 3 bytes at index * 3 in the palette.
std::vector<uint8_t> ColoursOf(std::span<const uint8_t> indices, const Palette& palette) {
  std::vector<uint8_t> rgb(indices.size() * 3);
  for (size_t p = 0; p < indices.size(); ++p) {
    std::memcpy(&rgb[p * 3], &palette.rgb[size_t{indices[p]} * 3], 3);
  }
  return rgb;
}

// Marked valid so callers such as ToolPalette accept it as a usable palette.
Palette GreyRamp() {
  Palette palette;
  for (size_t i = 0; i < kPaletteColors; ++i) {
    palette.rgb[i * 3] = palette.rgb[i * 3 + 1] = palette.rgb[i * 3 + 2] = static_cast<uint8_t>(i);
  }
  palette.valid = true;
  return palette;
}

std::optional<std::vector<std::array<uint8_t, 3>>> ParseGimpPalette(std::string_view text,
                                                                    std::string* error) {
  std::vector<std::array<uint8_t, 3>> colours;
  size_t start = 0;
  int lineNumber = 0;
  bool header = false;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may end without a newline.
    if (end == std::string_view::npos) end = text.size();
    std::string line(port::TrimSpace(text.substr(start, end - start)));
    // When end is the text's size, start goes past it and the loop ends.
    start = end + 1;
    ++lineNumber;
    // The very first line must be the header; a blank first line also fails, since it trims to an
    // empty string.
    if (!header) {
      if (line != "GIMP Palette") {
        Fail(error, "not a GIMP palette (no \"GIMP Palette\" line)");
        return std::nullopt;
      }
      header = true;
      continue;
    }
    // rfind(prefix, 0) == 0 is a starts-with test.
    if (line.empty() || line[0] == '#' || line.rfind("Name:", 0) == 0 ||
        line.rfind("Columns:", 0) == 0) {
      continue;
    }
    int r = -1;
    int g = -1;
    int b = -1;
    // Only the first three integers are read, so a trailing colour name is ignored; a value such
    // as 300 or a missing component rejects the line.
    if (std::sscanf(line.c_str(), "%d %d %d", &r, &g, &b) != 3 || r < 0 || r > 255 || g < 0 ||
        g > 255 || b < 0 || b > 255) {
      Fail(error, "line " + std::to_string(lineNumber) + " is not a colour: " + line);
      return std::nullopt;
    }
    // Checked before pushing, so exactly 256 colours pass and the 257th fails.
    if (colours.size() == kPaletteColors) {
      Fail(error, "more than 256 colours");
      return std::nullopt;
    }
    colours.push_back({static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
  }
  // Reached with no header only for empty text, where the loop never runs.
  if (!header) {
    Fail(error, "not a GIMP palette (no \"GIMP Palette\" line)");
    return std::nullopt;
  }
  return colours;
}

}  // namespace varrok

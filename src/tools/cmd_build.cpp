/*
 * Builds an archive from a JSON manifest. Each known section is a list of entries, built in a
 * fixed order into one shared BuildContext, whose writer collects the resources. Then movies are
 * placed, the outline is built, and the writer saves the archive to disk. The context also carries
 * the manifest's folder, the output's folder, and what earlier sections built, such as palettes
 * and bitmap sizes. The first failing entry stops the build, and the error left in the context is
 * printed.
 */
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/file_io.h"
#include "base/print.h"
#include "formats/archive.h"
#include "formats/palette.h"
#include "formats/write/archive_writer.h"
#include "formats/write/bitmap_writer.h"
#include "formats/write/resource_writers.h"
#include "tools/build_anims.h"
#include "tools/build_manifest.h"
#include "tools/build_media.h"
#include "tools/build_pages.h"
#include "tools/commands.h"
#include "tools/image_io.h"
#include "tools/tool_util.h"

namespace {

using nlohmann::json;
using varrok::build::BuildContext;
using varrok::build::Entry;
using varrok::build::Where;

using Colour = std::array<uint8_t, 3>;

// Accepts "#rrggbb" (exactly seven characters, hex read by HexBytes) or a list of three unsigned
// integers 0 to 255. For example, [255, 128, 0] gives {255, 128, 0}, while [256, 0, 0], [-1, 0, 0]
// or "#fff" give nullopt.
std::optional<Colour> ParseColour(const json& value) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::optional<std::vector<uint8_t>> rgb =
        varrok::build::HexBytes(std::string_view(text).substr(1));
    if (!rgb) return std::nullopt;
    return Colour{(*rgb)[0], (*rgb)[1], (*rgb)[2]};
  }
  if (value.is_array() && value.size() == 3) {
    Colour rgb{};
    for (size_t c = 0; c < 3; ++c) {
      if (!value[c].is_number_unsigned() || value[c].get<uint64_t>() > 255) return std::nullopt;
      rgb[c] = static_cast<uint8_t>(value[c].get<uint64_t>());
    }
    return rgb;
  }
  return std::nullopt;
}

// The colours an entry of "palettes" gives, from whichever source it names.
std::optional<std::vector<Colour>> PaletteColours(Entry& e) {
  std::vector<Colour> colours;
  if (e.Has("image")) {
    std::optional<std::string> path = e.Path("image");
    if (!path) return std::nullopt;
    std::string error;
    std::optional<varrok::Image> image = varrok::LoadImage(*path, &error);
    if (!image) {
      e.Fail(error);
      return std::nullopt;
    }
    if (!image->Indexed()) {
      e.Fail(*path + " is not an 8-bit palettized image");
      return std::nullopt;
    }
    const std::vector<uint8_t>& rgb = image->paletteRgb;
    // At most kPaletteColors colours are taken, and a trailing partial triple is ignored. For
    // example, a 7-byte table gives two colours.
    for (size_t i = 0; i + 2 < rgb.size() && colours.size() < varrok::kPaletteColors; i += 3)
      colours.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
  } else if (e.Has("gimp")) {
    std::optional<std::string> path = e.Path("gimp");
    if (!path) return std::nullopt;
    std::optional<std::string> text = port::ReadTextFile(port::PathFromUtf8(*path));
    if (!text) {
      e.Fail("cannot read " + *path);
      return std::nullopt;
    }
    std::string error;
    std::optional<std::vector<Colour>> read = varrok::ParseGimpPalette(*text, &error);
    if (!read) {
      e.Fail(*path + ": " + error);
      return std::nullopt;
    }
    colours = std::move(*read);
  } else {
    // Neither image nor gimp: the caller has already checked that exactly one source is given, so
    // "colors" is the one present here.
    const json& list = e.At("colors");
    if (!list.is_array()) {
      e.Fail("\"colors\" must be a list");
      return std::nullopt;
    }
    for (size_t i = 0; i < list.size(); ++i) {
      std::optional<Colour> rgb = ParseColour(list[i]);
      if (!rgb) {
        e.Fail("colour " + std::to_string(i) + " is not \"#rrggbb\" or [r, g, b]");
        return std::nullopt;
      }
      colours.push_back(*rgb);
    }
  }
  return colours;
}

// Each field is read only when the one before it succeeded, so the first bad field is the one
// reported; BuildBitmap chains its reads the same way.
bool BuildPalette(Entry& e, BuildContext& context) {
  if (!e.CheckKeys({"id", "name", "flags", "image", "colors", "gimp", "first"})) return false;
  std::optional<uint32_t> id = e.Unsigned("id", 0xFFFF, std::nullopt);
  std::optional<uint32_t> first = id ? e.Unsigned("first", 255, 0) : std::nullopt;
  if (!first) return false;
  // The bools add as 0 or 1, so the sum is the number of sources given.
  if (e.Has("image") + e.Has("colors") + e.Has("gimp") != 1) {
    return e.Fail("needs one of \"image\", \"colors\" or \"gimp\"");
  }
  std::optional<std::vector<Colour>> colours = PaletteColours(e);
  if (!colours) return false;
  // The colours fill slots first to first+count-1, which must all lie below kPaletteColors, and at
  // least one colour is needed.
  if (colours->empty() || *first + colours->size() > varrok::kPaletteColors) {
    return e.Fail("gives " + std::to_string(colours->size()) +
                  " colours; a palette from \"first\" " + std::to_string(*first) + " takes 1 to " +
                  std::to_string(varrok::kPaletteColors - *first));
  }
  varrok::Palette palette;
  for (size_t i = 0; i < colours->size(); ++i) {
    // Each colour takes three bytes of the flat rgb table, so colour i lands at byte (first+i)*3.
    // Slots outside that range are left as the Palette was constructed.
    std::copy((*colours)[i].begin(), (*colours)[i].end(),
              palette.rgb.begin() + static_cast<ptrdiff_t>((*first + i) * 3));
  }
  palette.valid = true;
  // Kept by id so that a later bitmap can map a non-indexed image through it; a second palette
  // with the same id replaces the one kept here.
  context.palettes[static_cast<uint16_t>(*id)] = palette;
  return e.Add(varrok::kTagPalette, static_cast<uint16_t>(*id),
               *varrok::EncodePalette(palette, static_cast<uint16_t>(*first),
                                      static_cast<uint16_t>(colours->size())));
}

bool BuildBitmap(Entry& e, BuildContext& context) {
  if (!e.CheckKeys(
          {"id", "name", "flags", "image", "encoding", "lz", "window", "bytesPerRow", "palette"})) {
    return false;
  }
  std::optional<uint32_t> id = e.Unsigned("id", 0xFFFF, std::nullopt);
  std::optional<std::string> path = id ? e.Path("image") : std::nullopt;
  std::optional<std::string> encodingName = path ? e.Text("encoding", "rle8") : std::nullopt;
  std::optional<bool> lz = encodingName ? e.Flag("lz", false) : std::nullopt;
  // The window defaults to 4096 and may be up to 0x8000; it is read and checked even when lz is
  // false.
  std::optional<uint32_t> window = lz ? e.Unsigned("window", 0x8000, 4096) : std::nullopt;
  std::optional<uint32_t> bytesPerRow =
      window ? e.Unsigned("bytesPerRow", 0xFFFF, 0) : std::nullopt;
  if (!bytesPerRow) return false;
  varrok::BitmapEncoding encoding;
  // Only "raw" changes the mode; "rle8" leaves the encoding's default mode.
  if (*encodingName == "raw") {
    encoding.mode = varrok::BitmapDrawMode::Raw;
  } else if (*encodingName != "rle8") {
    return e.Fail("\"encoding\" must be \"raw\" or \"rle8\"");
  }
  encoding.lz = *lz;
  encoding.lzWindow = *window;
  encoding.bytesPerRow = static_cast<uint16_t>(*bytesPerRow);

  std::string error;
  std::optional<varrok::Image> image = varrok::LoadImage(*path, &error);
  if (!image) return e.Fail(error);
  std::vector<uint8_t> indices;
  if (image->Indexed()) {
    indices = std::move(image->indices);
  } else {
    if (!e.Has("palette")) {
      return e.Fail(*path + " is not 8-bit palettized: give \"palette\", the id of a palette");
    }
    std::optional<uint32_t> paletteId = e.Unsigned("palette", 0xFFFF, std::nullopt);
    if (!paletteId) return false;
    auto palette = context.palettes.find(static_cast<uint16_t>(*paletteId));
    if (palette == context.palettes.end()) {
      return e.Fail("no palette " + std::to_string(*paletteId) + " in \"palettes\"");
    }
    indices = varrok::MapToPalette(image->rgb, palette->second, image->alpha);
  }
  std::optional<std::vector<uint8_t>> bytes =
      varrok::EncodeBitmap(image->width, image->height, indices, encoding, &error);
  if (!bytes) return e.Fail(error);
  // Sizes are recorded for later sections, such as animations, that refer to bitmaps.
  context.bitmapSizes[static_cast<uint16_t>(*id)] = {image->width, image->height};
  return e.Add(varrok::kTagBitmap, static_cast<uint16_t>(*id), std::move(*bytes));
}

// Stores any file's bytes unchanged under a type tag given as four characters or as hex such as
// "0x12345678".
bool BuildFile(Entry& e, BuildContext&) {
  if (!e.CheckKeys({"type", "id", "name", "flags", "file"})) return false;
  std::optional<std::string> typeText = e.Text("type", std::nullopt);
  if (!typeText) return false;
  std::optional<uint32_t> type = varrok::ParseTypeTag(*typeText);
  if (!type) return e.Fail("\"type\" must be four characters or \"0xHHHHHHHH\"");
  std::optional<uint32_t> id = e.Unsigned("id", 0xFFFF, std::nullopt);
  std::optional<std::string> path = id ? e.Path("file") : std::nullopt;
  if (!path) return false;
  std::optional<std::vector<uint8_t>> data = port::ReadFile(port::PathFromUtf8(*path));
  if (!data) return e.Fail("cannot read " + *path);
  return e.Add(*type, static_cast<uint16_t>(*id), std::move(*data));
}

// Sections in the order they are built: bitmaps may name palettes built before them,
// animations bitmaps, and pages' anim items animations; movies get their final chunk offsets
// once everything is added.
struct Section {
  const char* name;
  bool (*build)(Entry& entry, BuildContext& context);
};
constexpr Section kSections[] = {
    {"palettes", BuildPalette},
    {"bitmaps", BuildBitmap},
    {"animations", varrok::build::BuildAnimation},
    {"sounds", varrok::build::BuildSound},
    {"movies", varrok::build::BuildMovie},
    {"files", BuildFile},
    {"pages", varrok::build::BuildPage},
};

// The whole manifest's shape is checked first, so an unknown or ill-typed key fails before any
// entry is built. Sections are then built in kSections order, not in the order their keys appear
// in the file.
bool Build(const json& manifest, BuildContext& context) {
  if (!manifest.is_object()) {
    context.error = "the manifest must be a JSON object";
    return false;
  }
  for (const auto& [key, value] : manifest.items()) {
    if (key == "outline") {
      if (!value.is_object()) {
        context.error = "\"outline\" must be an object";
        return false;
      }
      // The outline is only checked here; it is built last, after every section and the movie
      // placement.
      continue;
    }
    bool known = false;
    for (const Section& section : kSections)
      known = known || key == section.name;
    if (!known) {
      context.error = "unknown section \"" + key + "\"";
      return false;
    }
    if (!value.is_array()) {
      context.error = "\"" + key + "\" must be a list";
      return false;
    }
  }
  for (const Section& section : kSections) {
    if (!manifest.contains(section.name)) continue;
    const json& list = manifest[section.name];
    for (size_t i = 0; i < list.size(); ++i) {
      // Each entry carries its section name and position. The first failure returns false, leaving
      // its error in the context.
      Entry entry(list[i], Where(section.name, i, list[i]), context);
      if (!section.build(entry, context)) return false;
    }
  }
  if (!varrok::build::PlaceMovies(context)) return false;
  if (manifest.contains("outline")) {
    // Unlike list entries, the outline's location is the plain word "outline".
    Entry outline(manifest["outline"], "outline", context);
    if (!varrok::build::BuildOutline(outline, context)) return false;
  }
  return true;
}

}  // namespace

int CmdBuild(std::span<char*> args) {
  // Usage errors return 2; read, parse, build and write errors return 1.
  if (args.size() != 2) {
    port::PrintTo(stderr, "usage: vrk build MANIFEST OUT.VRK\n");
    return 2;
  }
  const std::string manifestPath = args[0];
  std::optional<std::string> text = port::ReadTextFile(port::PathFromUtf8(manifestPath));
  if (!text) {
    port::PrintTo(stderr, "vrk build: cannot read %s\n", manifestPath.c_str());
    return 1;
  }
  // The library reports parse errors only by exception; it is caught here, at the edge.
  json manifest;
  try {
    // The last argument lets the parser accept comments in the manifest. The nullptr means no
    // parse callback, and true asks for exceptions on error.
    manifest = json::parse(*text, nullptr, true, true);
  } catch (const json::parse_error& e) {
    port::PrintTo(stderr, "vrk build: %s: %s\n", manifestPath.c_str(), e.what());
    return 1;
  }
  BuildContext context;
  // Both folders come from the paths as given, so a bare file name gives an empty parent path.
  context.baseDir = port::PathFromUtf8(manifestPath).parent_path();
  context.outDir = port::PathFromUtf8(args[1]).parent_path();
  if (!Build(manifest, context)) {
    port::PrintTo(stderr, "vrk build: %s: %s\n", manifestPath.c_str(), context.error.c_str());
    return 1;
  }
  std::string error;
  // Nothing is written to disk until the whole manifest has built.
  if (!context.writer.WriteFile(args[1], &error)) {
    port::PrintTo(stderr, "vrk build: %s\n", error.c_str());
    return 1;
  }
  port::Print("%s: %zu resources\n", args[1], context.writer.Count());
  return 0;
}

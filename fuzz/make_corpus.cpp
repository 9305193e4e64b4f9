// Writes seed inputs for every fuzz target, made with the project's own writers, into
// <dir>/<target>/. Usage: make_corpus DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.h"
#include "formats/archive.h"
#include "formats/write/archive_writer.h"
#include "formats/write/bitmap_writer.h"
#include "formats/write/resource_writers.h"
#include "formats/write/text_writers.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Corpus {
 public:
  explicit Corpus(std::filesystem::path root) : root_(std::move(root)) {}

  void Add(std::string_view target, std::string_view name, const Bytes& bytes) {
    std::filesystem::path folder = root_ / target;
    std::filesystem::create_directories(folder);
    if (!port::WriteFile(folder / name, bytes)) {
      std::fprintf(stderr, "make_corpus: cannot write %s\n", (folder / name).c_str());
      ok_ = false;
    }
  }
  void AddText(std::string_view target, std::string_view name, std::string_view text) {
    Add(target, name, Bytes(text.begin(), text.end()));
  }
  bool Ok() const { return ok_; }

 private:
  std::filesystem::path root_;
  bool ok_ = true;
};

Bytes Picture(uint32_t width, uint32_t height) {
  Bytes pixels(size_t{width} * height);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint8_t>(i % 7 == 0 ? i : i / 5);
  return pixels;
}

void Bitmaps(Corpus& corpus) {
  const Bytes pixels = Picture(19, 7);
  struct Seed {
    const char* name;
    varrok::BitmapEncoding encoding;
  };
  const Seed seeds[] = {
      {"raw", {varrok::BitmapDrawMode::Raw, false, 0, 0}},
      {"raw_padded", {varrok::BitmapDrawMode::Raw, false, 0, 24}},
      {"rle8", {varrok::BitmapDrawMode::Rle8, false, 0, 0}},
      {"raw_lz128", {varrok::BitmapDrawMode::Raw, true, 128, 0}},
      {"rle8_lz1024", {varrok::BitmapDrawMode::Rle8, true, 1024, 0}},
      {"raw_lz4096", {varrok::BitmapDrawMode::Raw, true, 4096, 0}},
  };
  for (const Seed& seed : seeds) {
    corpus.Add("bitmap_fuzz", seed.name, *varrok::EncodeBitmap(19, 7, pixels, seed.encoding));
  }
  for (uint8_t window = 0; window < 9; window += 4) {
    Bytes input = {window};
    input.insert(input.end(), pixels.begin(), pixels.end());
    corpus.Add("lz_roundtrip_fuzz", "window" + std::to_string(window), input);
  }
}

void Palettes(Corpus& corpus) {
  varrok::Palette palette;
  for (size_t i = 0; i < palette.rgb.size(); ++i)
    palette.rgb[i] = static_cast<uint8_t>(i);
  corpus.Add("palette_fuzz", "full", *varrok::EncodePalette(palette));
  corpus.Add("palette_fuzz", "part", *varrok::EncodePalette(palette, 10, 2));
}

void Animations(Corpus& corpus) {
  corpus.Add("anim_fuzz", "ani", varrok::EncodeAni({{0, 0, 100, 80}, {0, 0, 0, 0}, 5}));
  corpus.Add("anim_fuzz", "sprites", *varrok::EncodeSpriteList({6, {7, 8, 0}}));
  const std::vector<varrok::Shape> shapes = {{128, 4, -4}, {129, 0, 0}};
  corpus.Add("anim_fuzz", "shapes", *varrok::EncodeShapes(shapes));
  const std::vector<varrok::AnimOp> ops = {{7, {0, 1}},   {5, {0, 10, 0xFF, 0xF0}},
                                           {3, {0, 6}},   {6, {}},
                                           {14, {0, 12}}, {15, {0, 0, 0, 2}}};
  corpus.Add("anim_fuzz", "script", *varrok::EncodeAnimScript(ops));
}

void Pages(Corpus& corpus) {
  varrok::ItemRecord hotspot;
  hotspot.rect = {0, 0, 640, 480};
  hotspot.type = varrok::kItemHotspot;
  hotspot.itemId = 1;
  hotspot.name = "hotspot";
  hotspot.properties = {{102, {0, 14, 0, 1, 0, 0, 0, 0}}, {116, {}}, {404, {0, 0, 0, 0}}};
  varrok::ItemRecord anim = hotspot;
  anim.type = varrok::kItemAnim;
  anim.resourceId = 500;
  anim.name = "";
  anim.properties = {{104, Bytes(20, 1)}};
  const std::vector<varrok::ItemRecord> records = {hotspot, anim};
  corpus.Add("page_fuzz", "items", *varrok::EncodeItemList(records));
  varrok::PageCode code;
  code.code = {0x01, 0xF0, 0x00, 0x22, 0x05, 0x01, 0x00, 0x03, 0x07, 0x08};
  code.strings = {{0, "AB"}, {5, "C"}, {0xF000, "x"}};
  corpus.Add("page_fuzz", "code", *varrok::EncodePageCode(code));
}

void Archives(Corpus& corpus) {
  varrok::ArchiveWriter writer;
  writer.Add(varrok::kTagBitmap, 1, {1, 2, 3}, "one", 1);
  writer.Add(varrok::kTagBitmap, 2, {1, 2, 3});
  writer.Add(varrok::kTagPalette, 1, {0, 0, 0, 0}, "pal");
  writer.Add(varrok::kTagAnimation, 300, {9});
  corpus.Add("archive_fuzz", "small", *writer.Build());
  varrok::ArchiveWriter empty;
  corpus.Add("archive_fuzz", "empty", *empty.Build());
}

void Texts(Corpus& corpus) {
  varrok::Outline outline;
  outline.bookInfo = {{"title", "Demo"}, {"xRes", "640"}};
  outline.proxies = {{"Menu", {"MENU.VRK", 3}}};
  outline.globals = {{"xnStart", "1"}};
  outline.pageSections = {{"English.Play", {{"p1", "A.VRK", true}, {"p2", "//CD/B.VRK", false}}}};
  corpus.AddText("outline_fuzz", "written", *varrok::WriteOutline(outline));
  corpus.AddText("outline_fuzz", "quirks",
                 "k = \"A.VRK\"\n  ; comment\n[Proxies]  \nA = \"X;5\"\nB = \"X\";5\n"
                 "[Globals]\ng = \"true\";\nh = x;;\n[Languages]\nE = 1\n");
  const std::vector<varrok::MovieManifestEntry> movies = {
      {0x0123456789abcdefull, "DEMO_00001234.mp4", 600, 1200, true, 320, 240}};
  corpus.AddText("manifest_fuzz", "manifest", varrok::WriteMovieManifest(movies));
  corpus.Add("manifest_fuzz", "moov", {0, 0, 0, 9, 'm', 'o', 'o', 'v', 1});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus DIR\n");
    return 2;
  }
  Corpus corpus(port::PathFromUtf8(argv[1]));
  Bitmaps(corpus);
  Palettes(corpus);
  Animations(corpus);
  Pages(corpus);
  Archives(corpus);
  Texts(corpus);
  return corpus.Ok() ? 0 : 1;
}

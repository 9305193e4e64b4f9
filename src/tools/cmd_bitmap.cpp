#include <cstdio>
#include <string>
#include <string_view>

#include "base/print.h"
#include "formats/archive.h"
#include "formats/bitmap.h"
#include "formats/palette.h"
#include "tools/commands.h"
#include "tools/image_io.h"
#include "tools/tool_util.h"

namespace {

int Usage() {
  port::PrintTo(stderr, "usage: vrk bitmap ARCHIVE ID OUT.png [--palette ARCHIVE2:PALID]\n");
  return 2;
}

}  // namespace

int CmdBitmap(std::span<char*> args) {
  auto [paletteArg, positional] = varrok::SplitPaletteOption(args);
  if (positional.size() != 3) return Usage();
  std::optional<uint16_t> id = varrok::ParseResourceId(positional[1]);
  if (!id) return Usage();

  std::optional<varrok::Archive> archive = varrok::OpenArchiveOrReport(positional[0]);
  if (!archive) return 1;
  const varrok::ResourceEntry* entry = archive->Find(varrok::kTagBitmap, *id);
  if (!entry) {
    port::PrintTo(stderr, "no tBMP %u\n", *id);
    return 1;
  }
  varrok::Bitmap bitmap = varrok::DecodeBitmap(archive->ReadResource(*entry));
  if (!bitmap.valid) {
    port::PrintTo(stderr, "invalid bitmap\n");
    return 1;
  }

  bool usageError = false;
  std::optional<varrok::Palette> palette =
      varrok::ToolPalette(*archive, *id, paletteArg, &usageError);
  if (usageError) return Usage();
  if (!palette) return 1;

  std::string error;
  if (!varrok::SavePngRgb(positional[2], static_cast<uint32_t>(bitmap.width),
                          static_cast<uint32_t>(bitmap.height),
                          varrok::ColoursOf(bitmap.pixels, *palette), &error)) {
    port::PrintTo(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}

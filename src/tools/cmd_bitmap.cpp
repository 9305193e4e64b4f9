/*
 * Writes one tBMP bitmap of an archive out as an RGB PNG. The shared picture-command start parses
 * the arguments and opens the archive. The bitmap is then decoded and given a palette, optionally
 * one from another archive via --palette. ColoursOf turns each pixel index into its colour before
 * the PNG is saved. Failures print to stderr and return 1, and a nonzero start status is passed on
 * unchanged.
 */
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

int CmdBitmap(std::span<char*> args) {
  varrok::PictureCommand command =
      varrok::StartPictureCommand(args, "vrk bitmap ARCHIVE ID OUT.png [--palette ARCHIVE2:PALID]");
  if (command.status != 0) return command.status;
  const varrok::ResourceEntry* entry = command.archive->Find(varrok::kTagBitmap, command.id);
  if (!entry) {
    port::PrintTo(stderr, "no tBMP %u\n", command.id);
    return 1;
  }
  varrok::Bitmap bitmap = varrok::DecodeBitmap(command.archive->ReadResource(*entry));
  if (!bitmap.valid) {
    port::PrintTo(stderr, "invalid bitmap\n");
    return 1;
  }
  std::optional<varrok::Palette> palette =
      varrok::ToolPalette(*command.archive, command.id, command.palette);
  if (!palette) return 1;

  std::string error;
  if (!varrok::SavePngRgb(command.out, static_cast<uint32_t>(bitmap.width),
                          static_cast<uint32_t>(bitmap.height),
                          varrok::ColoursOf(bitmap.pixels, *palette), &error)) {
    port::PrintTo(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}

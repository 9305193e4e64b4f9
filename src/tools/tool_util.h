#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formats/archive.h"
#include "formats/palette.h"

namespace varrok {

// A type tag given as its four characters ("ANI ") or as 0xHHHHHHHH.
std::optional<uint32_t> ParseTypeTag(std::string_view text);
// A resource id: a decimal number from 0 to 65535.
std::optional<uint16_t> ParseResourceId(std::string_view text);

// A subcommand's arguments with its "--palette ARCHIVE2:PALID" (or "--palette=...") taken out.
struct PaletteArguments {
  std::string_view palette;
  std::vector<std::string_view> positional;
};
PaletteArguments SplitPaletteOption(std::span<char*> args);

// Opens an archive for a subcommand; on failure prints Open's message to standard error.
std::optional<Archive> OpenArchiveOrReport(std::string_view path);

// The palette a picture of resource `id` is shown with: the tPAL that paletteArg names
// ("ARCHIVE2:PALID") when it is not empty, else the archive's tPAL of the same id, else a grey
// ramp. Nothing when paletteArg is malformed (*usageError set) or names a palette that cannot
// be read (reported on standard error).
std::optional<Palette> ToolPalette(const Archive& archive, uint16_t id, std::string_view paletteArg,
                                   bool* usageError);

}  // namespace varrok

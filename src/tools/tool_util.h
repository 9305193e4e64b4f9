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
[[nodiscard]] std::optional<uint32_t> ParseTypeTag(std::string_view text);
// A resource id: a decimal number from 0 to 65535.
[[nodiscard]] std::optional<uint16_t> ParseResourceId(std::string_view text);

// Opens an archive for a subcommand; on failure prints Open's message to standard error.
[[nodiscard]] std::optional<Archive> OpenArchiveOrReport(std::string_view path);

// The tPAL that "--palette ARCHIVE2:PALID" names.
struct PaletteSource {
  std::string_view archive;
  uint16_t id = 0;
};

// A subcommand's arguments with its "--palette ARCHIVE2:PALID" (or "--palette=...") taken out.
struct PaletteArguments {
  std::optional<PaletteSource> palette;  // nothing when no palette (or an empty one) is given
  std::vector<std::string_view> positional;
};
// Nothing when a palette value is not ARCHIVE2:PALID: a usage error, found before any archive
// is opened.
[[nodiscard]] std::optional<PaletteArguments> SplitPaletteOption(std::span<char*> args);

// The palette a picture of resource `id` is shown with: the tPAL the source names when there is
// one, else the archive's tPAL of the same id, else a grey ramp. Nothing when the source's
// archive or palette cannot be read (reported on standard error).
[[nodiscard]] std::optional<Palette> ToolPalette(const Archive& archive, uint16_t id,
                                                 const std::optional<PaletteSource>& source);

// The start the picture subcommands share: "ARCHIVE ID OUT [--palette ARCHIVE2:PALID]" read
// and the archive opened.
struct PictureCommand {
  int status = 0;  // 0 when ready; else the exit status, the failure already reported
  std::optional<Archive> archive;
  uint16_t id = 0;
  std::string_view out;
  std::optional<PaletteSource> palette;
};
// Malformed arguments print `usage` to standard error and give status 2; an archive that does
// not open gives status 1.
PictureCommand StartPictureCommand(std::span<char*> args, std::string_view usage);

}  // namespace varrok

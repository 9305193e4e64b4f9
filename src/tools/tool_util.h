#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/archive.h"

namespace varrok {

// A type tag given as its four characters ("ANI ") or as 0xHHHHHHHH.
std::optional<uint32_t> ParseTypeTag(std::string_view text);
// A resource id: a decimal number from 0 to 65535.
std::optional<uint16_t> ParseResourceId(std::string_view text);

// Opens an archive for a subcommand; on failure prints Open's message to standard error.
std::optional<Archive> OpenArchiveOrReport(std::string_view path);

}  // namespace varrok

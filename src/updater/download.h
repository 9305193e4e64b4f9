#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/services.h"

namespace upd {

inline constexpr size_t kIniMemoryLimit = 65536;
inline constexpr size_t kWhatsNewMemoryLimit = 524288;
// The most an installer may have when its size is not declared. The game's installer carries no
// game data (that comes from the player's disc), so no real one comes near it; a server that
// sends without end stops here instead of filling the disk.
inline constexpr uint64_t kUndeclaredInstallerLimit = uint64_t{1} << 30;

// Splits "scheme://host[:port][/path][?query][#fragment]"; none when the address has no
// scheme or host, a bad port, or characters that have no place in an address.
[[nodiscard]] std::optional<UrlParts> SplitUrl(std::string_view address);

// Fetches the address over HTTPS into memory (appending) or into file (exactly one of the two is
// given), at most `limit` bytes: the transfer stops as soon as more arrive, nothing past the
// limit is kept, and transfer.overLimit is set. Sets transfer.total from the content length
// when the server sends one and adds each block to transfer.done. False with transfer.error set
// to the user's message on any failure, including a set cancel flag.
[[nodiscard]] bool Download(HttpClient& client, std::string_view address, Transfer& transfer,
                            std::vector<uint8_t>* memory, OutputFile* file, uint64_t limit);

}  // namespace upd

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

// Splits "scheme://host[:port][/path][?query][#fragment]"; none when the address has no
// scheme or host, a bad port, or characters that have no place in an address.
std::optional<UrlParts> SplitUrl(std::string_view address);

// Fetches the address over HTTPS into memory (appending, at most memoryLimit bytes) or into
// file (exactly one of the two is given). Sets transfer.total from the content length when the
// server sends one and adds each block to transfer.done. False with transfer.error set to the
// user's message on any failure, including a set cancel flag.
bool Download(HttpClient& client, std::string_view address, Transfer& transfer,
              std::vector<uint8_t>* memory, OutputFile* file, size_t memoryLimit);

}  // namespace upd

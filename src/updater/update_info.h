#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace upd {

// What the server's update description offers.
struct UpdateInfo {
  std::string version;  // up to four decimal numbers separated by "."
  std::string install;  // address of the installer
  std::string readme;   // address of a what's-new document, may be empty
  std::string sha256;   // expected digest, lower case, may be empty
  uint64_t size = 0;
  bool hasSize = false;
  // A "size" or "sha256" was given but is not a decimal number that fits in 64 bits or 64
  // hexadecimal digits: the description cannot be trusted to check the download.
  bool malformed = false;
};

// Reads the update description (UTF-8 INI, lines end at LF, a leading byte-order mark is
// skipped). Only keys of section "wiseupdate" count; section and key names ignore letter case.
// Never fails: what cannot be read is left empty.
[[nodiscard]] UpdateInfo ParseUpdateIni(std::string_view text);

// A version and an install address were given and nothing was malformed.
[[nodiscard]] bool IsComplete(const UpdateInfo& info);

// Four version parts, compared from the first: the first different part decides.
struct Version {
  std::array<uint32_t, 4> parts{};
  auto operator<=>(const Version&) const = default;
};

// Decimal numbers separated by ".", at most four. Parsing stops at the first character that is
// neither a digit nor a "." following a number; missing parts are 0, parts too large for 32 bits
// are held at the largest value.
Version ParseVersion(std::string_view text);

// The parts joined by ".": four when the fourth is not 0, else three when the third is not 0,
// else two.
std::string FormatVersion(const Version& version);

}  // namespace upd

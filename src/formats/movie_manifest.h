#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varrok {

// The prepared-movies list, "movies.manifest" in the movies folder.
inline constexpr std::string_view kMovieManifestName = "movies.manifest";

// One prepared movie.
struct MovieManifestEntry {
  uint64_t key = 0;        // FNV-1a 64 of the movie's moov atom as stored in its archive
  std::string file;        // as listed, relative to the movies folder
  uint32_t timeScale = 0;  // movie time units per second
  uint32_t duration = 0;   // in time-scale units
  bool loop = false;       // the movie carries a LOOP atom
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const MovieManifestEntry&) const = default;
};

using MovieManifest = std::map<uint64_t, MovieManifestEntry>;

// Reads manifest text: empty lines and lines starting with ";" are skipped, other lines give
// key (hexadecimal), file, time scale, duration, loop, width and height separated by white
// space; a line missing any of them, with a number that does not read, or with a file name
// that would leave the movies folder (absolute, with a drive or a ".." part) is ignored. A
// later line with the same key replaces an earlier one.
MovieManifest ParseMovieManifest(std::string_view text);

// The manifest key of a tMOV resource: the hash of the moov atom it begins with. Nothing, with
// "tMOV has no moov atom", when it is shorter than an atom header or the atom is not moov. An
// atom size that is below 8 or passes the end of the resource hashes the whole resource.
[[nodiscard]] std::optional<uint64_t> MovieKey(std::span<const uint8_t> resource,
                                               std::string* error = nullptr);

}  // namespace varrok

/*
 * Reads the prepared-movies list into a map keyed by a 64-bit hash, and computes the same key from
 * a tMOV resource so that the two meet in one map lookup.
 */
#include "formats/movie_manifest.h"

#include <charconv>
#include <vector>

#include "base/bytes.h"
#include "base/hash.h"

namespace varrok {

namespace {

constexpr size_t kAtomHeaderSize = 8;
constexpr size_t kManifestFields = 7;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

template <typename T>
bool ParseNumber(std::string_view text, int base, T& out) {
  // The whole field must be consumed: "12x" fails, and so does an out-of-range value or a minus
  // sign on an unsigned target.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// Whether a listed file name stays inside the movies folder: relative, on no drive, and without
// a ".." part (either slash separates parts, as Windows reads both).
bool StaysInFolder(std::string_view file) {
  // An empty name, a leading slash or backslash, or a colon anywhere is refused.
  if (file.empty() || file[0] == '/' || file[0] == '\\' ||
      file.find(':') != std::string_view::npos) {
    return false;
  }
  size_t start = 0;
  // Splits at either slash kind, and visits the piece after a trailing one; "a/../b" and "a\.."
  // fail, while "..x" passes.
  while (start <= file.size()) {
    size_t end = file.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = file.size();
    if (file.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

MovieManifest ParseMovieManifest(std::string_view text) {
  MovieManifest manifest;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && IsBlank(line[i]))
        ++i;
      size_t start = i;
      while (i < line.size() && !IsBlank(line[i]))
        ++i;
      if (i > start) fields.push_back(line.substr(start, i - start));
    }
    // Only a ';' in the very first column marks a comment; fields beyond the seventh are ignored.
    if ((!line.empty() && line[0] == ';') || fields.size() < kManifestFields) continue;

    MovieManifestEntry entry;
    int32_t loop = 0;
    // loop is read as a signed number, so any nonzero value, negative included, marks the movie as
    // looping.
    if (!ParseNumber(fields[0], 16, entry.key) || !ParseNumber(fields[2], 10, entry.timeScale) ||
        !ParseNumber(fields[3], 10, entry.duration) || !ParseNumber(fields[4], 10, loop) ||
        !ParseNumber(fields[5], 10, entry.width) || !ParseNumber(fields[6], 10, entry.height)) {
      continue;
    }
    if (!StaysInFolder(fields[1])) continue;
    entry.file = std::string(fields[1]);
    entry.loop = loop != 0;
    manifest[entry.key] = std::move(entry);
  }
  return manifest;
}

std::optional<uint64_t> MovieKey(std::span<const uint8_t> resource, std::string* error) {
  // Bytes 4 to 7 hold the atom type; bytes 0 to 3 its size.
  if (resource.size() < kAtomHeaderSize || port::LoadU32BE(&resource[4]) != port::FourCC("moov")) {
    if (error) *error = "tMOV has no moov atom";
    return std::nullopt;
  }
  const size_t atomSize = port::LoadU32BE(&resource[0]);
  // With a 100-byte atom in a 300-byte resource the first 100 bytes are hashed; a claimed size of
  // 400 or of 5 hashes all 300.
  const size_t hashed =
      atomSize >= kAtomHeaderSize && atomSize <= resource.size() ? atomSize : resource.size();
  return port::Fnv1a64(resource.first(hashed));
}

}  // namespace varrok

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/archive.h"
#include "formats/movie_manifest.h"
#include "formats/outline.h"

namespace varrok {

// Where a movie resource's prepared files are.
struct MovieSource {
  MovieManifestEntry entry;
  std::string moviePath;       // the ".mov" sibling when it exists, else the listed file
  std::string soundtrackPath;  // the ".wav" sibling, empty when there is none
};

// The book's data: data folder, outline, the archives opened so far and the movie manifest.
// Archives are opened once per resolved path and live as long as this object, so plain
// pointers to them stay valid.
class BookData {
 public:
  // Reads PROGRAM/OUTLINE under dataDir, then the movie manifest of movieDir (a missing
  // manifest is no error).
  [[nodiscard]] bool Load(std::string_view dataDir, std::string_view movieDir,
                          std::string* error = nullptr);

  // The archive of an outline name, opened on first request. A failed open is not remembered,
  // so a later request tries again.
  Archive* OpenArchive(std::string_view name, std::string* error = nullptr);
  Archive* OpenProxy(std::string_view name, std::string* error = nullptr);
  Archive* OpenPage(std::string_view section, size_t index, std::string* error = nullptr);

  // The prepared files of the tMOV id in archive, or nothing with "no tMOV <id>", "tMOV has no
  // moov atom" or "movie not converted (run the tools on <archive path>)".
  [[nodiscard]] std::optional<MovieSource> FindMovie(const Archive& archive, uint16_t id,
                                                     std::string* error = nullptr) const;

  const Outline& GetOutline() const { return outline_; }
  const MovieManifest& Manifest() const { return manifest_; }

 private:
  std::string dataDir_;
  std::string movieDir_;
  Outline outline_;
  MovieManifest manifest_;
  std::map<std::string, std::unique_ptr<Archive>> archives_;
};

// The movie lookup BookData::FindMovie makes, over any manifest and movie folder.
[[nodiscard]] std::optional<MovieSource> FindPreparedMovie(const Archive& archive, uint16_t id,
                                                           const MovieManifest& manifest,
                                                           std::string_view movieDir,
                                                           std::string* error = nullptr);

// The archive-name rule: "//HOST/..." names look in the data folder first and in PROGRAM
// second, other names the other way round; without a PROGRAM folder only the first search of a
// "//" name is made. Every piece is matched without regard to case. Empty when not found.
std::string ResolveArchivePath(std::string_view name, std::string_view dataDir);

}  // namespace varrok

/*
 * Locates the book's files under a data folder and keeps the archives opened from it. Load reads
 * the outline and the optional movie manifest. OpenProxy and OpenPage turn outline names into file
 * names and pass them to OpenArchive, which resolves each name with ResolveArchivePath and keeps
 * one Archive per resolved path. FindPreparedMovie hashes a tMOV resource into a manifest key,
 * looks it up and picks the listed file's ".mov" and ".wav" siblings. Load comes first, since the
 * Open calls read the data folder and outline it stores.
 */
#include "formats/book_data.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "base/file_io.h"

namespace varrok {

namespace {

// Follows name piece by piece from base, matching each piece through FindPathNoCase; empty pieces
// from doubled or trailing slashes are skipped, so "A//b/" walks "A" then "b". Any piece not
// found, or an empty base, gives empty.
std::string WalkPieces(std::string base, std::string_view name) {
  if (base.empty()) return {};
  // A name without any piece names no file, not the base folder itself.
  bool walked = false;
  size_t start = 0;
  // Letting start equal the size visits a final empty piece; the break on npos is what ends the
  // loop.
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    std::string_view piece = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!piece.empty()) {
      base = port::FindPathNoCase(base, piece);
      if (base.empty()) return {};
      walked = true;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return walked ? base : std::string();
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // With the error_code overload a filesystem error reads as "does not exist" instead of throwing.
  return std::filesystem::exists(port::PathFromUtf8(path), ec);
}

std::string WithExtension(const std::string& path, std::string_view extension) {
  std::filesystem::path p = port::PathFromUtf8(path);
  // Swaps the last extension or adds one when there is none: "m/intro.avi" becomes "m/intro.mov",
  // "m/intro" becomes "m/intro.mov".
  p.replace_extension(port::PathFromUtf8(extension));
  return port::Utf8FromPath(p);
}

}  // namespace

// "//HOST/x/y" keeps "x/y"; "//HOST" with no further slash keeps nothing, which WalkPieces reports
// as not found.
std::string ResolveArchivePath(std::string_view name, std::string_view dataDir) {
  std::string rest(name);
  const bool fromRoot = name.starts_with("//");
  if (fromRoot) {
    size_t slash = name.find('/', 2);
    rest = slash == std::string_view::npos ? std::string() : std::string(name.substr(slash + 1));
  }
  const std::string program = port::FindPathNoCase(dataDir, "PROGRAM");
  const std::string first = fromRoot ? std::string(dataDir) : program;
  const std::string second = fromRoot ? program : std::string(dataDir);
  std::string found = WalkPieces(first, rest);
  // Without a PROGRAM folder the second search is skipped, so a plain name finds nothing: its only
  // search starts from the empty PROGRAM path.
  if (found.empty() && !program.empty()) found = WalkPieces(second, rest);
  return found;
}

bool BookData::Load(std::string_view dataDir, std::string_view movieDir, std::string* error) {
  // A failed Load still leaves the new folders stored, while outline_ and manifest_ keep their
  // earlier contents.
  dataDir_ = std::string(dataDir);
  movieDir_ = std::string(movieDir);
  const std::string program = port::FindPathNoCase(dataDir_, "PROGRAM");
  const std::string outlinePath =
      program.empty() ? std::string() : port::FindPathNoCase(program, "OUTLINE");
  if (outlinePath.empty()) {
    if (error) *error = "no PROGRAM/OUTLINE under " + dataDir_;
    return false;
  }
  std::optional<std::string> text = port::ReadTextFile(port::PathFromUtf8(outlinePath));
  if (!text) {
    if (error) *error = "cannot open " + outlinePath;
    return false;
  }
  if (!ParseOutline(*text, outline_, error)) return false;
  manifest_.clear();
  if (!movieDir_.empty()) {
    std::optional<std::string> manifest =
        port::ReadTextFile(port::PathFromUtf8(port::JoinPath(movieDir_, kMovieManifestName)));
    // A missing or unreadable manifest leaves the map empty; every movie lookup then reports "not
    // converted".
    if (manifest) manifest_ = ParseMovieManifest(*manifest);
  }
  return true;
}

Archive* BookData::OpenArchive(std::string_view name, std::string* error) {
  const std::string path = ResolveArchivePath(name, dataDir_);
  if (path.empty()) {
    if (error) *error = "not found: " + std::string(name);
    return nullptr;
  }
  // The cache is keyed by resolved path, so two names that resolve to the same file share one
  // Archive.
  auto cached = archives_.find(path);
  if (cached != archives_.end()) return cached->second.get();
  auto archive = std::make_unique<Archive>();
  if (!archive->Open(path, error)) return nullptr;
  Archive* opened = archive.get();
  archives_.emplace(path, std::move(archive));
  return opened;
}

Archive* BookData::OpenProxy(std::string_view name, std::string* error) {
  auto proxy = outline_.proxies.find(name);
  if (proxy == outline_.proxies.end()) {
    if (error) *error = "no proxy " + std::string(name);
    return nullptr;
  }
  // Only the proxy's file is used here; its number is not consulted.
  return OpenArchive(proxy->second.file, error);
}

Archive* BookData::OpenPage(std::string_view section, size_t index, std::string* error) {
  auto pages = outline_.pageSections.find(section);
  if (pages == outline_.pageSections.end() || index >= pages->second.size()) {
    if (error) *error = "no page " + std::string(section);
    return nullptr;
  }
  return OpenArchive(pages->second[index].file, error);
}

std::optional<MovieSource> BookData::FindMovie(const Archive& archive, uint16_t id,
                                               std::string* error) const {
  return FindPreparedMovie(archive, id, manifest_, movieDir_, error);
}

std::optional<MovieSource> FindPreparedMovie(const Archive& archive, uint16_t id,
                                             const MovieManifest& manifest,
                                             std::string_view movieDir, std::string* error) {
  const ResourceEntry* entry = archive.Find(kTagMovie, id);
  if (!entry) {
    if (error) *error = "no tMOV " + std::to_string(id);
    return std::nullopt;
  }
  // ReadResource gives empty bytes when the file cannot be opened, and MovieKey then reports the
  // missing moov atom.
  std::optional<uint64_t> key = MovieKey(archive.ReadResource(*entry), error);
  if (!key) return std::nullopt;
  auto listed = manifest.find(*key);
  if (listed == manifest.end()) {
    if (error) *error = "movie not converted (run the tools on " + archive.Path() + ")";
    return std::nullopt;
  }
  MovieSource source;
  source.entry = listed->second;
  const std::string file = port::JoinPath(movieDir, listed->second.file);
  const std::string mov = WithExtension(file, ".mov");
  // The listed file is used as it stands only when no ".mov" sibling exists: "m/a.avi" is replaced
  // by "m/a.mov" if that file is there.
  source.moviePath = FileExists(mov) ? mov : file;
  const std::string wav = WithExtension(file, ".wav");
  if (FileExists(wav)) source.soundtrackPath = wav;
  return source;
}

}  // namespace varrok

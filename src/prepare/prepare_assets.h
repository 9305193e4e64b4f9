#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// Called before each archive with (archive index from 0, number of archives, the archive's
// file name without extension) and once at the end with (archives, archives, ""). Returning
// false stops the preparation before the next archive. May be empty.
using PrepareProgress = std::function<bool(int done, int total, std::string_view name)>;

// Converts the disc's movies and sounds once into files the game reads directly: under
// outDir (dataDir when empty), "movies" gets every movie of every archive as NAME_OFFSET.mov
// with its soundtrack as NAME_OFFSET.wav and movies.manifest; "sounds" gets every sound
// resource as NAME_ID.wav. Archives are the *.VRK files in dataDir and two levels of folders
// below it, read by position: the directory, the sound resources and the movies' atoms, and the
// media data a block at a time on its way to the movie file, so memory does not grow with an
// archive's size. Prints the summary line to `info` and unreadable archives to `errors`. True when
// at least one movie and one sound were written and the manifest was; a stopped run writes no
// manifest and gives false.
[[nodiscard]] bool PrepareAssets(std::string_view dataDir, std::string_view outDir,
                                 const PrepareProgress& progress, FILE* info = stdout,
                                 FILE* errors = stderr);

// The movie half of PrepareAssets for one archive whose file name without extension is `stem`:
// writes its movies and soundtracks into moviesDir (which must exist) and a manifest listing
// only them. True when the manifest was written.
[[nodiscard]] bool PrepareArchiveMovies(std::span<const uint8_t> archive, std::string_view stem,
                                        std::string_view moviesDir);

// Whether `folder` holds a prepared cache: "movies/movies.manifest" is a file and "sounds" is
// a folder that is not empty.
[[nodiscard]] bool IsPrepared(std::string_view folder);

// The archives PrepareAssets reads: files whose upper-cased name is longer than 4 characters
// and ends in ".VRK", in `folder` and two levels of folders below it, sorted by upper-cased
// file name (byte order; the path decides between equal names).
std::vector<std::string> Archives(std::string_view folder);

// The console form of the preparation: "[%3d/%3d] %s\n" per progress call on standard output,
// never stopping. Returns the exit code: 0 when the preparation succeeded, else 1.
int PrepareOnConsole(std::string_view dataDir, std::string_view outDir);

}  // namespace port

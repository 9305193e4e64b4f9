#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tools/build_manifest.h"

namespace varrok::build {

// The media library's movie data lives in a resource of this type beside each tMOV.
inline constexpr uint32_t kTagMovieData = port::FourCC("MDAT");

// A QuickTime movie file split the way archives keep movies.
struct MovieParts {
  std::vector<uint8_t> moov;  // the moov atom, header included
  std::vector<uint8_t> mdat;  // the mdat atom, header included
  uint64_t mdatOffset = 0;    // where the mdat atom began in the file
};

// The file's first top-level moov and mdat atoms (32-bit sizes). Nothing, with the reason, when
// either is missing, the moov has no chunk offsets or a chunk lies outside the mdat.
[[nodiscard]] std::optional<MovieParts> SplitMovieFile(std::span<const uint8_t> file,
                                                       std::string* error);

// Adds delta to every chunk offset of a moov atom (32-bit entries wrap around).
void MoveChunkOffsets(std::vector<uint8_t>& moov, int64_t delta);

// Where a video track lies in the movie picture and how it is drawn; unset fields stay.
struct TrackPlacement {
  std::optional<std::pair<int16_t, int16_t>> at;      // top-left corner
  std::optional<int16_t> layer;                       // lower layers are drawn in front
  std::optional<std::array<uint8_t, 3>> transparent;  // key colour that is not drawn
};

// Writes the placement into track `track` (from 1, in file order) of a moov atom: its track
// header (version 0, the one the game reads) and, for a key colour, its video media header.
// False, with the reason, when there is no such track or it lacks what is to be written.
[[nodiscard]] bool PlaceVideoTrack(std::vector<uint8_t>& moov, size_t track,
                                   const TrackPlacement& placement, std::string* error);

// One entry of "sounds": a PCM WAV file (any rate up to 65535 Hz, mono or stereo) as a tWAV
// of 16-bit samples.
[[nodiscard]] bool BuildSound(Entry& sound, BuildContext& context);

// One entry of "movies": a QuickTime file split the way the disc keeps movies, its moov atom
// as the tMOV and its mdat atom as an MDAT of the same id (or, when larger than a resource
// holds, as archive bytes outside any resource after the resources' data), with optional
// placement of its video tracks. The chunk offsets are fixed by PlaceMovies once every
// resource is added.
[[nodiscard]] bool BuildMovie(Entry& movie, BuildContext& context);

// Points the chunk offsets of every movie of "movies" at its media data's place in the archive.
[[nodiscard]] bool PlaceMovies(BuildContext& context);

}  // namespace varrok::build

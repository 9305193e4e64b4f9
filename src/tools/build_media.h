#pragma once

#include "tools/build_manifest.h"

namespace varrok::build {

// The media library's movie data lives in a resource of this type beside each tMOV.
inline constexpr uint32_t kTagMovieData = port::FourCC("MDAT");

// One entry of "sounds": a PCM WAV file (any rate up to 65535 Hz, mono or stereo) as a tWAV
// of 16-bit samples.
bool BuildSound(Entry& sound, BuildContext& context);

// One entry of "movies": a QuickTime file split the way the disc keeps movies, its moov atom
// as the tMOV and its mdat atom as an MDAT of the same id, with optional placement of its
// video tracks. The chunk offsets are fixed by PlaceMovies once every resource is added.
bool BuildMovie(Entry& movie, BuildContext& context);

// Points the chunk offsets of every movie of "movies" at its MDAT's place in the archive.
bool PlaceMovies(BuildContext& context);

}  // namespace varrok::build

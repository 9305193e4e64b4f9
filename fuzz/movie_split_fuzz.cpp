// vrk build's movie splitting, offset moving and track placement over arbitrary files.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "tools/build_media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto parts = varrok::build::SplitMovieFile(std::span<const uint8_t>(data, size), &error);
  if (!parts) return 0;
  // The parts are copies of what lies in the file.
  if (parts->moov.size() > size || parts->mdat.size() > size) __builtin_trap();
  const size_t moovSize = parts->moov.size();
  varrok::build::MoveChunkOffsets(parts->moov, 4096);
  const varrok::build::TrackPlacement placement{std::pair<int16_t, int16_t>{-3, 7}, int16_t{-1},
                                                std::array<uint8_t, 3>{0, 255, 0}};
  for (size_t track = 0; track <= 3; ++track)
    (void)varrok::build::PlaceVideoTrack(parts->moov, track, placement, &error);
  // Nothing is ever written outside the moov atom.
  if (parts->moov.size() != moovSize) __builtin_trap();
  return 0;
}

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "movies/video_decoder.h"

namespace qtshim {

// A prepared movie as the movie lookup resolved it from the manifest.
struct MovieSource {
  std::string name;
  std::string filePath;        // the movie file to decode
  std::string soundtrackPath;  // empty when the movie has no soundtrack
  uint32_t timeScale = 600;    // units per second
  uint32_t duration = 0;       // in time-scale units
  bool loop = false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t key = 0;
};

// One playing movie: a composite decoder and a clock in the movie's time-scale units.
class MoviePlayer {
 public:
  // Replaces any previous decoder; the clock restarts at 0, not playing. False when the file
  // does not decode.
  bool Open(const MovieSource& source);
  // Moves the clock on while playing; at the duration a looping movie wraps and any other
  // stops, holding its clock at the duration.
  void Advance(double seconds);
  // The picture for the clock; nothing without a decoder or a picture.
  std::optional<VideoImage> CurrentFrame();

  const MovieSource& Source() const { return source_; }
  IVideoDecoder* Decoder() { return decoder_.get(); }
  double Clock() const { return clock_; }
  void SetClock(double clock) { clock_ = clock; }
  bool Playing() const { return playing_; }
  void SetPlaying(bool playing) { playing_ = playing; }

 private:
  MovieSource source_;
  std::unique_ptr<CompositeDecoder> decoder_;
  double clock_ = 0;
  bool playing_ = false;
};

}  // namespace qtshim

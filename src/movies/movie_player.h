#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "formats/book_data.h"
#include "movies/video_decoder.h"

namespace qtshim {

// One playing movie: a composite decoder and a clock in the movie's time-scale units.
class MoviePlayer {
 public:
  // Copies the prepared movie's fields, replaces any previous decoder; the clock restarts at 0,
  // not playing. False when the movie file does not decode.
  [[nodiscard]] bool Open(const varrok::MovieSource& source);
  // Moves the clock on while playing; at the duration a looping movie wraps and any other
  // stops, holding its clock at the duration.
  void Advance(double seconds);
  // The picture for the clock; nothing without a decoder or a picture.
  [[nodiscard]] std::optional<VideoImage> CurrentFrame();

  const varrok::MovieSource& Source() const { return source_; }
  IVideoDecoder* Decoder() { return decoder_.get(); }
  double Clock() const { return clock_; }
  void SetClock(double clock) { clock_ = clock; }
  [[nodiscard]] bool Playing() const { return playing_; }
  void SetPlaying(bool playing) { playing_ = playing; }

 private:
  varrok::MovieSource source_;
  std::unique_ptr<CompositeDecoder> decoder_;
  double clock_ = 0;
  bool playing_ = false;
};

}  // namespace qtshim

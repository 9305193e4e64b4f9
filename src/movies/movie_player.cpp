#include "movies/movie_player.h"

#include <cmath>

namespace qtshim {

bool MoviePlayer::Open(const MovieSource& source) {
  source_ = source;
  decoder_ = std::make_unique<CompositeDecoder>();
  clock_ = 0;
  playing_ = false;
  return decoder_->Open(source_.filePath);
}

void MoviePlayer::Advance(double seconds) {
  if (!playing_ || !decoder_) return;
  clock_ += source_.timeScale * seconds;
  if (clock_ < source_.duration) return;
  // A zero duration cannot wrap; such a movie ends at once even when it loops.
  if (source_.loop && source_.duration > 0) {
    clock_ = std::fmod(clock_, static_cast<double>(source_.duration));
  } else {
    playing_ = false;
    clock_ = source_.duration;
  }
}

std::optional<VideoImage> MoviePlayer::CurrentFrame() {
  if (!decoder_) return std::nullopt;
  // A time scale of 0 (no mvhd) would divide by zero: treat it as the tick rate itself.
  const uint64_t scale = source_.timeScale == 0 ? kTicksPerSecond : source_.timeScale;
  const auto units = static_cast<int64_t>(clock_);
  return decoder_->FrameAt(units * kTicksPerSecond / static_cast<int64_t>(scale));
}

}  // namespace qtshim

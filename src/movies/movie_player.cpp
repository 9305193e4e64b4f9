#include "movies/movie_player.h"

#include <cmath>

namespace qtshim {

bool MoviePlayer::Open(const varrok::MovieSource& source) {
  source_ = source;
  decoder_ = std::make_unique<CompositeDecoder>();
  clock_ = 0;
  playing_ = false;
  return decoder_->Open(source_.moviePath);
}

void MoviePlayer::Advance(double seconds) {
  if (!playing_ || !decoder_) return;
  clock_ += source_.entry.timeScale * seconds;
  if (clock_ < source_.entry.duration) return;
  // A zero duration cannot wrap; such a movie ends at once even when it loops.
  if (source_.entry.loop && source_.entry.duration > 0) {
    clock_ = std::fmod(clock_, static_cast<double>(source_.entry.duration));
  } else {
    playing_ = false;
    clock_ = source_.entry.duration;
  }
}

std::optional<VideoImage> MoviePlayer::CurrentFrame() {
  if (!decoder_) return std::nullopt;
  // A time scale of 0 (no mvhd) would divide by zero: treat it as the tick rate itself.
  const uint64_t scale = source_.entry.timeScale == 0 ? kTicksPerSecond : source_.entry.timeScale;
  const auto units = static_cast<int64_t>(clock_);
  return decoder_->FrameAt(units * kTicksPerSecond / static_cast<int64_t>(scale));
}

}  // namespace qtshim

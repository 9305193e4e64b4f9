/*
 * Adapts the movie player to the book's playback interface. OpenMoviePlayback opens a source and
 * returns a wrapper whose methods forward to the one player it owns, reading time scale, duration
 * and soundtrack path from the opened source.
 */
#include "game/movie_playback.h"

#include "movies/movie_player.h"

namespace port {
namespace {

// The book's view of a movie player.
class PlayerPlayback : public bk::MoviePlayback {
 public:
  bool Open(const varrok::MovieSource& source) { return player_.Open(source); }
  double Clock() const override { return player_.Clock(); }
  void SetClock(double clock) override { player_.SetClock(clock); }
  uint32_t TimeScale() const override { return player_.Source().entry.timeScale; }
  uint32_t Duration() const override { return player_.Source().entry.duration; }
  bool Playing() const override { return player_.Playing(); }
  void SetPlaying(bool playing) override { player_.SetPlaying(playing); }
  void Advance(double seconds) override { player_.Advance(seconds); }
  void SetTrackEnabled(int track, bool enabled) override {
    // Without a decoder the track switch does nothing.
    if (player_.Decoder() != nullptr) player_.Decoder()->SetTrackEnabled(track, enabled);
  }
  const std::string& SoundtrackPath() const override { return player_.Source().soundtrackPath; }
  // No picture when the player has no current frame; otherwise its pixel pointer, size, pitch and
  // time pass on unchanged.
  std::optional<bk::MoviePicture> CurrentPicture() override {
    const std::optional<qtshim::VideoImage> image = player_.CurrentFrame();
    if (!image) return std::nullopt;
    return bk::MoviePicture{image->pixels, image->width, image->height, image->pitch, image->time};
  }

 private:
  qtshim::MoviePlayer player_;
};

}  // namespace

std::unique_ptr<bk::MoviePlayback> OpenMoviePlayback(const varrok::MovieSource& source,
                                                     std::string* error) {
  auto playback = std::make_unique<PlayerPlayback>();
  if (!playback->Open(source)) {
    // A failed open yields null, with the message only when the caller gave somewhere to put it.
    if (error) *error = "movie file does not decode: " + source.moviePath;
    return nullptr;
  }
  return playback;
}

}  // namespace port

#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace bk {

// A movie picture: rows of 4-byte pixels in memory order blue, green, red, alpha. Owned by the
// playback; valid until its next call.
struct MoviePicture {
  const uint8_t* pixels = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pitch = 0;
  int64_t time = -1;  // movie ticks (1/600 s) of the picture; changes whenever the picture does
};

// An open movie as the host hands it to a movie item: a clock in the movie's time-scale units
// and the pictures it shows. The engine never sees the decoder behind it.
class MoviePlayback {
 public:
  MoviePlayback() : identity_(NextIdentity()) {}
  virtual ~MoviePlayback() = default;
  MoviePlayback(const MoviePlayback&) = delete;
  MoviePlayback& operator=(const MoviePlayback&) = delete;

  // A number no other playback of this run has had. Whatever is kept per movie between frames
  // (the renderer's textures) is keyed by it: a new playback may live at a freed one's address.
  uint64_t Identity() const { return identity_; }

  virtual double Clock() const = 0;
  virtual void SetClock(double clock) = 0;
  virtual uint32_t TimeScale() const = 0;  // units per second
  virtual uint32_t Duration() const = 0;   // in time-scale units
  [[nodiscard]] virtual bool Playing() const = 0;
  virtual void SetPlaying(bool playing) = 0;
  // Moves the clock on while playing; a looping movie wraps at its duration, another stops.
  virtual void Advance(double seconds) = 0;
  virtual void SetTrackEnabled(int track, bool enabled) = 0;
  // Empty when the movie has no soundtrack.
  virtual const std::string& SoundtrackPath() const = 0;
  // The picture for the clock; nothing when there is none.
  [[nodiscard]] virtual std::optional<MoviePicture> CurrentPicture() = 0;

 private:
  static uint64_t NextIdentity() {
    static std::atomic<uint64_t> next{1};
    return next++;
  }

  uint64_t identity_;
};

}  // namespace bk

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct SDL_Window;

namespace port {

// The time source of the main loop: a counter and its ticks per second.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t Counter() = 0;
  virtual uint64_t Frequency() = 0;
  double Seconds() { return static_cast<double>(Counter()) / static_cast<double>(Frequency()); }
};

// SDL's performance counter.
class SystemClock final : public Clock {
 public:
  uint64_t Counter() override;
  uint64_t Frequency() override;
};

// A clock that moves only when told: headless replays run on synthetic time.
class ManualClock final : public Clock {
 public:
  uint64_t Counter() override { return counter_; }
  uint64_t Frequency() override { return kFrequency; }
  void Advance(uint64_t ticks) { counter_ += ticks; }
  static constexpr uint64_t kFrequency = 60'000;  // 1000 ticks per 1/60 s step

 private:
  uint64_t counter_ = 0;
};

// What the Game asks of the audio mixer. The mixer proper arrives with sound playback; until
// then the game runs silent through SilentAudio, which keeps the settings it is given.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void SetVolume(float gain, bool muted) = 0;
  virtual void StopAll() = 0;
  virtual void SetFade(float level) = 0;
  virtual void AddPauseReason(uint32_t bits) = 0;
  virtual void ClearPauseReason(uint32_t bits) = 0;
};

class SilentAudio final : public AudioOutput {
 public:
  void SetVolume(float gain, bool muted) override {
    gain_ = gain;
    muted_ = muted;
  }
  void StopAll() override {}
  void SetFade(float level) override { fade_ = level; }
  void AddPauseReason(uint32_t bits) override { pauseReasons_ |= bits; }
  void ClearPauseReason(uint32_t bits) override { pauseReasons_ &= ~bits; }

  float Gain() const { return gain_; }
  bool Muted() const { return muted_; }
  float Fade() const { return fade_; }
  uint32_t PauseReasons() const { return pauseReasons_; }

 private:
  float gain_ = 1;
  bool muted_ = false;
  float fade_ = 1;
  uint32_t pauseReasons_ = 0;
};

// Everything the Game gets from its composition root instead of deciding itself, so the
// headless replay and the tests can hand in their own.
struct GameServices {
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  std::unique_ptr<AudioOutput> audio = std::make_unique<SilentAudio>();
  // Seed for the book's random generator; none means a non-deterministic seed.
  std::optional<uint32_t> seed;
  // Show the window (a headless run keeps it hidden and uses a software renderer).
  bool showWindow = true;
  bool softwareRenderer = false;
  // Blocking information box over the window (the About box); a headless run only logs it.
  std::function<void(SDL_Window* parent, const std::string& title, const std::string& text)>
      infoBox;
  // The mouse buttons held down, as SDL's button mask; headless runs track their own.
  std::function<uint32_t()> mouseButtons;
  // True when another start of the game asked this one to restore and raise its window.
  std::function<bool()> raiseRequested;
  // Engine log lines go here; empty discards them.
  std::function<void(const std::string&)> engineLog;
};

}  // namespace port

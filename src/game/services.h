#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/clock.h"
#include "shell/event_source.h"

namespace port {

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
  std::unique_ptr<EventSource> events = std::make_unique<SdlEventSource>();
  std::unique_ptr<AudioOutput> audio = std::make_unique<SilentAudio>();
  // Seed for the book's random generator; none means a non-deterministic seed.
  std::optional<uint32_t> seed;
  // Show the window (a headless run keeps it hidden and uses a software renderer).
  bool showWindow = true;
  bool softwareRenderer = false;
  // Blocking information box (the About box); empty means a message box over the window, a
  // headless run only logs it.
  std::function<void(const std::string& title, const std::string& text)> infoBox;
  // The mouse buttons held down, as SDL's button mask; empty asks the event source, headless
  // runs track their own.
  std::function<uint32_t()> mouseButtons;
  // True when another start of the game asked this one to restore and raise its window.
  std::function<bool()> raiseRequested;
  // Engine log lines go here; empty discards them.
  std::function<void(const std::string&)> engineLog;
};

}  // namespace port

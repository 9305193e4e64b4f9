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

// Everything the Game gets from its composition root instead of deciding itself, so the
// headless replay and the tests can hand in their own.
struct GameServices {
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  // Open an audio device for the mixer. Without one the mixer plays nothing but still reads
  // each sound's length from its file, so the book's sound timing is the same.
  bool audioDevice = true;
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
  // Engine log lines go here; empty discards them.
  std::function<void(const std::string&)> engineLog;
};

}  // namespace port

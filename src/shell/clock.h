#pragma once

#include <cstdint>

namespace port {

// The time source of the main loop: a counter and its ticks per second, and the sleep that
// paces a pass.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t Counter() = 0;
  virtual uint64_t Frequency() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  double Seconds() { return static_cast<double>(Counter()) / static_cast<double>(Frequency()); }
  // Whole milliseconds of the counter, wrapping like a 32-bit tick count.
  uint32_t Milliseconds() {
    uint64_t counter = Counter();
    uint64_t frequency = Frequency();
    return static_cast<uint32_t>(counter / frequency * 1000 +
                                 counter % frequency * 1000 / frequency);
  }
};

// SDL's performance counter and delay.
class SystemClock final : public Clock {
 public:
  uint64_t Counter() override;
  uint64_t Frequency() override;
  void Sleep(uint32_t ms) override;
};

// A clock that moves only when told (or slept on): headless replays run on synthetic time.
class ManualClock final : public Clock {
 public:
  uint64_t Counter() override { return counter_; }
  uint64_t Frequency() override { return kFrequency; }
  void Sleep(uint32_t ms) override { Advance(ms * (kFrequency / 1000)); }
  void Advance(uint64_t ticks) { counter_ += ticks; }
  static constexpr uint64_t kFrequency = 60'000;  // 1000 ticks per 1/60 s step

 private:
  uint64_t counter_ = 0;
};

}  // namespace port

#pragma once

#include <cstdint>
#include <functional>
#include <memory>

union SDL_Event;

namespace port {

// Where the main loop takes its events from: SDL's queue in the game, a script in tests.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Takes the next pending event; false when none is left.
  [[nodiscard]] virtual bool Poll(SDL_Event& event) = 0;
  // Sleeps until an event is pending or `ms` have passed; the event stays pending.
  virtual void Wait(uint32_t ms) = 0;
  // Drops the pending key, text, mouse-button and window events: what was typed or clicked
  // while a modal box was up.
  virtual void DiscardInput() = 0;
  // The mouse buttons held down now, as SDL's button mask.
  virtual uint32_t MouseButtons() = 0;
};

class PointerSources;

// SDL's event queue, with gamepads and touch turned into mouse and key events
// (PointerSources).
class SdlEventSource final : public EventSource {
 public:
  // `nowMs` is the clock the gamepad's pointer glides by; empty means SDL's.
  explicit SdlEventSource(std::function<uint64_t()> nowMs = {});
  ~SdlEventSource() override;
  SdlEventSource(const SdlEventSource&) = delete;
  SdlEventSource& operator=(const SdlEventSource&) = delete;

  [[nodiscard]] bool Poll(SDL_Event& event) override;
  void Wait(uint32_t ms) override;
  void DiscardInput() override;
  uint32_t MouseButtons() override;

 private:
  std::function<uint64_t()> nowMs_;
  std::unique_ptr<PointerSources> pointer_;
  bool controllersStarted_ = false;
};

}  // namespace port

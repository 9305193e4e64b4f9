#pragma once

#include <cstdint>

union SDL_Event;

namespace port {

// Where the main loop takes its events from: SDL's queue in the game, a script in tests.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Takes the next pending event; false when none is left.
  virtual bool Poll(SDL_Event& event) = 0;
  // Sleeps until an event is pending or `ms` have passed; the event stays pending.
  virtual void Wait(uint32_t ms) = 0;
  // Drops the pending key, text, mouse-button and window events: what was typed or clicked
  // while a modal box was up.
  virtual void DiscardInput() = 0;
  // The mouse buttons held down now, as SDL's button mask.
  virtual uint32_t MouseButtons() = 0;
};

// SDL's event queue.
class SdlEventSource final : public EventSource {
 public:
  bool Poll(SDL_Event& event) override;
  void Wait(uint32_t ms) override;
  void DiscardInput() override;
  uint32_t MouseButtons() override;
};

}  // namespace port

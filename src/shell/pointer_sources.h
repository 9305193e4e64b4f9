#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "shell/pointer_glide.h"

namespace port {

// Gamepads and touch screens turned into the mouse and key events the game already handles,
// with the pointer in canvas coordinates:
// - a game controller's left stick and d-pad move the pointer (PointerGlide); A is the left
//   button, X the right button, B Escape; controllers may come and go at any time;
// - the first finger on a touch screen is the left button at the canvas point under it, with
//   motion in between, so a tap is a click and a drag a drag. SDL's own mouse events made from
//   touches are dropped, so a touch is not seen twice.
class PointerSources {
 public:
  PointerSources();
  ~PointerSources();
  PointerSources(const PointerSources&) = delete;
  PointerSources& operator=(const PointerSources&) = delete;

  // Looks at an event from SDL's queue. True when it was a gamepad or touch event, which is
  // consumed (its translation, if any, is queued); false when it goes on to the game as it is.
  [[nodiscard]] bool Take(const SDL_Event& event);
  // Queues the pointer's glide up to `nowMs` (SDL's millisecond clock) as one motion event.
  void Glide(uint64_t nowMs);
  // The next translated event; false when none is queued.
  [[nodiscard]] bool Next(SDL_Event& event);
  // The mouse buttons held by gamepads and touch, as SDL's button mask.
  uint32_t HeldButtons() const { return held_; }
  // Forgets queued translations and releases held buttons without telling the game, as after a
  // modal box.
  void Discard();

 private:
  struct ControllerClose {
    void operator()(SDL_GameController* controller) const { SDL_GameControllerClose(controller); }
  };

  void Button(uint8_t button, bool down);
  void Key(SDL_Keycode key, SDL_Scancode scancode, bool down);
  void MoveTo(int32_t x, int32_t y);
  void PadButton(const SDL_ControllerButtonEvent& event);
  void Finger(const SDL_TouchFingerEvent& event);

  std::map<SDL_JoystickID, std::unique_ptr<SDL_GameController, ControllerClose>> controllers_;
  std::deque<SDL_Event> queue_;
  PointerGlide glide_;
  int32_t padX_[2] = {0, 0};  // d-pad left/right held
  int32_t padY_[2] = {0, 0};  // d-pad up/down held
  uint64_t lastGlideMs_ = 0;
  int32_t x_ = 320;
  int32_t y_ = 240;
  uint32_t held_ = 0;
  SDL_FingerID finger_ = 0;
  bool fingerDown_ = false;
};

}  // namespace port

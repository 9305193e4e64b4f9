#include "shell/pointer_sources.h"

#include <algorithm>
#include <cmath>

#include "base/print.h"
#include "shell/window_setup.h"

namespace port {
namespace {

constexpr float kAxisFull = 32767.0f;

// The focused window's id, for the events made here.
uint32_t FocusWindowId() {
  SDL_Window* window = SDL_GetKeyboardFocus();
  if (!window) window = SDL_GetMouseFocus();
  return window ? SDL_GetWindowID(window) : 0;
}

}  // namespace

PointerSources::PointerSources() = default;
PointerSources::~PointerSources() = default;

void PointerSources::MoveTo(int32_t x, int32_t y) {
  x = std::clamp(x, 0, kCanvasWidth - 1);
  y = std::clamp(y, 0, kCanvasHeight - 1);
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.timestamp = SDL_GetTicks();
  event.motion.windowID = FocusWindowId();
  event.motion.state = held_;
  event.motion.x = x;
  event.motion.y = y;
  event.motion.xrel = x - x_;
  event.motion.yrel = y - y_;
  x_ = x;
  y_ = y;
  queue_.push_back(event);
}

void PointerSources::Button(uint8_t button, bool down) {
  const uint32_t mask = SDL_BUTTON(button);
  // A second press of a held button, or a release of one never pressed, is not passed on.
  if (down == ((held_ & mask) != 0)) return;
  held_ = down ? (held_ | mask) : (held_ & ~mask);
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.timestamp = SDL_GetTicks();
  event.button.windowID = FocusWindowId();
  event.button.button = button;
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = x_;
  event.button.y = y_;
  queue_.push_back(event);
}

void PointerSources::Key(SDL_Keycode key, SDL_Scancode scancode, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.timestamp = SDL_GetTicks();
  event.key.windowID = FocusWindowId();
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = scancode;
  queue_.push_back(event);
}

void PointerSources::PadButton(const SDL_ControllerButtonEvent& event) {
  const bool down = event.state == SDL_PRESSED;
  switch (event.button) {
    case SDL_CONTROLLER_BUTTON_A:
      Button(SDL_BUTTON_LEFT, down);
      break;
    case SDL_CONTROLLER_BUTTON_X:
      Button(SDL_BUTTON_RIGHT, down);
      break;
    case SDL_CONTROLLER_BUTTON_B:
      Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, down);
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      padX_[0] = down ? 1 : 0;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      padX_[1] = down ? 1 : 0;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      padY_[0] = down ? 1 : 0;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      padY_[1] = down ? 1 : 0;
      break;
    default:
      return;
  }
  glide_.SetPad(padX_[1] - padX_[0], padY_[1] - padY_[0]);
}

void PointerSources::Finger(const SDL_TouchFingerEvent& event) {
  if (event.type == SDL_FINGERDOWN) {
    if (fingerDown_) return;  // a second finger is not a second pointer
    fingerDown_ = true;
    finger_ = event.fingerId;
  } else if (!fingerDown_ || event.fingerId != finger_) {
    return;
  }
  // The renderer's event watch has already mapped the finger from the window into the canvas it
  // shows (fitted or in whole multiples), as shares of the canvas, with the bars around it
  // clamped to the edges. A finger is no finer than a thousandth of a pixel, which keeps a
  // share such as 0.0625 of 640 from rounding down to the pixel before.
  constexpr double kFingerSlack = 0.001;
  MoveTo(static_cast<int32_t>(std::floor(event.x * kCanvasWidth + kFingerSlack)),
         static_cast<int32_t>(std::floor(event.y * kCanvasHeight + kFingerSlack)));
  if (event.type == SDL_FINGERDOWN) Button(SDL_BUTTON_LEFT, true);
  if (event.type == SDL_FINGERUP) {
    Button(SDL_BUTTON_LEFT, false);
    fingerDown_ = false;
  }
}

bool PointerSources::Take(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) return true;
      x_ = event.motion.x;
      y_ = event.motion.y;
      return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID) return true;
      x_ = event.button.x;
      y_ = event.button.y;
      return false;
    case SDL_MOUSEWHEEL:
      return event.wheel.which == SDL_TOUCH_MOUSEID;
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
      if (!controller) {
        Print("gamepad: cannot open %d: %s\n", event.cdevice.which, SDL_GetError());
        return true;
      }
      SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
      const char* name = SDL_GameControllerName(controller);
      Print("gamepad: %s connected\n", name ? name : "(unnamed)");
      controllers_[id].reset(controller);
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = controllers_.find(event.cdevice.which);
      if (it == controllers_.end()) return true;
      const char* name = SDL_GameControllerName(it->second.get());
      Print("gamepad: %s disconnected\n", name ? name : "(unnamed)");
      controllers_.erase(it);
      // What the controller held is let go, so the game keeps no button down.
      Button(SDL_BUTTON_LEFT, false);
      Button(SDL_BUTTON_RIGHT, false);
      padX_[0] = padX_[1] = padY_[0] = padY_[1] = 0;
      glide_.SetPad(0, 0);
      glide_.SetStick(0, 0);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      auto it = controllers_.find(event.caxis.which);
      if (it == controllers_.end()) return true;
      SDL_GameController* controller = it->second.get();
      glide_.SetStick(
          static_cast<float>(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX)) /
              kAxisFull,
          static_cast<float>(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY)) /
              kAxisFull);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      PadButton(event.cbutton);
      return true;
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_JOYBATTERYUPDATED:
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_CONTROLLERTOUCHPADDOWN:
    case SDL_CONTROLLERTOUCHPADMOTION:
    case SDL_CONTROLLERTOUCHPADUP:
    case SDL_CONTROLLERSENSORUPDATE:
      return true;  // the same devices seen another way; the game has no use for them
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      Finger(event.tfinger);
      return true;
    default:
      return false;
  }
}

void PointerSources::Glide(uint64_t nowMs) {
  const bool active = glide_.Active();
  const uint64_t elapsed = lastGlideMs_ == 0 || nowMs < lastGlideMs_ ? 0 : nowMs - lastGlideMs_;
  lastGlideMs_ = active ? nowMs : 0;
  if (!active) return;
  // A long gap (a stall, a modal box) is not a long glide.
  constexpr uint64_t kLongestStepMs = 100;
  PixelStep step = glide_.Advance(static_cast<double>(std::min(elapsed, kLongestStepMs)) / 1000.0);
  if (step.dx != 0 || step.dy != 0) MoveTo(x_ + step.dx, y_ + step.dy);
}

bool PointerSources::Next(SDL_Event& event) {
  if (queue_.empty()) return false;
  event = queue_.front();
  queue_.pop_front();
  return true;
}

void PointerSources::Discard() {
  queue_.clear();
  held_ = 0;
  fingerDown_ = false;
}

}  // namespace port

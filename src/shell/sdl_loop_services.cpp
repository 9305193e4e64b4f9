// The SDL side of the main loop's clock and event source.
#include <SDL.h>

#include "shell/clock.h"
#include "shell/event_source.h"
#include "shell/pointer_sources.h"

namespace port {

uint64_t SystemClock::Counter() {
  return SDL_GetPerformanceCounter();
}
uint64_t SystemClock::Frequency() {
  return SDL_GetPerformanceFrequency();
}
void SystemClock::Sleep(uint32_t ms) {
  SDL_Delay(ms);
}

// A null nowMs falls back to SDL's millisecond tick count; otherwise the given clock drives the
// glide.
SdlEventSource::SdlEventSource(std::function<uint64_t()> nowMs)
    : nowMs_(nowMs ? std::move(nowMs) : [] { return SDL_GetTicks64(); }),
      pointer_(std::make_unique<PointerSources>()) {
}

SdlEventSource::~SdlEventSource() = default;

bool SdlEventSource::Poll(SDL_Event& event) {
  // The controller subsystem starts lazily on the first Poll, only once.
  if (!controllersStarted_) {
    // Controllers already plugged in arrive as "added" events once the subsystem starts.
    controllersStarted_ = true;
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  // Translations queued earlier come first. A consumed SDL event loops for more, and only an empty
  // SDL queue queues the pointer's glide.
  for (;;) {
    if (pointer_->Next(event)) return true;
    if (SDL_PollEvent(&event) == 0) {
      pointer_->Glide(nowMs_());
      return pointer_->Next(event);
    }
    if (!pointer_->Take(event)) return true;
  }
}

void SdlEventSource::Wait(uint32_t ms) {
  // A null event waits for input or the timeout without removing anything.
  SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
}

void SdlEventSource::DiscardInput() {
  SDL_PumpEvents();
  // These ranges flush key and text events, mouse buttons but not motion, window events,
  // controller buttons, and finger down, up and motion.
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  SDL_FlushEvents(SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP);
  SDL_FlushEvent(SDL_WINDOWEVENT);
  SDL_FlushEvents(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP);
  SDL_FlushEvents(SDL_FINGERDOWN, SDL_FINGERMOTION);
  pointer_->Discard();
}

uint32_t SdlEventSource::MouseButtons() {
  // A button counts as held when either the real mouse or a gamepad or touch translation holds it.
  return SDL_GetMouseState(nullptr, nullptr) | pointer_->HeldButtons();
}

}  // namespace port

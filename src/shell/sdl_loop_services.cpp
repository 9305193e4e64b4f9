// The SDL side of the main loop's clock and event source.
#include <SDL.h>

#include "shell/clock.h"
#include "shell/event_source.h"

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

bool SdlEventSource::Poll(SDL_Event& event) {
  return SDL_PollEvent(&event) != 0;
}

void SdlEventSource::Wait(uint32_t ms) {
  SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
}

void SdlEventSource::DiscardInput() {
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  SDL_FlushEvents(SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP);
  SDL_FlushEvent(SDL_WINDOWEVENT);
}

uint32_t SdlEventSource::MouseButtons() {
  return SDL_GetMouseState(nullptr, nullptr);
}

}  // namespace port

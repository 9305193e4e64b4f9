#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/clock.h"
#include "shell/dialogs.h"
#include "shell/event_source.h"

namespace port {

// Everything the Game gets from its composition root instead of deciding itself, so the
// headless replay and the tests can hand in their own.
struct GameServices {
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  std::unique_ptr<EventSource> events = std::make_unique<SdlEventSource>();
  // Open an audio device for the mixer. Without one the mixer plays nothing but still reads
  // each sound's length from its file, so the book's sound timing is the same.
  bool audioDevice = true;
  // Seed for the book's random generator; none means a non-deterministic seed.
  std::optional<uint32_t> seed;
  // Show the window (a headless run keeps it hidden and uses a software renderer).
  bool showWindow = true;
  bool softwareRenderer = false;
  // The game's dialogs (the About box); empty means this edition's own (MakeSdlDialogs), a
  // headless run only logs them.
  std::shared_ptr<Dialogs> dialogs;
  // The mouse buttons held down, as SDL's button mask; empty asks the event source, headless
  // runs track their own.
  std::function<uint32_t()> mouseButtons;
  // True when another start of the game asked this one to restore and raise its window.
  std::function<bool()> raiseRequested;
  // Engine log lines go here; empty discards them.
  std::function<void(const std::string&)> engineLog;
};

}  // namespace port

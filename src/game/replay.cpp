/*
 * Runs a replay script with no player. RunReplay reads and parses the script and uses offscreen
 * video unless a window is asked for. It builds the Game with a manual clock, dialogs that only
 * log, no audio device and a mouse-button mask it keeps itself, then draws one frame. Each step
 * hands that step's commands to Replayer, which turns them into SDL events for Game::HandleEvent
 * or writes a shot or JSON dump; then the game runs one UpdateStep, the clock advances one step's
 * ticks and a frame is drawn. Replayer and the mouseButtons callback share one mask, so the game
 * reads exactly the buttons the script holds.
 */
#include "game/replay.h"

#include <SDL_events.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/file_io.h"
#include "base/print.h"
#include "book/engine.h"
#include "book/item.h"
#include "game/game.h"
#include "game/replay_script.h"

namespace port {
namespace {

// A headless run shows no dialogs: it notes the About box in the log and asks nothing.
class ReplayDialogs : public Dialogs {
 public:
  void About(GameWindow*) override { Print("[replay] %s\n", std::string(AboutTitle()).c_str()); }
  void StartFailure() override {}
  bool AskChooseAgain(std::string_view) override { return false; }
  void PrepareWithProgress(std::string_view, std::string_view) override {}
};

using Json = nlohmann::ordered_json;

// One step is a sixtieth of the manual clock's frequency, rounded down by the integer division.
constexpr uint64_t kTicksPerStep = ManualClock::kFrequency / 60;

// The character a key types, for the text event that follows a key press.
char TypedCharacter(SDL_Keycode key, bool shift) {
  // SDL keycodes for letters are the lowercase ASCII letters, so shift only has to move the
  // offset: SDLK_c with shift gives 'C'.
  if (key >= SDLK_a && key <= SDLK_z) {
    return static_cast<char>(shift ? 'A' + (key - SDLK_a) : 'a' + (key - SDLK_a));
  }
  // Other printable keycodes equal their ASCII character and are typed unshifted: shift with '1'
  // still gives '1'.
  if (key >= 32 && key < 127) return static_cast<char>(key);
  // 0 tells Key to send no text event.
  return 0;
}

// Gathers clock, section, page, fade, input flag and view, then every global as type and text,
// then each registered item with its flags and its index in the current layer snapshot.
Json DumpState(Game& game, uint32_t step) {
  bk::Engine& engine = *game.Engine();
  Json dump;
  dump["step"] = step;
  dump["clock"] = game.BookClockMs();
  dump["section"] = game.CurrentSection();
  dump["page"] = game.CurrentPage();
  dump["fade"] = game.FadeLevel();
  dump["input"] = engine.Flags().InputEnabled();
  bk::Point view = engine.ViewAndWorld().View();
  dump["view"] = Json::array({view.x, view.y});

  Json globals = Json::object();
  // The names are unique and already sorted: appended directly, because an ordered object
  // searches all its keys on every insert, which made a dump of a book with many thousands of
  // globals take seconds.
  auto& byName = globals.get_ref<Json::object_t&>();
  for (const auto& [name, value] : engine.Variables().Table()) {
    byName.emplace_back(name, Json{{"type", static_cast<int32_t>(value.type)},
                                   {"text", bk::ValueToText(value, engine.Script())}});
  }
  dump["globals"] = std::move(globals);

  std::vector<bk::Item*> drawOrder = engine.Layers().Snapshot();
  Json items = Json::array();
  for (bk::Item* item : engine.Registry().Items()) {
    auto at = std::find(drawOrder.begin(), drawOrder.end(), item);
    // The index is the item's position in the snapshot (the third layer gives 2); -1 marks an item
    // that is not drawn.
    int64_t draw = at == drawOrder.end() ? -1 : at - drawOrder.begin();
    items.push_back(Json{{"handle", item->handle},
                         {"name", item->name},
                         {"id", item->id},
                         {"type", item->type},
                         {"rect", Json::array({item->rect.left, item->rect.top, item->rect.right,
                                               item->rect.bottom})},
                         {"loaded", item->loaded},
                         {"visible", item->visible},
                         {"shown", item->shown},
                         {"enabled", item->enabled},
                         {"active", item->active},
                         {"playing", item->playing},
                         {"dead", item->dead},
                         {"frame", item->CurrentFrame()},
                         {"hovered", item->hovered},
                         {"draw", draw}});
  }
  dump["items"] = std::move(items);
  return dump;
}

class Replayer {
 public:
  // `buttons` refers to RunReplay's mask, which the services callback also reads, so it must
  // outlive the Replayer.
  Replayer(Game& game, uint32_t& buttons) : game_(game), buttons_(buttons) {}

  // Applies one command; false when it failed (the run stops with an error).
  bool Apply(const ReplayCommand& c, uint32_t step) {
    SDL_Event event{};
    switch (c.kind) {
      case ReplayCommand::Kind::Move:
        event.type = SDL_MOUSEMOTION;
        event.motion.x = c.x;
        event.motion.y = c.y;
        // The motion carries the held buttons, so a move between a down and an up reads as a drag.
        event.motion.state = buttons_;
        game_.HandleEvent(event);
        return true;
      case ReplayCommand::Kind::Down:
        Button(c, true);
        return true;
      case ReplayCommand::Kind::Up:
        Button(c, false);
        return true;
      // A click is a press and release at the same point within one step, with no update between
      // them.
      case ReplayCommand::Kind::Click:
        Button(c, true);
        Button(c, false);
        return true;
      case ReplayCommand::Kind::Key:
        Key(c);
        return true;
      case ReplayCommand::Kind::Text:
        Text(c.text);
        return true;
      case ReplayCommand::Kind::Shot:
        // The shot's file name is the raw rest of the script line; on failure SaveShot explains
        // why in `why`.
        if (std::string why; !game_.Window().SaveShot(c.text, &why)) {
          PrintTo(stderr, "replay: line %d: cannot write shot %s: %s\n", c.line, c.text.c_str(),
                  why.c_str());
          return false;
        }
        return true;
      case ReplayCommand::Kind::Dump: {
        // The dump is written as one line of JSON with a trailing newline.
        std::string text = DumpState(game_, step).dump() + "\n";
        if (!WriteTextFile(PathFromUtf8(c.text), text)) {
          PrintTo(stderr, "replay: line %d: cannot write dump %s\n", c.line, c.text.c_str());
          return false;
        }
        return true;
      }
      case ReplayCommand::Kind::Quit:
        event.type = SDL_QUIT;
        game_.HandleEvent(event);
        return true;
    }
    // Reached only for a kind outside the enum.
    return true;
  }

 private:
  void Button(const ReplayCommand& c, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = c.button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = c.x;
    event.button.y = c.y;
    // The mask changes before the event is handled, so anything reading mouseButtons during a
    // press already sees the button held. SDL_BUTTON(1) is bit 1 and SDL_BUTTON(3) is bit 4.
    if (down) {
      buttons_ |= SDL_BUTTON(c.button);
    } else {
      buttons_ &= ~SDL_BUTTON(c.button);
    }
    game_.HandleEvent(event);
  }

  // Sends key down, then the typed character as text if any, then key up, all with the same keysym
  // and left-side modifiers.
  void Key(const ReplayCommand& c) {
    uint16_t mod = KMOD_NONE;
    if (c.ctrl) mod |= KMOD_LCTRL;
    if (c.shift) mod |= KMOD_LSHIFT;
    if (c.alt) mod |= KMOD_LALT;
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = c.key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(c.key);
    event.key.keysym.mod = mod;
    game_.HandleEvent(event);
    // With ctrl or alt held the key is a shortcut, so no text is typed.
    if (!c.ctrl && !c.alt) {
      if (char typed = TypedCharacter(c.key, c.shift)) Text(std::string(1, typed));
    }
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    game_.HandleEvent(event);
  }

  void Text(const std::string& text) {
    // SDL carries at most 31 bytes of text per event.
    constexpr size_t kChunk = sizeof(SDL_TextInputEvent::text) - 1;
    // A 70-byte text goes out as events of 31, 31 and 8 bytes.
    for (size_t at = 0; at < text.size(); at += kChunk) {
      SDL_Event event{};
      event.type = SDL_TEXTINPUT;
      std::string chunk = text.substr(at, kChunk);
      // The copy includes the terminating null: at most 32 bytes, which fits the event's buffer.
      std::memcpy(event.text.text, chunk.c_str(), chunk.size() + 1);
      game_.HandleEvent(event);
    }
  }

  Game& game_;
  uint32_t& buttons_;
};

}  // namespace

// Returns 1 when the script cannot be read or parsed, the engine fails to start, or a command
// fails; 0 otherwise.
int RunReplay(LaunchOptions options) {
  auto text = ReadTextFile(PathFromUtf8(options.replayScript));
  if (!text) {
    PrintTo(stderr, "replay: cannot read %s\n", options.replayScript.c_str());
    return 1;
  }
  std::string error;
  auto commands = ParseReplayScript(*text, &error);
  if (!commands) {
    PrintTo(stderr, "replay: %s: %s\n", options.replayScript.c_str(), error.c_str());
    return 1;
  }

  // No window on screen and no audio device: SDL's dummy video driver and a software renderer
  // exactly one canvas large, so shots are the canvas pixel for pixel. Asked for, the window is
  // a real one of the same size, with the renderer a player would get.
  if (!options.replayWindow) UseOffscreenVideo();
  // Scale 1 keeps the window one canvas large, so a shot is the canvas pixel for pixel.
  options.windowScale = 1;
  options.displayMode = 3;

  auto clock = std::make_shared<ManualClock>();
  uint32_t buttons = 0;
  GameServices services;
  services.clock = clock;
  services.seed = options.seed;
  services.showWindow = options.replayWindow;
  services.softwareRenderer = !options.replayWindow;
  services.audioDevice = false;
  services.dialogs = std::make_shared<ReplayDialogs>();
  // Captures the local mask by reference; the game built here does not outlive this function.
  services.mouseButtons = [&buttons] { return buttons; };
  if (options.engineLog) {
    services.engineLog = [](const std::string& line) { Print("%s\n", line.c_str()); };
  }

  Game game(options, std::move(services));
  if (!game.StartEngine()) {
    Print("Game initialization failed.\n");
    return 1;
  }
  // Only Run moves the frame remainder off 0, so every frame here is drawn with 0.
  game.RenderFrame();

  Replayer replayer(game, buttons);
  size_t next = 0;
  // Step numbers count loop passes, so step-0 commands apply after the first frame and before the
  // first UpdateStep. The loop also stops once the game no longer runs, even with commands left.
  for (uint32_t step = 0; game.Running() && next < commands->size(); ++step) {
    // Commands are sorted by step, so every command whose step equals the current one is applied
    // here, in file order.
    while (next < commands->size() && (*commands)[next].step == step) {
      // A failing command ends the run at once, without Finish.
      if (!replayer.Apply((*commands)[next++], step)) return 1;
    }
    game.UpdateStep();
    clock->Advance(kTicksPerStep);
    game.RenderFrame();
  }
  game.Finish();
  return 0;
}

}  // namespace port

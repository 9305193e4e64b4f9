// The main loop on a scripted clock and event source: the catch-up cap after a stall, the
// focus pause, the input flush after the About box, and a key held on the Intro.
#include <SDL.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "book/engine.h"
#include "game/game.h"
#include "replay_support.h"
#include "support/temp_dir.h"

namespace port {
namespace {

// Milliseconds that move only when the script moves them; sleeps are counted, not slept.
class ScriptedClock final : public Clock {
 public:
  uint64_t Counter() override { return nowMs_; }
  uint64_t Frequency() override { return 1000; }
  void Sleep(uint32_t ms) override { sleptMs_ += ms; }
  void Advance(uint32_t ms) { nowMs_ += ms; }

 private:
  uint64_t nowMs_ = 0;
  uint64_t sleptMs_ = 0;
};

// One pass of the main loop: the wall time that passed before it and the events it finds.
struct Pass {
  uint32_t elapsedMs = 0;
  std::vector<SDL_Event> events;
};

// Plays the passes one per event pass of the loop, then closes the window.
class ScriptedEvents final : public EventSource {
 public:
  ScriptedEvents(std::shared_ptr<ScriptedClock> clock, std::vector<Pass> passes)
      : clock_(std::move(clock)), passes_(std::move(passes)) {}

  bool Poll(SDL_Event& event) override {
    if (!inPass_) {
      inPass_ = true;
      if (next_ < passes_.size()) {
        clock_->Advance(passes_[next_].elapsedMs);
        queue_.assign(passes_[next_].events.begin(), passes_[next_].events.end());
        ++next_;
      } else {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        queue_ = {quit};
      }
    }
    if (queue_.empty()) {
      inPass_ = false;
      return false;
    }
    event = queue_.front();
    queue_.pop_front();
    return true;
  }
  void Wait(uint32_t ms) override {
    waits.push_back(ms);
    if (onWait) onWait();
  }
  // Drops what SDL's flush drops (see SdlEventSource.DiscardInputLeavesOnlyOtherEvents).
  void DiscardInput() override {
    ++discards;
    std::erase_if(queue_, [](const SDL_Event& event) {
      return (event.type >= SDL_KEYDOWN && event.type <= SDL_TEXTINPUT) ||
             event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP ||
             event.type == SDL_WINDOWEVENT;
    });
  }
  uint32_t MouseButtons() override { return 0; }
  // An event arriving during the current pass, as one typed while a box is up.
  void Push(const SDL_Event& event) { queue_.push_back(event); }

  std::vector<uint32_t> waits;
  std::function<void()> onWait;
  int discards = 0;

 private:
  std::shared_ptr<ScriptedClock> clock_;
  std::vector<Pass> passes_;
  std::deque<SDL_Event> queue_;
  size_t next_ = 0;
  bool inPass_ = false;
};

SDL_Event WindowEvent(SDL_WindowEventID id) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = id;
  return event;
}

SDL_Event KeyDown(SDL_Keycode key, uint16_t mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.mod = mod;
  return event;
}

constexpr uint32_t kStepMs = 17;  // the book clock's advance per fixed step

class GameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Z key (book key code 90) counts its presses in the global "presses".
    book_.Outline("[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n");
    book_.Archive("C", R"json({"pages": [{"id": 1000, "items": [
      {"kind": "hotspot", "name": "Keys", "id": 1, "rect": [0, 0, 10, 10],
       "onLoad": "addkey(keycode(90), 60)",
       "on": [{"event": 60, "run": "presses = presses + 1"}]}]}]})json");
  }

  // A started game on a fresh scripted clock; `events` is built from that clock.
  std::unique_ptr<Game> Start(GameServices services) {
    LaunchOptions options;
    options.dataDir = book_.Dir().string();
    options.userDir = user_.Str();
    options.windowScale = 1;
    options.displayMode = 3;
    services.audioDevice = false;
    services.clock = clock_;
    services.showWindow = false;
    services.softwareRenderer = true;
    services.seed = 1;
    // Every game's SDL_Quit clears the hints, so each start asks for the offscreen driver again;
    // the system's own drivers load libraries whose unload leaks.
    UseOffscreenVideo();
    auto game = std::make_unique<Game>(options, std::move(services));
    EXPECT_TRUE(game->StartEngine());
    audio_ = game->Mixer();
    return game;
  }

  // Runs the passes and returns the game after its loop ended.
  std::unique_ptr<Game> RunPasses(std::vector<Pass> passes) {
    auto source = std::make_unique<ScriptedEvents>(clock_, std::move(passes));
    GameServices services;
    services.events = std::move(source);
    auto game = Start(std::move(services));
    EXPECT_EQ(game->Run(), 0);
    return game;
  }

  static int32_t Presses(Game& game) {
    bk::Engine& engine = *game.Engine();
    return engine.Variables().VariableExists("presses")
               ? bk::ToInt(engine.Variables().Variable("presses"))
               : 0;
  }

  replay_test::ReplayBook book_;
  testing_support::TempDir user_;
  std::shared_ptr<ScriptedClock> clock_ = std::make_shared<ScriptedClock>();
  Audio* audio_ = nullptr;
};

TEST_F(GameLoopTest, StepsFollowWallTimeUpToFifteenAfterAStall) {
  struct Case {
    const char* name;
    std::vector<uint32_t> passMs;
    uint32_t steps;
  } cases[] = {
      {"a quiet pass", {10}, 0},           {"the remainder carries over", {10, 10}, 1},
      {"a tenth of a second", {100}, 6},   {"exactly the cap", {250}, 15},
      {"two seconds stalled", {2000}, 15}, {"a stall, then normal passes", {2000, 17, 17}, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock_ = std::make_shared<ScriptedClock>();
    std::vector<Pass> passes;
    for (uint32_t ms : c.passMs)
      passes.push_back({ms, {}});
    auto game = RunPasses(std::move(passes));
    EXPECT_EQ(game->BookClockMs(), c.steps * kStepMs);
  }
}

TEST_F(GameLoopTest, FocusPauseStopsTheBookAndItsSoundUntilTheFocusReturns) {
  for (SDL_WindowEventID pause : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED}) {
    SCOPED_TRACE(pause);
    clock_ = std::make_shared<ScriptedClock>();
    auto source = std::make_unique<ScriptedEvents>(
        clock_, std::vector<Pass>{
                    {0, {WindowEvent(pause)}},
                    {1000, {KeyDown(SDLK_z)}},  // neither the time nor the key reach the book
                    {0, {WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)}},
                    {kStepMs, {KeyDown(SDLK_z)}},
                });
    ScriptedEvents* events = source.get();
    std::vector<uint32_t> reasons;
    events->onWait = [this, &reasons] { reasons.push_back(audio_->PauseReasons()); };
    GameServices services;
    services.events = std::move(source);
    auto game = Start(std::move(services));
    EXPECT_EQ(game->Run(), 0);
    // Paused passes wait for events in 250 ms naps with the sound held by the focus bit.
    EXPECT_EQ(events->waits, (std::vector<uint32_t>{250, 250}));
    EXPECT_EQ(reasons, (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(audio_->PauseReasons(), 0u);
    EXPECT_EQ(game->BookClockMs(), kStepMs);
    EXPECT_EQ(Presses(*game), 1);
  }
}

TEST_F(GameLoopTest, AboutBoxDiscardsWhatWasTypedWhileItWasUp) {
  auto source = std::make_unique<ScriptedEvents>(
      clock_, std::vector<Pass>{{0, {KeyDown(SDLK_v, KMOD_LCTRL)}}, {0, {KeyDown(SDLK_z)}}});
  ScriptedEvents* events = source.get();
  GameServices services;
  services.events = std::move(source);
  int boxes = 0;
  auto dialogs = std::make_shared<replay_test::RecordingDialogs>();
  dialogs->onAbout = [&] {
    ++boxes;
    events->Push(KeyDown(SDLK_z));
    events->Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  };
  services.dialogs = dialogs;
  auto game = Start(std::move(services));
  EXPECT_EQ(game->Run(), 0);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(events->discards, 1);
  EXPECT_EQ(events->waits.size(), 0u);  // the focus loss under the box did not pause the game
  EXPECT_EQ(Presses(*game), 1);         // only the key typed after the box
}

// On the Intro, Escape asks the book to skip (message 101); a key held down must not ask again
// with every repetition SDL sends.
TEST_F(GameLoopTest, HeldEscapeOnTheIntroAsksForOneSkip) {
  book_.Outline("[Intro]\nPage1.0=\"//CD/VRK/I.VRK\"\n[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n");
  book_.Archive("I", R"json({"pages": [{"id": 1000, "items": [
    {"kind": "hotspot", "name": "Skips", "id": 1, "rect": [0, 0, 10, 10],
     "on": [{"event": 7, "message": 101, "run": "skips = skips + 1"}]}]}]})json");
  SDL_Event held = KeyDown(SDLK_ESCAPE);
  held.key.repeat = 1;
  struct Case {
    const char* name;
    std::vector<SDL_Event> keys;
    int32_t skips;
  } cases[] = {
      {"a press", {KeyDown(SDLK_ESCAPE)}, 1},
      {"a press held down", {KeyDown(SDLK_ESCAPE), held, held, held}, 1},
      {"only repetitions of a key held since before", {held, held}, 0},
      {"two presses", {KeyDown(SDLK_ESCAPE), KeyDown(SDLK_ESCAPE)}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock_ = std::make_shared<ScriptedClock>();
    auto game = RunPasses({{kStepMs, {}}, {kStepMs, c.keys}, {kStepMs, {}}});
    bk::Engine& engine = *game->Engine();
    ASSERT_EQ(game->CurrentSection(), "Intro");
    EXPECT_EQ(engine.Variables().VariableExists("skips")
                  ? bk::ToInt(engine.Variables().Variable("skips"))
                  : 0,
              c.skips);
  }
}

// SDL's own queue: after the flush only events other than input are left.
TEST(SdlEventSource, DiscardInputLeavesOnlyOtherEvents) {
  UseOffscreenVideo();
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  SdlEventSource source;
  SDL_Event drain;
  while (source.Poll(drain)) {
  }
  std::vector<SDL_Event> pushed;
  for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP, SDL_TEXTEDITING, SDL_TEXTINPUT, SDL_MOUSEBUTTONDOWN,
                        SDL_MOUSEBUTTONUP, SDL_WINDOWEVENT, SDL_QUIT}) {
    SDL_Event event{};
    event.type = type;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  source.DiscardInput();
  std::vector<uint32_t> left;
  SDL_Event event;
  while (source.Poll(event))
    left.push_back(event.type);
  EXPECT_EQ(left, (std::vector<uint32_t>{SDL_QUIT}));
  SDL_Quit();
}

}  // namespace
}  // namespace port

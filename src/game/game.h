#pragma once

#include <SDL_events.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "book/blit.h"
#include "formats/book_data.h"
#include "game/book_frame.h"
#include "game/services.h"
#include "game/sound_records.h"
#include "render/compositor.h"
#include "render/damage.h"
#include "render/pan_glide.h"
#include "shell/game_window.h"
#include "shell/launch_options.h"

namespace bk {
class Engine;
struct BookHost;
struct NotifyEvent;
}  // namespace bk

namespace port {

// The controller between the platform and the book engine: it owns the book's data, the
// engine and the window, runs the fixed-step loop on the clock and events it is handed, turns the
// book's notifications into page changes with fades, feeds input to the book and draws each frame.
// Constructing it creates nothing external; the destructor releases everything in order.
class Game {
 public:
  Game(LaunchOptions options, GameServices services);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // True when the game can run. Writes the start-up failure messages itself.
  [[nodiscard]] bool StartEngine();

  // Runs until the book or the user quits; the process exit code (always 0).
  int Run();

  // One SDL event as the loop handles it: window and focus events, window keys, then the book.
  void HandleEvent(const SDL_Event& event);
  // One fixed step of 1/60 s: a running transition, or the book.
  void UpdateStep();
  // Draws and presents one frame.
  void RenderFrame();
  // Leaves the book state the way the end of Run does.
  void Finish();

  // Menu commands (the File and Options menus and their shortcuts).
  void OnMenuCommand(int id);
  void SetFullScreen(bool on);
  [[nodiscard]] bool IsFullScreen() const;

  // Read access for the headless replay and the tests.
  bk::Engine* Engine() { return engine_.get(); }
  // The mixer, from StartEngine on (null before).
  Audio* Mixer() { return audio_.get(); }
  const SoundRecords& Sounds() const { return sounds_; }
  const GameWindow& Window() const { return *window_; }
  [[nodiscard]] bool Running() const { return running_; }
  uint32_t BookClockMs() const { return bookClockMs_; }
  const std::string& CurrentSection() const { return currentSection_; }
  int32_t CurrentPage() const { return currentPage_; }
  double FadeLevel() const { return fadeLevel_; }
  int32_t VolumeLevel() const { return volumeLevel_; }
  [[nodiscard]] bool Muted() const { return muted_; }
  // Frames presented so far (an unchanged picture is not presented again).
  uint64_t PresentCount() const { return frame_.presentCount; }

 private:
  using Action = std::function<void()>;

  // One fixed step of the main loop: 1/60 s.
  static constexpr double kStepSeconds = 0.016666666666666666;

  // Window and menus.
  void ApplyVolume(bool save);
  MenuFacts MenuFactsNow() const;

  // Main loop pieces.
  void StepBook(double seconds);
  void PaceFrame(uint64_t passStart);
  void StartFocusPause();
  void ResumeFromFocusPause();
  [[nodiscard]] bool HasForegroundMovie();
  [[nodiscard]] bool MovieJustEnded() const;

  // Page navigation.
  [[nodiscard]] bool EnterPage(const std::string& section, uint32_t index);
  Action OpenAction(const std::string& section, int32_t index, bool fade);
  void GoToPage(const std::string& section, int32_t index);
  int32_t FindPageIndex(const std::string& section, int32_t page, int32_t variant) const;
  void Notify(const bk::NotifyEvent& event);

  // Input.
  [[nodiscard]] bool HandleWindowKeys(const SDL_Event& event);
  void HandleBookInput(const SDL_Event& event);
  // True for the release of the held button, which it then clears.
  bool TakeHeldRelease(const SDL_Event& event);
  void SendMouseMove(int32_t x, int32_t y);
  void SendMouseButton(int32_t x, int32_t y, bool pressed);
  void SkipRequest();
  // A fade-out towards the Intro ends on Control instead; false when it goes elsewhere.
  [[nodiscard]] bool SkipPendingIntro();
  void TickAfterInput();

  // Host services given to the book.
  std::string ResolveScriptFile(const std::string& name);

  // Assists run after each book tick.
  void SignInPromptAssist();
  void BridgeResumeAssist();
  // Sends the book's save request every 45 s of play, at the first quiet moment after that.
  void AutosaveCheck(double seconds);
  [[nodiscard]] bool QuietMoment();

  // Sound: the mixer's start-up and the book's sound callbacks.
  void CreateMixer();
  void OpenAudioDevice();
  void InstallSoundCallbacks(bk::BookHost& host);
  int32_t StartSound(const std::string& path);
  void StopAllSounds();

  // Frame composition.
  [[nodiscard]] bool BookIsBusy();
  // Draws what changed since the last frame into the frame buffer and leaves in frame_.changed the
  // rectangles where it now differs from the presented picture.
  void ComposeBook();

  LaunchOptions options_;
  GameServices services_;

  // Game state and main loop.
  bool running_ = true;
  bool paused_ = false;
  bool bookState_ = false;
  varrok::BookData book_;
  std::unique_ptr<Audio> audio_;
  std::unique_ptr<bk::Engine> engine_;
  double frameRemainder_ = 0;
  uint32_t bookClockMs_ = 0;
  int32_t mouseX_ = 0;
  int32_t mouseY_ = 0;
  bool mouseInside_ = false;
  int32_t sentMouseX_ = -1;
  int32_t sentMouseY_ = -1;

  // Window and menus.
  std::unique_ptr<GameWindow> window_ = std::make_unique<GameWindow>();
  int32_t canvasWidth_ = 640;
  int32_t canvasHeight_ = 480;
  int32_t bookXOffset_ = 0;
  uint32_t inputHoldDeadline_ = 0;  // milliseconds of the clock
  int32_t volumeLevel_ = 10;
  bool muted_ = false;

  // Sounds the book started, on the book clock.
  SoundRecords sounds_;

  // Input.
  bool altAlone_ = false;
  uint8_t heldButton_ = 0;

  // Page navigation.
  std::string currentSection_;
  int32_t currentPage_ = 0;
  bool currentFade_ = false;
  Action pendingAction_;
  std::string pendingTarget_;
  Action deferredAction_;
  double fadeLevel_ = 0;
  double fadeElapsed_ = 0;
  double fadeOutSeconds_ = 0;
  double fadeInSeconds_ = 0.4;
  const double pageFadeSeconds_ = 3.4;
  int32_t busyMs_ = 0;

  // Saves and assists.
  double autosaveSeconds_ = 0;
  bool promptShown_ = false;  // for this visit of Control
  bool bridgeWasPlaying_ = false;
  uint32_t bridgeDeadlineMs_ = 0;  // book clock; 0 none

  // Frame composition.
  BookFrame frame_;
  bool redraw_ = true;  // the window needs a whole new picture (exposed, resized, new mode)
  std::unique_ptr<FrameCompositor> compositor_;
  bool systemCursorShown_ = false;
  PanGlide pan_;
};

}  // namespace port

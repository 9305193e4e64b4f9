/*
 * Game owns the window, compositor, audio and book engine, and drives them from one loop. The
 * constructor fills in default clock, event, mouse-button and dialog services. StartEngine loads
 * the book, opens the window and audio, builds the engine with its host callbacks and enters the
 * first page; Run relies on it having succeeded. Run drains events, sits idle while the window is
 * unfocused or minimised, advances the book in fixed kStepSeconds steps through UpdateStep, and
 * draws each pass. StepBook moves the book clock and then runs the assists in a fixed order.
 */
#include "game/game.h"

#include <SDL_events.h>

#include <cstdio>
#include <utility>

#include "base/menu_commands.h"
#include "base/print.h"
#include "base/text.h"
#include "book/engine.h"
#include "book/item.h"
#include "game/movie_playback.h"
#include "shell/menu_bar.h"
#include "shell/settings.h"

namespace port {
namespace {

// The most real time one pass may make up. After a 1 s stall, for example, only 0.25 s worth of
// steps run.
constexpr double kMaxCatchUpSeconds = 0.25;
// How long each paused pass blocks waiting for events.
constexpr uint32_t kWaitWhilePausedMs = 250;

// Whether an outline global is handed to the interpreter as a statement (true/false or made of
// digits and minus signs) or kept as a plain string.
bool IsTypedGlobal(const std::string& value) {
  // Matching ignores case, so TRUE counts. For example, 42 and -1 run as statements, while 3.5,
  // abc and empty stay strings.
  if (value.empty()) return false;
  std::string low = AsciiLower(value);
  if (low == "true" || low == "false") return true;
  return value.find_first_not_of("-0123456789") == std::string::npos;
}

}  // namespace

// The default mouse-button reader reads services_.events when called, and by then events is always
// set.
Game::Game(LaunchOptions options, GameServices services)
    : options_(std::move(options)), services_(std::move(services)) {
  if (!services_.clock) services_.clock = std::make_shared<SystemClock>();
  if (!services_.events) services_.events = std::make_unique<SdlEventSource>();
  if (!services_.mouseButtons) {
    services_.mouseButtons = [this] { return services_.events->MouseButtons(); };
  }
  if (!services_.dialogs) services_.dialogs = MakeSdlDialogs();
}

// The engine is destroyed first; the compositor, which was built on the window's renderer, is
// destroyed before the window.
Game::~Game() {
  engine_.reset();
  compositor_.reset();
  audio_.reset();
  window_.reset();
}

bool Game::StartEngine() {
  std::string error;
  if (!book_.Load(options_.dataDir, options_.moviesDir, &error)) {
    PrintTo(stderr, "[ENGINE FATAL ERROR] assets: %s\n", error.c_str());
    PrintTo(stderr,
            "Please double-check that your 'PROGRAM' directory contains the OUTLINE file!\n");
    return false;
  }
  const varrok::Outline& outline = book_.GetOutline();
  // Centres the book horizontally: for example, canvas width 800 with xRes 640 gives 80. xRes
  // defaults to 640.
  bookXOffset_ = (canvasWidth_ - outline.BookInfoInt("xRes", 640)) / 2;
  auto title = outline.bookInfo.find("title");
  std::string bookTitle = title != outline.bookInfo.end() ? title->second : "Varrok";

  // Settings are read once and feed both the window request and the volume.
  IniMap settings = ReadIni(SettingsPath(options_.userDir));
  WindowRequest request;
  request.title = bookTitle;
  request.displayMode = options_.displayMode;
  request.windowScale = options_.windowScale;
  request.renderer = options_.renderer;
  request.settings = settings;
  request.softwareRenderer = services_.softwareRenderer;
  request.canvasWidth = canvasWidth_;
  request.canvasHeight = canvasHeight_;
  request.userDir = options_.userDir;
  // A failed window open ends the start before any engine is built.
  if (!window_->Open(request)) return false;
  compositor_ = std::make_unique<FrameCompositor>(window_->Renderer());
  CreateMixer();

  VolumeSettings volume = ReadVolume(settings);
  volumeLevel_ = volume.level;
  muted_ = volume.muted;
  ApplyVolume(false);

  // Where the system has a native menu bar (Windows) it goes on the window here; every command
  // also has its key (see HandleBookInput).
  window_->SetIcon();
  // While a menu is active, audio is paused with the menu reason only, so other pause reasons stay
  // as they are.
  window_->InstallMenus([this](bool active) {
    if (!audio_) return;
    if (active) {
      audio_->AddPauseReason(Audio::kMenuPause);
    } else {
      audio_->ClearPauseReason(Audio::kMenuPause);
    }
  });
  if (window_->StartFullScreen()) SetFullScreen(true);
  window_->Show(services_.showWindow);
  OpenAudioDevice();

  Print("%s: %zu proxies, %zu page sections\n", bookTitle.c_str(), outline.proxies.size(),
        outline.pageSections.size());

  bk::BookHost host;
  host.openArchive = [this](const std::string& name) -> varrok::Archive* {
    std::string why;
    varrok::Archive* archive = book_.OpenArchive(name, &why);
    if (!archive) Print("archive %s: %s\n", name.c_str(), why.c_str());
    return archive;
  };
  host.resolveScriptFile = [this](const std::string& name) { return ResolveScriptFile(name); };
  host.openMovie = [this](varrok::Archive* archive,
                          uint16_t id) -> std::unique_ptr<bk::MoviePlayback> {
    // A null archive yields no movie without a lookup.
    if (archive == nullptr) return nullptr;
    std::string why;
    std::optional<varrok::MovieSource> source = book_.FindMovie(*archive, id, &why);
    std::unique_ptr<bk::MoviePlayback> playback;
    if (source) playback = OpenMoviePlayback(*source, &why);
    if (!playback) Print("   movie %u: %s\n", id, why.c_str());
    return playback;
  };
  InstallSoundCallbacks(host);
  host.notify = [this](const bk::NotifyEvent& event) { Notify(event); };
  host.log = [this](const std::string& line) {
    if (services_.engineLog) services_.engineLog(line);
  };
  engine_ = std::make_unique<bk::Engine>(std::move(host));
  if (services_.seed) engine_->Random().Seed(*services_.seed);
  engine_->Pages().SetProxyTable(&outline.proxies);

  // Globals are set before the first page. English is then forced to 1, over any global of that
  // name.
  for (const auto& [key, value] : outline.globals) {
    if (IsTypedGlobal(value)) {
      engine_->Script().RunText(nullptr, key + " = " + value);
    } else {
      engine_->Variables().Variable(key) = bk::Value::FromText(value);
    }
  }
  engine_->Variables().Variable("English") = bk::Value::FromInt(1);

  // bookState_ gates menu commands and the unload in Finish.
  bookState_ = true;
  window_->ShowSystemCursor(false);

  bool hasIntro = outline.pageSections.count(varrok::section::kIntro) != 0;
  // Starts at the intro section when the outline has one, otherwise at the control section.
  return EnterPage(hasIntro ? varrok::section::kIntro : varrok::section::kControl, 0);
}

void Game::ApplyVolume(bool save) {
  // volumeLevel_ runs 0..10 and maps to 0.0..1.0; for example, 7 gives 0.7.
  if (audio_) audio_->SetVolume(static_cast<float>(volumeLevel_) / 10.0f, muted_);
  if (save) SaveSettings(options_.userDir, {volumeLevel_, muted_});
}

bool Game::IsFullScreen() const {
  return window_->IsFullScreen();
}

void Game::SetFullScreen(bool on) {
  if (!window_->IsOpen()) return;
  redraw_ = true;
  window_->SetFullScreen(on);
}

void Game::OnMenuCommand(int id) {
  bool bookReady = bookState_ && engine_;
  switch (id) {
    case menu::kStopMovie:
    case menu::kGoToReplay:
      // Both commands need a ready book, no action waiting, and the command not disabled by the
      // book.
      if (bookReady && !deferredAction_ && !pendingAction_ &&
          !engine_->Flags().CommandDisabled(id)) {
        // Stop Movie is a skip request, so the credits stay protected from the menu too.
        if (id == menu::kStopMovie) {
          SkipRequest();
        } else {
          engine_->BroadcastMessage(static_cast<uint16_t>(id), bk::kSenderHost);
        }
      }
      return;
    case menu::kExit:
      if (bookReady && !deferredAction_ && !pendingAction_)
        engine_->BroadcastMessage(menu::kExit, bk::kSenderHost);
      return;
    case menu::kAbout: {
      if (audio_) audio_->AddPauseReason(Audio::kMenuPause);
      // Exclusive full screen is swapped for desktop full screen while the box shows, then
      // restored.
      bool wasExclusive = window_->State().exclusive;
      if (wasExclusive) window_->UseDesktopFullScreen();
      services_.dialogs->About(window_.get());
      // Whatever was typed or clicked while the box was up must not reach the book.
      services_.events->DiscardInput();
      // Window events are discarded too, the expose of the area under the box among them: draw
      // it again.
      redraw_ = true;
      // The 500 ms hold also keeps the focus-loss path in HandleEvent from minimising the window
      // just after the box closes.
      inputHoldDeadline_ = services_.clock->Milliseconds() + 500;
      if (wasExclusive) SetFullScreen(true);
      if (audio_) audio_->ClearPauseReason(Audio::kMenuPause);
      return;
    }
    case menu::kZoom:
      SetFullScreen(!IsFullScreen());
      return;
    case menu::kMute:
      muted_ = !muted_;
      ApplyVolume(true);
      return;
    case menu::kVolumeUp:
    case menu::kVolumeDown: {
      // At level 10, Up returns without saving. While muted, either key only unmutes and leaves
      // the level as it was.
      int step = id == menu::kVolumeUp ? 1 : -1;
      int limit = id == menu::kVolumeUp ? 10 : 0;
      if (!muted_) {
        if (volumeLevel_ == limit) return;
        volumeLevel_ += step;
      } else {
        muted_ = false;  // while muted, Increase and Decrease only unmute
      }
      ApplyVolume(true);
      return;
    }
    default:
      return;
  }
}

int Game::Run() {
  Clock& clock = *services_.clock;
  EventSource& events = *services_.events;
  const double frequency = static_cast<double>(clock.Frequency());
  uint64_t last = clock.Counter();
  double accumulator = 0;
  while (running_) {
    SDL_Event event;
    while (events.Poll(event))
      HandleEvent(event);
    // The native menu's enabled state is refreshed from current facts on every pass.
    if (window_->HasMenuBar()) window_->RefreshMenu(MenuFactsNow());
    if (window_ && services_.raiseRequested && services_.raiseRequested()) {
      window_->BringToFront();
    }

    if (paused_) {
      WindowState window = window_->State();
      // Unfocused or minimised: draw only when visible and not exclusive, and block up to 250 ms.
      // Timing is then restarted, so the pause is not caught up afterwards.
      if (!window.focused || window.minimised) {
        if (!window.exclusive && !window.minimised) RenderFrame();
        events.Wait(kWaitWhilePausedMs);
        last = clock.Counter();
        accumulator = 0;
        continue;
      }
      // Paused but focused again without a focus event, so resume here.
      ResumeFromFocusPause();
    }

    uint64_t now = clock.Counter();
    // For example, with a 10 ms step, 35 ms elapsed runs three steps, and the 5 ms left goes to
    // frameRemainder_ for drawing.
    accumulator += static_cast<double>(now - last) / frequency;
    if (accumulator > kMaxCatchUpSeconds) accumulator = kMaxCatchUpSeconds;
    while (accumulator >= kStepSeconds) {
      UpdateStep();
      accumulator -= kStepSeconds;
    }
    last = now;
    frameRemainder_ = accumulator;
    RenderFrame();
    PaceFrame(now);
  }
  Finish();
  return 0;
}

void Game::PaceFrame(uint64_t passStart) {
  // Vertical sync normally holds each pass to one display refresh. Where it does not (no
  // sync offered, or a display server that ignores it) the loop would spin and draw thousands
  // of identical frames, so the rest of the refresh interval is slept instead.
  Clock& clock = *services_.clock;
  // For example, a 16.7 ms refresh with 4 ms spent sleeps 12 ms, since the wait is truncated to
  // whole milliseconds; waits of 1 ms or less are skipped.
  double elapsed =
      static_cast<double>(clock.Counter() - passStart) / static_cast<double>(clock.Frequency());
  double wait = window_->RefreshSeconds() - elapsed;
  if (wait > 0.001) clock.Sleep(static_cast<uint32_t>(wait * 1000));
}

MenuFacts Game::MenuFactsNow() const {
  MenuFacts facts;
  facts.bookReady = bookState_ && engine_;
  facts.stopMovieDisabled = engine_ && engine_->Flags().CommandDisabled(menu::kStopMovie);
  facts.replayDisabled = engine_ && engine_->Flags().CommandDisabled(menu::kGoToReplay);
  facts.fullScreen = IsFullScreen();
  facts.muted = muted_;
  facts.volumeLevel = volumeLevel_;
  return facts;
}

void Game::Finish() {
  // The unload runs only if StartEngine got as far as building the engine.
  if (bookState_ && engine_) engine_->Unload();
}

// Window-level handling comes first. Every event except native-menu commands and keys claimed by
// HandleWindowKeys then reaches the book unless the game is paused.
void Game::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      running_ = false;
      break;
    case SDL_SYSWMEVENT:
      // A command chosen from the native menu bar.
      if (auto command = MenuBar::CommandOf(event)) OnMenuCommand(*command);
      return;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      redraw_ = true;
      break;
    case SDL_AUDIODEVICEADDED:
    case SDL_AUDIODEVICEREMOVED:
      if (audio_) {
        audio_->OnDeviceEvent(event.type == SDL_AUDIODEVICEADDED, event.adevice.which,
                              event.adevice.iscapture != 0);
      }
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          if (!paused_) StartFocusPause();
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          altAlone_ = false;
          if (!paused_) StartFocusPause();
          if (window_->State().exclusive &&
              static_cast<int32_t>(inputHoldDeadline_ - services_.clock->Milliseconds()) < 1) {
            window_->Minimise();
          }
          break;
        }
        case SDL_WINDOWEVENT_ENTER:
          mouseInside_ = true;
          break;
        case SDL_WINDOWEVENT_LEAVE:
          mouseInside_ = false;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (paused_) ResumeFromFocusPause();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (HandleWindowKeys(event)) return;
      break;
    case SDL_MOUSEBUTTONDOWN:
      altAlone_ = false;
      mouseInside_ = true;
      mouseX_ = event.button.x;
      mouseY_ = event.button.y;
      break;
    case SDL_MOUSEMOTION:
      mouseInside_ = true;
      mouseX_ = event.motion.x;
      mouseY_ = event.motion.y;
      break;
    case SDL_MOUSEBUTTONUP:
      mouseInside_ = true;
      mouseX_ = event.button.x;
      mouseY_ = event.button.y;
      break;
    default:
      break;
  }
  if (!paused_) HandleBookInput(event);
}

void Game::StartFocusPause() {
  paused_ = true;
  // The focus reason is separate from the menu reason, so each one is cleared independently.
  if (audio_) audio_->AddPauseReason(Audio::kFocusPause);
  altAlone_ = false;
}

void Game::ResumeFromFocusPause() {
  paused_ = false;
  if (audio_) audio_->ClearPauseReason(Audio::kFocusPause);
  altAlone_ = false;
}

void Game::StepBook(double seconds) {
  // The book clock counts whole milliseconds, rounded; for example, 0.0166 s adds 17.
  bookClockMs_ += static_cast<uint32_t>(1000.0 * seconds + 0.5);
  // Mouse motion reaches the book at most once per step, and only when the pointer moved since it
  // was last sent.
  if (mouseInside_ && (mouseX_ != sentMouseX_ || mouseY_ != sentMouseY_)) {
    SendMouseMove(mouseX_, mouseY_);
  }
  engine_->Tick(bookClockMs_);
  // The assists run after the tick so they see this step's state.
  SignInPromptAssist();
  BridgeResumeAssist();
  AutosaveCheck(seconds);
  sounds_.Prune(bookClockMs_);
  if (deferredAction_) {
    // The deferred action is cleared before it runs, so it can set a new one for the next step.
    Action action = std::exchange(deferredAction_, nullptr);
    action();
  }
}

}  // namespace port

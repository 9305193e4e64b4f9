// Input: window keys, then keyboard, text and mouse events for the book.
#include <SDL_events.h>

#include <algorithm>

#include "base/menu_commands.h"
#include "book/engine.h"
#include "book/item.h"
#include "book/script_dispatch.h"
#include "game/game.h"
#include "game/input_keys.h"
#include "shell/screenshot.h"

namespace port {
namespace {

// The skip sent to the book uses the same id as the stop-movie menu command.
constexpr uint16_t kSkipMessage = menu::kStopMovie;
// Script event number that Escape is delivered as, to the items that list it.
constexpr uint16_t kEscapeEvent = 248;

bool IsAltKey(SDL_Keycode key) {
  return key == SDLK_LALT || key == SDLK_RALT;
}

// A left or right press, or a fresh Escape, Space, Return or keypad Enter with no Shift; repeats
// never count.
bool IsSkipInput(const SDL_Event& event) {
  if (event.type == SDL_MOUSEBUTTONDOWN) {
    return event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT;
  }
  if (event.type != SDL_KEYDOWN || event.key.repeat || (event.key.keysym.mod & KMOD_SHIFT)) {
    return false;
  }
  SDL_Keycode key = event.key.keysym.sym;
  return key == SDLK_ESCAPE || key == SDLK_SPACE || key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

bool IsEscapeSkip(const SDL_Event& event) {
  return IsSkipInput(event) && event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE;
}

}  // namespace

// Consumes plain F11 and F12 presses and a lone Alt tap: an Alt press sets altAlone_ and any other
// key press clears it, so an Alt combination never toggles the menu bar on release.
bool Game::HandleWindowKeys(const SDL_Event& event) {
  SDL_Keycode key = event.key.keysym.sym;
  if (event.type == SDL_KEYDOWN) {
    if (event.key.repeat) return false;
    if (key == SDLK_F11 && !(event.key.keysym.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT))) {
      altAlone_ = false;
      if (IsFullScreen()) window_->KeepMenuBarHidden();
      SetFullScreen(!IsFullScreen());
      return true;
    }
    if (key == SDLK_F12 && !(event.key.keysym.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT))) {
      altAlone_ = false;
      (void)TakeScreenshot(*window_, options_.userDir);
      return true;
    }
    altAlone_ = IsAltKey(key);
    return false;
  }
  if (altAlone_ && IsAltKey(key)) {
    // A lone Alt toggles the menu bar where there is one; it never reaches the book.
    altAlone_ = false;
    if (!IsFullScreen() && window_->HasMenuBar()) window_->ShowMenuBar(!window_->MenuBarShown());
    return true;
  }
  return false;
}

bool Game::TakeHeldRelease(const SDL_Event& event) {
  // Only the release of the button whose press reached the book counts, so the book sees at most
  // one release per press.
  if (event.type != SDL_MOUSEBUTTONUP || !heldButton_ || event.button.button != heldButton_) {
    return false;
  }
  heldButton_ = 0;
  return true;
}

void Game::HandleBookInput(const SDL_Event& event) {
  if (!bookState_ || !engine_) return;

  // A pending navigation or an Intro fade-in filters input before the book's own handling below.
  if (currentSection_ == varrok::section::kIntro) {
    if (pendingAction_) {
      // During the Intro's fade-out a skip reroutes it to Control; anything else only clears a
      // held button.
      if (!IsSkipInput(event) || !SkipPendingIntro()) TakeHeldRelease(event);
      return;
    }
    // While the Intro fades in, a skip jumps to Control and motion still reaches the book; the
    // held release sent here is dropped by SendMouseButton in the Intro.
    if (fadeLevel_ > 0) {
      if (IsSkipInput(event)) {
        GoToPage(varrok::section::kControl, 0);
      } else if (event.type == SDL_MOUSEMOTION) {
        SendMouseMove(event.motion.x, event.motion.y);
      } else if (TakeHeldRelease(event)) {
        SendMouseButton(event.button.x, event.button.y, false);
      }
      return;
    }
  } else if (pendingAction_) {
    // Elsewhere (an intro replayed from Control) only Escape skips the intro on its way in: a
    // second click on the button that asked for it must not cancel it.
    if (!IsEscapeSkip(event) || !SkipPendingIntro()) TakeHeldRelease(event);
    return;
  }

  switch (event.type) {
    case SDL_MOUSEMOTION:
      SendMouseMove(event.motion.x, event.motion.y);
      return;
    case SDL_KEYDOWN: {
      if (event.key.repeat || fadeLevel_ > 0) return;
      SDL_Keycode key = event.key.keysym.sym;
      uint16_t mod = event.key.keysym.mod;
      if (key == SDLK_ESCAPE) {
        // Outside the Intro and with no movie playing, Escape goes to every living item with an
        // Escape script, walking a local list taken before any dispatch; otherwise it asks the
        // book to skip.
        if (!HasForegroundMovie() && currentSection_ != varrok::section::kIntro) {
          std::vector<bk::Item*> items = engine_->Registry().Items();
          for (bk::Item* item : items) {
            if (item->dead) continue;
            bool handles =
                std::any_of(item->scripts.begin(), item->scripts.end(),
                            [](const auto& entry) { return entry.event == kEscapeEvent; });
            if (handles) bk::Dispatch(item, kEscapeEvent, 0, 0);
          }
        } else {
          SkipRequest();
        }
        return;
      }
      if (auto command = ShortcutCommand(key, mod)) {
        OnMenuCommand(*command);
        return;
      }
      // While CreditsFromGame is set, Space and Return do nothing.
      if (engine_->CreditsFromGame() && (key == SDLK_SPACE || key == SDLK_RETURN)) return;
      auto bookKey = TranslateKey(key);
      if (!bookKey) return;
      engine_->Schedule().KeyPressed(bookKey->code, BookModifierMask(mod), bookKey->character);
      // Ticking at once lets the key act within this step, unless a navigation or fade holds the
      // book.
      TickAfterInput();
      return;
    }
    case SDL_TEXTINPUT:
      if (fadeLevel_ > 0) return;
      // Each byte of the text is sent as a character with key code 0.
      for (const char* c = event.text.text; *c; ++c) {
        // Space already came with its key event.
        if (*c != ' ') engine_->Schedule().KeyPressed(0, 0, static_cast<uint8_t>(*c));
      }
      return;
    case SDL_MOUSEBUTTONDOWN: {
      uint8_t button = event.button.button;
      if (button != SDL_BUTTON_LEFT && button != SDL_BUTTON_RIGHT) return;
      if (heldButton_) {
        // A release lost outside the window must not block the mouse for good.
        if (!(services_.mouseButtons() & SDL_BUTTON(heldButton_))) {
          heldButton_ = 0;
        } else {
          return;
        }
      }
      // Presses during a fade are dropped only after the stale-hold check, so a lost release still
      // clears.
      if (fadeLevel_ > 0) return;
      heldButton_ = button;
      SendMouseButton(event.button.x, event.button.y, true);
      return;
    }
    case SDL_MOUSEBUTTONUP:
      if (TakeHeldRelease(event)) SendMouseButton(event.button.x, event.button.y, false);
      return;
    default:
      return;
  }
}

void Game::SendMouseMove(int32_t x, int32_t y) {
  sentMouseX_ = x;
  sentMouseY_ = y;
  // The book gets the position shifted by bookXOffset_ and clamped to its screen: with an offset
  // of 80, x 50 becomes 0.
  engine_->Pointer().MouseMove(std::clamp(x - bookXOffset_, 0, bk::kScreenWidth - 1),
                               std::clamp(y, 0, bk::kScreenHeight - 1));
}

void Game::SendMouseButton(int32_t x, int32_t y, bool pressed) {
  // In the Intro a press becomes a skip request and a release is dropped.
  if (currentSection_ == varrok::section::kIntro) {
    if (pressed) SkipRequest();
    return;
  }
  int32_t bx = std::clamp(x - bookXOffset_, 0, bk::kScreenWidth - 1);
  int32_t by = std::clamp(y, 0, bk::kScreenHeight - 1);
  if (!pressed) {
    engine_->Pointer().MouseUp(bx, by);
  } else if (!engine_->Flags().InputEnabled() && HasForegroundMovie()) {
    SkipRequest();
    return;
  } else {
    engine_->Pointer().MouseDown(bx, by);
  }
  TickAfterInput();
}

bool Game::SkipPendingIntro() {
  if (pendingTarget_ != varrok::section::kIntro) return false;
  // The running fade-out goes on as it is; only where it ends changes.
  pendingAction_ = OpenAction(varrok::section::kControl, 0, true);
  pendingTarget_ = varrok::section::kControl;
  return true;
}

void Game::SkipRequest() {
  // No skip is broadcast while CreditsFromGame is set.
  if (!engine_->CreditsFromGame()) engine_->BroadcastMessage(kSkipMessage, bk::kSenderHost);
}

void Game::TickAfterInput() {
  // No tick while a navigation is pending or a fade is still showing.
  if (engine_ && !pendingAction_ && fadeLevel_ <= 0) engine_->Tick(bookClockMs_);
}

bool Game::HasForegroundMovie() {
  if (!engine_) return false;
  for (const auto& movie : engine_->VisibleMovies(false)) {
    if (movie.item && movie.item->IsPlaying()) return true;
  }
  return false;
}

}  // namespace port

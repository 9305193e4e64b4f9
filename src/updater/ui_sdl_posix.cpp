/*
 * Shows the updater's dialogs through SDL. Message and offer dialogs are SDL message boxes whose
 * button ids map back to the answers the flow expects; when a box cannot be shown its text goes to
 * standard error and the dialog counts as closed or declined. The progress dialog calls tick about
 * every 100 ms, redraws a bar or marquee and a drawn Cancel cross, and handles window, key and
 * mouse events in between, asking the transfer to cancel at most once. The SDL video state is set
 * up by the constructor and shut down by the destructor.
 */
#include "updater/ui_sdl.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "updater/texts.h"

namespace upd {
namespace {

// Button ids for the boxes; kSeeWhatsNewButton only keeps the offer box open, so it must differ
// from kInstallButton and kCancelButton.
constexpr int kSeeWhatsNewButton = 101;
constexpr int kCancelButton = 2;
constexpr int kWindowWidth = 420;
constexpr int kWindowHeight = 110;
constexpr SDL_Rect kBarRect = {20, 24, 380, 24};
// Both rectangles are in window pixels; kCancelRect is also the area a left click must be released
// in to cancel.
constexpr SDL_Rect kCancelRect = {310, 66, 90, 28};
constexpr Uint32 kTickMs = 100;
constexpr int kMarqueeStepMs = 30;

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

Uint32 FlagOf(Icon icon) {
  switch (icon) {
    case Icon::Error:
      return SDL_MESSAGEBOX_ERROR;
    case Icon::Warning:
      return SDL_MESSAGEBOX_WARNING;
    case Icon::Information:
      return SDL_MESSAGEBOX_INFORMATION;
  }
  // Covers values outside the three named icons.
  return SDL_MESSAGEBOX_INFORMATION;
}

struct Button {
  int id;
  std::string label;
  Uint32 flags;
};

// The chosen button's id, or none when no box could be shown.
std::optional<int> ShowBox(Icon icon, const std::string& text, const std::vector<Button>& buttons) {
  // The button data points into the labels, so buttons must outlive the SDL_ShowMessageBox call,
  // as it does here.
  std::vector<SDL_MessageBoxButtonData> data;
  for (const Button& b : buttons)
    data.push_back({b.flags, b.id, b.label.c_str()});
  std::string title(kDialogTitle);
  SDL_MessageBoxData box{FlagOf(icon) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                         nullptr,
                         title.c_str(),
                         text.c_str(),
                         static_cast<int>(data.size()),
                         data.data(),
                         nullptr};
  int chosen = -1;
  // A nonzero result, as when no display can be reached, puts the text on standard error and gives
  // none.
  if (SDL_ShowMessageBox(&box, &chosen) != 0) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return std::nullopt;
  }
  return chosen;
}

// Half-open: for kCancelRect, x from 310 to 399 hits and 400 does not.
bool Inside(const SDL_Rect& rect, int x, int y) {
  return x >= rect.x && y >= rect.y && x < rect.x + rect.w && y < rect.y + rect.h;
}

void DrawProgress(SDL_Renderer* renderer, const ProgressView& view, bool marquee, Uint32 now,
                  bool cancelPressed) {
  SDL_SetRenderDrawColor(renderer, 240, 240, 240, 255);
  SDL_RenderClear(renderer);
  SDL_SetRenderDrawColor(renderer, 120, 120, 120, 255);
  SDL_RenderDrawRect(renderer, &kBarRect);
  SDL_SetRenderDrawColor(renderer, 6, 176, 37, 255);
  SDL_Rect inner{kBarRect.x + 2, kBarRect.y + 2, kBarRect.w - 4, kBarRect.h - 4};
  if (marquee || !view.bar) {
    // The marquee block is a quarter of the inner width and moves one pixel every 30 ms over
    // inner.w + span positions: with inner.w 376, span is 94 and offset runs 0 to 469, so the
    // block enters at the left edge and leaves at the right, clipped to the bar.
    int span = inner.w / 4;
    int offset = static_cast<int>((now / kMarqueeStepMs) % static_cast<Uint32>(inner.w + span));
    SDL_Rect block{inner.x + offset - span, inner.y, span, inner.h};
    SDL_Rect clipped;
    if (SDL_IntersectRect(&block, &inner, &clipped)) SDL_RenderFillRect(renderer, &clipped);
  } else {
    // bar counts thousandths: 500 fills 376 * 500 / 1000 = 188 pixels.
    SDL_Rect fill{inner.x, inner.y, inner.w * *view.bar / 1000, inner.h};
    SDL_RenderFillRect(renderer, &fill);
  }
  // The Cancel button: a framed cross, dimmed once pressed.
  Uint8 shade = cancelPressed ? 180 : 60;
  SDL_SetRenderDrawColor(renderer, 225, 225, 225, 255);
  SDL_RenderFillRect(renderer, &kCancelRect);
  SDL_SetRenderDrawColor(renderer, shade, shade, shade, 255);
  SDL_RenderDrawRect(renderer, &kCancelRect);
  int cx = kCancelRect.x + kCancelRect.w / 2;
  int cy = kCancelRect.y + kCancelRect.h / 2;
  SDL_RenderDrawLine(renderer, cx - 7, cy - 7, cx + 7, cy + 7);
  SDL_RenderDrawLine(renderer, cx - 7, cy + 7, cx + 7, cy - 7);
  SDL_RenderPresent(renderer);
}

}  // namespace

SdlUi::SdlUi() {
  // Without video, ShowProgress opens no window and only waits.
  video_ = SDL_Init(SDL_INIT_VIDEO) == 0;
}

SdlUi::~SdlUi() {
  SDL_Quit();
}

int SdlUi::ShowMessage(const MessageDialog& dialog) {
  std::vector<Button> buttons;
  // Retry's label is the first line of dialog.retry, and Retry takes the Return key; without it,
  // Close takes Return as well as Escape.
  if (dialog.retry) {
    buttons.push_back(
        {kRetryButton, FirstLine(*dialog.retry), SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT});
  }
  if (dialog.offerWebPage) buttons.push_back({kWebPageButton, "Open GitHub page", 0});
  Uint32 closeFlags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  if (!dialog.retry) closeFlags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  buttons.push_back({kCloseButton, "Close", closeFlags});
  // A box that cannot be shown counts as Close.
  return ShowBox(dialog.icon, dialog.main + "\n\n" + dialog.content, buttons)
      .value_or(kCloseButton);
}

bool SdlUi::ShowOffer(const OfferDialog& dialog,
                      const std::function<void(std::string_view target)>& openLink) {
  std::vector<Button> buttons{
      {kInstallButton, "Download and install", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT}};
  if (dialog.hasWhatsNew) buttons.push_back({kSeeWhatsNewButton, "See what's new", 0});
  buttons.push_back({kCancelButton, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT});
  // Opening what's new shows the same box again; any other answer ends the loop, and a box that
  // cannot be shown is not kInstallButton, so the offer is declined.
  for (;;) {
    // plainContent, since a message box cannot show the link.
    auto chosen = ShowBox(Icon::Information, dialog.main + "\n\n" + dialog.plainContent, buttons);
    if (chosen != kSeeWhatsNewButton) return chosen == kInstallButton;
    openLink("whatsnew");
  }
}

void SdlUi::ShowProgress(const ProgressDialog& dialog, Transfer& transfer,
                         const std::function<ProgressView()>& tick) {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  if (video_) {
    window = SDL_CreateWindow(std::string(kDialogTitle).c_str(), SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, kWindowWidth, kWindowHeight, 0);
  }
  // The software renderer is the fallback when the default one cannot be made; with a window but
  // no renderer, only the title shows progress.
  if (window) renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer && window) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!window) {
    // Printed once; without a window nothing else is shown until tick reports the transfer
    // finished.
    std::fprintf(stderr, "%s %s\n", dialog.main.c_str(), dialog.content.c_str());
  }

  std::string content = dialog.content;
  std::string shownTitle;
  bool cancelPressed = false;
  for (;;) {
    // Only finished ends the dialog; Cancel just asks the transfer to stop, and the loop keeps
    // calling tick until it has.
    ProgressView view = tick();
    if (view.finished) break;
    if (view.content) content = *view.content;
    if (window) {
      std::string title = std::string(kDialogTitle) + " - " + dialog.main + " " + content;
      // The title is set only when it changes, not on every tick.
      if (title != shownTitle) {
        SDL_SetWindowTitle(window, title.c_str());
        shownTitle = title;
      }
      if (renderer) DrawProgress(renderer, view, dialog.marquee, SDL_GetTicks(), cancelPressed);
      SDL_Event event;
      // Events are handled until 100 ms have passed from here; SDL_TICKS_PASSED compares so that a
      // wrapped tick counter still ends the wait.
      Uint32 until = SDL_GetTicks() + kTickMs;
      while (!SDL_TICKS_PASSED(SDL_GetTicks(), until)) {
        // A timeout with no event ends the wait; the remaining time is recomputed after each
        // event.
        if (!SDL_WaitEventTimeout(&event, static_cast<int>(until - SDL_GetTicks()))) break;
        bool cancel =
            event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) ||
            (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) ||
            (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT &&
             Inside(kCancelRect, event.button.x, event.button.y));
        // PressCancel runs at most once however many cancel events arrive; later ones only find
        // the cross already dimmed.
        if (cancel && !cancelPressed) {
          PressCancel(transfer);
          cancelPressed = true;
        }
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
    }
  }
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
}

}  // namespace upd

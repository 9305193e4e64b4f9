/*
 * Runs the first-run preparation of movies and sounds behind a small SDL window with a progress
 * bar. PrepareWithProgressWindow opens the window and its renderer and hands PrepareAssets a
 * callback. At each step the callback drains SDL's queue and redraws through
 * DrawPreparationProgress. Afterwards it destroys the renderer and then the window.
 */
#include "shell/prepare_window.h"

#include <SDL.h>

#include <string>

#include "prepare/prepare_assets.h"

namespace port {
namespace {

constexpr char kTitle[] = "Tottles Duvevuzuz Game - preparing movies and sounds (first run)";
constexpr int kWindowWidth = 520;
constexpr int kWindowHeight = 90;
constexpr SDL_Rect kOutline = {20, 30, 480, 30};
constexpr int kBarX = 22;
constexpr int kBarY = 32;
constexpr int kBarWidth = 476;
constexpr int kBarHeight = 26;

}  // namespace

// Integer division rounds down. For example, done 3 of total 4 gives 3 * 476 / 4 = 357 pixels, and
// done equal to total fills all 476.
int ProgressBarWidth(int done, int total) {
  return total == 0 ? 0 : done * kBarWidth / total;
}

void DrawPreparationProgress(SDL_Renderer* renderer, int done, int total) {
  SDL_SetRenderDrawColor(renderer, 24, 24, 40, 255);
  SDL_RenderClear(renderer);
  SDL_SetRenderDrawColor(renderer, 120, 120, 140, 255);
  SDL_RenderDrawRect(renderer, &kOutline);
  // The bar starts two pixels in from the outline's corner and is four pixels narrower and lower,
  // so a full bar leaves a one-pixel gap inside the one-pixel outline.
  const SDL_Rect bar = {kBarX, kBarY, ProgressBarWidth(done, total), kBarHeight};
  SDL_SetRenderDrawColor(renderer, 250, 170, 30, 255);
  SDL_RenderFillRect(renderer, &bar);
}

void PrepareWithProgressWindow(std::string_view dataDir, std::string_view outDir) {
  SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  SDL_Window* window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kWindowWidth, kWindowHeight, 0);
  // With no window there is no renderer. Preparation still runs, and the callback then only drains
  // events.
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  (void)PrepareAssets(dataDir, outDir, [renderer](int done, int total, std::string_view) {
    SDL_Event event;
    // Draining the queue at every step lets SDL handle the window's system messages; the events
    // themselves, a close request included, are thrown away.
    while (SDL_PollEvent(&event)) {
    }
    if (!renderer) return true;
    DrawPreparationProgress(renderer, done, total);
    SDL_RenderPresent(renderer);
    return true;
  });
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
}

}  // namespace port

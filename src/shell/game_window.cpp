/*
 * Wraps the game's one SDL window and renderer. Open sets hints, starts SDL, picks the display
 * mode and window size, puts the window back at its remembered place, and creates the hidden
 * window and a renderer with fallbacks down to software. NotePlace records the window's place
 * while it is shown and plain; the destructor writes that place to the settings when it differs
 * from where the window opened, then tears down the menu, icon, renderer, window and SDL in that
 * order. SaveShot reads the whole drawable back and samples it down to one PNG pixel per canvas
 * pixel.
 */
#include "shell/game_window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/print.h"
#include "shell/canvas_scaling.h"
#include "shell/menu_bar.h"
#include "shell/window_icon.h"
#include "shell/window_setup.h"

namespace port {
namespace {

// Deleter for the screenshot surface, so every early return in SaveShot frees it.
struct SurfaceFree {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

}  // namespace

// Must run before Open, since SDL reads the video driver hint when video starts.
void UseOffscreenVideo() {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
}

GameWindow::~GameWindow() {
  // Taken once more so a move made since the last full-screen switch is kept.
  NotePlace();
  if (place_ && place_ != openedAt_ && !userDir_.empty()) {
    // A failed save is logged; the place is then not remembered.
    (void)StoreSettings(userDir_, kWindowSection, WindowPlaceValues(*place_));
  }
  // The menu bar puts SDL's window procedure back before the window goes.
  menu_.reset();
  if (iconSurface_) SDL_FreeSurface(iconSurface_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool GameWindow::Open(const WindowRequest& request) {
  // These hints are set before SDL_Init so video start-up sees them; the scale-quality hint after
  // it only has to precede texture creation.
  SDL_SetHint(SDL_HINT_ALLOW_TOPMOST, "0");
  SDL_SetHint("SDL_WINDOWS_INTRESOURCE_ICON", "1");
  SDL_SetHint("SDL_WINDOWS_INTRESOURCE_ICON_SMALL", "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "auto");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    PrintTo(stderr, "SDL_Init: %s\n", SDL_GetError());
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");

  DisplayChoice display = ChooseDisplayMode(request.displayMode, request.settings);
  startFullScreen_ = display.startFullScreen;
  borderless_ = display.borderless;

  std::optional<UsableBounds> usable;
  SDL_Rect bounds;
  // When display 0's usable area cannot be read, FitWindowSize sizes the window without it.
  if (SDL_GetDisplayUsableBounds(0, &bounds) == 0) usable = UsableBounds{bounds.w, bounds.h};
  // Sizes and bounds are in window units; on a high-density screen the drawable behind them
  // has more pixels, which the renderer fills at their real size instead of stretching.
  WindowSize size = FitWindowSize(request.windowScale, usable);
  int x = SDL_WINDOWPOS_CENTERED;
  int y = SDL_WINDOWPOS_CENTERED;
  userDir_ = request.userDir;
  // A kept place is used only when there is a user folder, the same condition under which the
  // destructor stores one.
  if (auto kept = ReadWindowPlace(request.settings); kept && !userDir_.empty()) {
    std::vector<DisplayArea> displays;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
      SDL_Rect area;
      // Stops at the first display whose area cannot be read, so later displays are not offered.
      if (SDL_GetDisplayUsableBounds(i, &area) != 0) break;
      displays.push_back({area.x, area.y, area.w, area.h});
    }
    if (auto place = PlaceOnDisplays(*kept, displays)) {
      if (place != kept) {
        Print(
            "window: kept at %d,%d on display %d, which is gone or does not show it: moved to "
            "%d,%d on display %d\n",
            kept->x, kept->y, kept->display, place->x, place->y, place->display);
      }
      x = place->x;
      y = place->y;
      size.width = place->width;
      size.height = place->height;
      // The place as read, not as corrected: when PlaceOnDisplays moved the window, place_ differs
      // from openedAt_ at close and the corrected place is saved.
      openedAt_ = kept;
    }
  }
  // Created hidden; it appears only through Show, so a headless run never shows it.
  window_ = SDL_CreateWindow(request.title.c_str(), x, y, size.width, size.height,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    PrintTo(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
    return false;
  }

  std::string driver = request.softwareRenderer
                           ? "software"
                           : ChooseRenderDriver(request.renderer, request.settings);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver.c_str());
  const uint32_t accelerated = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC;
  const uint32_t software = SDL_RENDERER_SOFTWARE;
  renderer_ = SDL_CreateRenderer(window_, -1, driver == "software" ? software : accelerated);
  // Tries the chosen driver, then any accelerated driver SDL picks with the hint cleared, then
  // software: a failing chosen driver still leaves a working renderer.
  if (!renderer_ && !request.softwareRenderer) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
    renderer_ = SDL_CreateRenderer(window_, -1, accelerated);
  }
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, software);
  if (!renderer_) {
    PrintTo(stderr, "SDL_CreateRenderer: %s\n", SDL_GetError());
    return false;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) Print("renderer: %s\n", info.name);
  // The renderer scales the fixed canvas to the window; with integer scaling only whole multiples
  // are used, leaving borders.
  SDL_RenderSetLogicalSize(renderer_, request.canvasWidth, request.canvasHeight);
  integerScaling_ = ChooseScaling(request.settings) == CanvasScaling::Integer;
  if (integerScaling_) SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  SDL_DisplayMode displayMode;
  // Kept at 1/60 when the desktop mode cannot be read or reports 0 Hz; a 144 Hz desktop gives
  // about 0.0069 s.
  if (SDL_GetDesktopDisplayMode(0, &displayMode) == 0 && displayMode.refresh_rate > 0) {
    refreshSeconds_ = 1.0 / displayMode.refresh_rate;
  }
  return true;
}

void GameWindow::SetIcon() {
  if (!window_) return;
  // Made once and kept, so Show and SetFullScreen can put the same icon back.
  if (!iconSurface_) iconSurface_ = CreateWindowIconSurface();
  if (iconSurface_) SDL_SetWindowIcon(window_, iconSurface_);
}

void GameWindow::NotePlace() {
  // shown_ is set only by Show, so a hidden window never records a place; full screen, minimised
  // or maximised windows are skipped too, leaving only a plain window's place.
  if (!window_ || !shown_) return;
  const uint32_t away = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED;
  if ((SDL_GetWindowFlags(window_) & away) != 0) return;
  WindowPlace place;
  SDL_GetWindowPosition(window_, &place.x, &place.y);
  SDL_GetWindowSize(window_, &place.width, &place.height);
  // An error index of -1 is stored as display 0.
  place.display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
  place_ = place;
}

void GameWindow::Show(bool show) {
  if (!window_) return;
  if (show) {
    shown_ = true;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
  }
  if (iconSurface_) SDL_SetWindowIcon(window_, iconSurface_);
}

WindowState GameWindow::State() const {
  WindowState state;
  if (!window_) return state;
  uint32_t flags = SDL_GetWindowFlags(window_);
  state.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
  state.minimised = (flags & SDL_WINDOW_MINIMIZED) != 0;
  state.fullScreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
  // The desktop flag includes the full-screen bit, so exclusive is the one without the other.
  state.exclusive = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN;
  return state;
}

void GameWindow::InstallMenus(std::function<void(bool)> menuLoop) {
  // When MenuBar::Install gives nothing, menu_ stays empty and every menu operation returns at
  // once.
  if (!window_) return;
  menu_ = MenuBar::Install(window_, std::move(menuLoop));
  if (!menu_) return;
  const bool fullScreen = IsFullScreen();
  menuModel_.Begin(fullScreen);
  if (!fullScreen) ShowMenuBar(true);
}

void GameWindow::ShowMenuBar(bool on) {
  if (!menu_) return;
  menuModel_.NoteShown(on);
  menu_->Attach(on);
}

void GameWindow::RefreshMenu(const MenuFacts& facts) {
  if (!menu_) return;
  if (auto show = menuModel_.SeeFullScreen(IsFullScreen())) ShowMenuBar(*show);
  // Every command's item is set on each refresh, not only those that changed.
  for (MenuCommand command : kMenuCommands)
    menu_->SetItem(command, ItemStateFor(command, facts));
}

void GameWindow::SetFullScreen(bool on) {
  if (!window_) return;
  if (on) {
    // Full screen has no room for the bar.
    if (menuModel_.Attached()) ShowMenuBar(false);
    // Recorded while still windowed, as NotePlace ignores a full-screen window.
    NotePlace();
    if (borderless_) {
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      int displayIndex = SDL_GetWindowDisplayIndex(window_);
      SDL_DisplayMode mode;
      // A failed display lookup falls back to display 0; the desktop mode makes exclusive full
      // screen keep the desktop resolution.
      if (SDL_GetDesktopDisplayMode(displayIndex < 0 ? 0 : displayIndex, &mode) == 0) {
        SDL_SetWindowDisplayMode(window_, &mode);
      }
      // When exclusive full screen is refused, desktop full screen is used instead.
      if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
      }
    }
  } else {
    // The icon is set on both sides of leaving full screen so it survives the mode change.
    if (iconSurface_) SDL_SetWindowIcon(window_, iconSurface_);
    SDL_SetWindowFullscreen(window_, 0);
    if (iconSurface_) SDL_SetWindowIcon(window_, iconSurface_);
  }
}

void GameWindow::UseDesktopFullScreen() {
  if (window_) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void GameWindow::Minimise() {
  if (window_) SDL_MinimizeWindow(window_);
}

void GameWindow::BringToFront() {
  if (!window_) return;
  SDL_RestoreWindow(window_);
  SDL_RaiseWindow(window_);
}

void GameWindow::ShowSystemCursor(bool shown) {
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void GameWindow::ShowInfoBox(const std::string& title, const std::string& text) {
  // With no window open the box is shown without a parent.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), window_);
}

bool GameWindow::SaveShot(const std::string& path, std::string* error) const {
  if (!renderer_) return false;
  int width = 0;
  int height = 0;
  // The logical size is the canvas; it is 0 when none was set, which fails below.
  SDL_RenderGetLogicalSize(renderer_, &width, &height);
  int outputWidth = 0;
  int outputHeight = 0;
  if (SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight) != 0 || width <= 0 ||
      height <= 0 || outputWidth <= 0 || outputHeight <= 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // The whole drawable is read, since the canvas may be drawn larger than itself (a large
  // window, integer scaling, a high-density screen); one pixel from the middle of each canvas
  // pixel's square gives back the canvas, as drawing is nearest-pixel.
  std::vector<uint32_t> output(static_cast<size_t>(outputWidth) * outputHeight);
  SDL_Rect all{0, 0, outputWidth, outputHeight};
  if (SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_RGB888, output.data(),
                           outputWidth * 4) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  std::unique_ptr<SDL_Surface, SurfaceFree> surface(
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888));
  if (!surface) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // The canvas's rectangle inside the drawable, with any border around it, as the renderer placed
  // it.
  PixelRect place = PlaceCanvas(outputWidth, outputHeight, width, height,
                                integerScaling_ ? CanvasScaling::Integer : CanvasScaling::Fit);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                            static_cast<ptrdiff_t>(y) * surface->pitch);
    // Picks the middle of each canvas pixel's square: canvas width 640 shown 1280 wide at x 0
    // gives columns 1, 3, 5 and so on; 64-bit products keep large drawables from overflowing.
    int64_t sy = place.y + (static_cast<int64_t>(2 * y + 1) * place.height) / (2 * height);
    for (int x = 0; x < width; ++x) {
      int64_t sx = place.x + (static_cast<int64_t>(2 * x + 1) * place.width) / (2 * width);
      // Points outside the drawable become black.
      bool inside = sx >= 0 && sy >= 0 && sx < outputWidth && sy < outputHeight;
      row[x] = inside ? output[static_cast<size_t>(sy * outputWidth + sx)] : 0;
    }
  }
  if (IMG_SavePNG(surface.get(), path.c_str()) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  return true;
}

}  // namespace port

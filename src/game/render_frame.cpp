// Frame composition: the book's 8-bit picture, movies, the fade overlay and the busy cursor.
#include <algorithm>
#include <cstring>

#include "book/engine.h"
#include "book/item.h"
#include "book/kinds/movie_item.h"
#include "game/game.h"
#include "render/busy_cursor.h"

namespace port {
namespace {

bool LiveMover(bk::Engine& engine, const char* name) {
  bk::Item* item = engine.FindItemByName(name);
  return item && !item->dead && item->timingMode != 0;
}

}  // namespace

bool Game::BookIsBusy() {
  if (pendingAction_ || fadeLevel_ > 0) return true;
  if (!engine_) return false;
  return engine_->Busy() || (!engine_->InputEnabled() && engine_->FadeToBlackActive());
}

void Game::RenderFrame() {
  if (!compositor_ || !bookState_ || !engine_) return;

  bool busy = BookIsBusy();
  engine_->SetHideDragged(busy);

  bool overCanvas =
      mouseX_ >= 0 && mouseY_ >= 0 && mouseX_ < canvasWidth_ && mouseY_ < canvasHeight_;
  bool wantShown = mouseInside_ && !overCanvas;
  if (wantShown != systemCursorShown_) {
    window_->ShowSystemCursor(wantShown);
    systemCursorShown_ = wantShown;
  }

  ComposeBook();

  bool fadingOut = pendingAction_ && fadeOutSeconds_ > 0;
  FrameState state;
  state.palette = engine_->Palette();
  state.fadeAlpha = FadeOverlayAlpha(fadeLevel_, fadingOut, fadeElapsed_, fadeOutSeconds_,
                                     fadeInSeconds_, frameRemainder_);
  state.busyFrame = bookState_ && mouseInside_ && busy ? BusyCursorFrameAt(busyMs_) : -1;
  if (state.busyFrame >= 0) {
    state.mouseX = mouseX_;
    state.mouseY = mouseY_;
  }

  // A page at rest gives the same picture pass after pass: presenting it again would only
  // convert and upload the same pixels, so the picture on screen stays as it is.
  if (!redraw_ && state == presented_ && frameBuffer_ == presentedBuffer_ && movies_.empty()) {
    return;
  }

  compositor_->BeginFrame();
  compositor_->DrawBook(frameBuffer_, canvasWidth_, canvasHeight_, ColourTable(state.palette));
  compositor_->DrawMovies(movies_, canvasWidth_, canvasHeight_);
  compositor_->DrawFade(state.fadeAlpha, canvasWidth_, canvasHeight_);
  if (state.busyFrame >= 0) compositor_->DrawBusyCursor(state.busyFrame, mouseX_, mouseY_);
  compositor_->Present();
  ++presentCount_;

  presented_ = state;
  presentedBuffer_.swap(frameBuffer_);
  redraw_ = false;
}

void Game::ComposeBook() {
  const size_t size = static_cast<size_t>(canvasWidth_) * canvasHeight_;
  frameBuffer_.assign(size, 0);

  bk::Point view = engine_->View();
  bk::Rect world = engine_->World();
  PanGlide::Input pan;
  pan.scroll = view.x;
  pan.playSection = currentSection_ == varrok::section::kPlay;
  pan.wraps = engine_->Wraps();
  pan.worldWidth = world.right - world.left;
  // Looked up only when a glide could start: a changed scroll in the play section.
  pan.moverActive = pan.playSection && view.x != pan_.lastBookScroll &&
                    (LiveMover(*engine_, "Mover") || LiveMover(*engine_, "TubeMover") ||
                     LiveMover(*engine_, "TubeIntroPan"));
  pan.nowSeconds = services_.clock->Seconds();
  engine_->SetDrawShift(pan_.Update(pan));

  uint32_t ahead = static_cast<uint32_t>(frameRemainder_ * 1000);
  if (ahead != 0) engine_->StepPalettes(ahead);

  bk::DrawContext context;
  context.pixels = frameBuffer_.data();
  context.width = canvasWidth_;
  context.height = canvasHeight_;
  context.pitch = canvasWidth_;
  context.originX = view.x - bookXOffset_;
  context.originY = view.y;
  context.clipLeft = 0;
  context.clipTop = 0;
  context.clipWidth = canvasWidth_;
  context.clipHeight = canvasHeight_;
  engine_->DrawPass(context);

  bk::Item* inventory = bookXOffset_ > 0 ? engine_->FindItemByName("InvOpen") : nullptr;
  if (inventory && !inventory->dead && inventory->loaded && inventory->visible) {
    for (int32_t y = 0; y < canvasHeight_; ++y) {
      uint8_t* row = frameBuffer_.data() + static_cast<size_t>(y) * canvasWidth_;
      std::memset(row, 0, static_cast<size_t>(bookXOffset_));
      int32_t right = bookXOffset_ + bk::kScreenWidth;
      if (right < canvasWidth_)
        std::memset(row + right, 0, static_cast<size_t>(canvasWidth_ - right));
    }
  }

  // The pictures are gathered first: the list points into them.
  movies_.clear();
  moviePictures_.clear();
  const std::vector<bk::VisibleMovie> visible = engine_->VisibleMovies(true);
  moviePictures_.reserve(visible.size());
  for (const bk::VisibleMovie& movie : visible) {
    auto* item = static_cast<bk::MovieItem*>(movie.item);
    bk::MoviePlayback* player = item->Player();
    if (player == nullptr) continue;
    MovieOnScreen entry;
    entry.key = player;
    entry.x = movie.screen.left + bookXOffset_;
    entry.y = movie.screen.top;
    if (const std::optional<bk::MoviePicture> picture = player->CurrentPicture()) {
      moviePictures_.push_back({picture->pixels, static_cast<int>(picture->width),
                                static_cast<int>(picture->height), static_cast<int>(picture->pitch),
                                picture->time});
      entry.picture = &moviePictures_.back();
    }
    movies_.push_back(entry);
  }
}

}  // namespace port

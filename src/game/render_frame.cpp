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
  bk::Item* item = engine.Registry().FindItemByName(name);
  return item && !item->dead && item->timingMode != 0;
}

}  // namespace

bool Game::BookIsBusy() {
  if (pendingAction_ || fadeLevel_ > 0) return true;
  if (!engine_) return false;
  return engine_->Flags().Busy() ||
         (!engine_->Flags().InputEnabled() && engine_->Palette().FadeToBlackActive());
}

void Game::RenderFrame() {
  if (!compositor_ || !bookState_ || !engine_) return;

  bool busy = BookIsBusy();
  engine_->Flags().SetHideDragged(busy);

  bool overCanvas =
      mouseX_ >= 0 && mouseY_ >= 0 && mouseX_ < canvasWidth_ && mouseY_ < canvasHeight_;
  bool wantShown = mouseInside_ && !overCanvas;
  if (wantShown != systemCursorShown_) {
    window_->ShowSystemCursor(wantShown);
    systemCursorShown_ = wantShown;
  }

  ComposeBook();

  bool fadingOut = pendingAction_ && fadeOutSeconds_ > 0;
  BookFrame::Presented state;
  state.palette = engine_->Palette().Colors();
  state.fadeAlpha = FadeOverlayAlpha(fadeLevel_, fadingOut, fadeElapsed_, fadeOutSeconds_,
                                     fadeInSeconds_, frameRemainder_);
  state.busyFrame = bookState_ && mouseInside_ && busy ? BusyCursorFrameAt(busyMs_) : -1;
  if (state.busyFrame >= 0) {
    state.mouseX = mouseX_;
    state.mouseY = mouseY_;
  }
  // A movie that left the screen was drawn over the book, not into it: the picture must be
  // presented once more without it even though the book's pixels did not change.
  state.movieCount = frame_.movies.size();

  // A page at rest gives the same picture pass after pass: presenting it again would only
  // convert and upload the same pixels, so the picture on screen stays as it is.
  if (!redraw_ && state == frame_.presented && frame_.changed.empty() && frame_.movies.empty())
    return;

  compositor_->BeginFrame();
  // A new palette recolours every pixel; a renewed window needs every pixel uploaded.
  const bool all = redraw_ || state.palette != frame_.presented.palette;
  compositor_->DrawBook(frame_.presentedBuffer, canvasWidth_, canvasHeight_,
                        ColourTable(state.palette), frame_.changed, all);
  compositor_->DrawMovies(frame_.movies, canvasWidth_, canvasHeight_);
  compositor_->DrawFade(state.fadeAlpha, canvasWidth_, canvasHeight_);
  if (state.busyFrame >= 0) compositor_->DrawBusyCursor(state.busyFrame, mouseX_, mouseY_);
  compositor_->Present();
  ++frame_.presentCount;

  frame_.presented = state;
  frame_.changed.clear();
  redraw_ = false;
}

void Game::ComposeBook() {
  const size_t size = static_cast<size_t>(canvasWidth_) * canvasHeight_;
  const CanvasRect canvas{0, 0, canvasWidth_, canvasHeight_};
  bool whole = false;
  if (frame_.frameBuffer.size() != size || frame_.presentedBuffer.size() != size) {
    frame_.frameBuffer.assign(size, 0);
    // Nothing presented matches a new canvas: every pixel counts as changed.
    frame_.presentedBuffer.assign(size, 0);
    frame_.drawnLayers.clear();
    whole = true;
    frame_.changed.assign(1, canvas);
  }

  bk::Point view = engine_->ViewAndWorld().View();
  bk::Rect world = engine_->ViewAndWorld().World();
  PanGlide::Input pan;
  pan.scroll = view.x;
  pan.playSection = currentSection_ == varrok::section::kPlay;
  pan.wraps = engine_->ViewAndWorld().Wraps();
  pan.worldWidth = world.right - world.left;
  // Looked up only when a glide could start: a changed scroll in the play section.
  pan.moverActive = pan.playSection && view.x != pan_.lastBookScroll &&
                    (LiveMover(*engine_, "Mover") || LiveMover(*engine_, "TubeMover") ||
                     LiveMover(*engine_, "TubeIntroPan"));
  pan.nowSeconds = services_.clock->Seconds();
  engine_->ViewAndWorld().SetDrawShift(pan_.Update(pan));

  uint32_t ahead = static_cast<uint32_t>(frameRemainder_ * 1000);
  if (ahead != 0) engine_->Palette().StepFades(engine_->Now(), ahead);

  bk::DrawContext context;
  context.pixels = frame_.frameBuffer.data();
  context.width = canvasWidth_;
  context.height = canvasHeight_;
  context.pitch = canvasWidth_;
  context.originX = view.x - bookXOffset_;
  context.originY = view.y;
  context.clipLeft = 0;
  context.clipTop = 0;
  context.clipWidth = canvasWidth_;
  context.clipHeight = canvasHeight_;
  frame_.drawOps.clear();
  context.record = &frame_.drawOps;
  engine_->DrawPass(context);
  std::vector<DrawnLayer> layers;
  layers.reserve(frame_.drawOps.size());
  for (const bk::BlitOp& op : frame_.drawOps) {
    const bk::Rect b = bk::BlitBounds(op);
    layers.push_back({bk::BlitIdentity(op), {b.left, b.top, b.right, b.bottom}});
  }

  bk::Item* inventory = bookXOffset_ > 0 ? engine_->Registry().FindItemByName("InvOpen") : nullptr;
  const bool margins = inventory && !inventory->dead && inventory->loaded && inventory->visible;
  if (margins != frame_.marginsCleared) whole = true;
  frame_.marginsCleared = margins;

  std::vector<CanvasRect> redrawn =
      whole ? std::vector<CanvasRect>{canvas}
            : ChangedRects(frame_.drawnLayers, layers, canvasWidth_, canvasHeight_);
  frame_.drawnLayers.swap(layers);
  for (const CanvasRect& r : redrawn)
    RedrawRect(frame_.frameBuffer, canvasWidth_, frame_.drawOps, frame_.drawnLayers, r);

  if (margins) {
    for (int32_t y = 0; y < canvasHeight_; ++y) {
      uint8_t* row = frame_.frameBuffer.data() + static_cast<size_t>(y) * canvasWidth_;
      std::memset(row, 0, static_cast<size_t>(bookXOffset_));
      int32_t right = bookXOffset_ + bk::kScreenWidth;
      if (right < canvasWidth_)
        std::memset(row + right, 0, static_cast<size_t>(canvasWidth_ - right));
    }
  }

  // What was redrawn counts as changed only where it differs from the picture on screen.
  for (const CanvasRect& r : redrawn) {
    const auto rowBytes = static_cast<size_t>(r.right - r.left);
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const size_t at = static_cast<size_t>(y) * canvasWidth_ + static_cast<size_t>(r.left);
      if (std::memcmp(&frame_.frameBuffer[at], &frame_.presentedBuffer[at], rowBytes) != 0) {
        frame_.changed.push_back(r);
        break;
      }
    }
  }
  // The picture to show takes the changed rectangles. A canvas drawn anew everywhere (a scroll)
  // trades places with the old picture instead: the drawing buffer is only ever read where it
  // was just drawn.
  if (std::find(frame_.changed.begin(), frame_.changed.end(), canvas) != frame_.changed.end()) {
    frame_.frameBuffer.swap(frame_.presentedBuffer);
  } else {
    for (const CanvasRect& r : frame_.changed) {
      for (int32_t y = r.top; y < r.bottom; ++y) {
        const size_t at = static_cast<size_t>(y) * canvasWidth_ + static_cast<size_t>(r.left);
        std::memcpy(&frame_.presentedBuffer[at], &frame_.frameBuffer[at],
                    static_cast<size_t>(r.right - r.left));
      }
    }
  }

  // The pictures are gathered first: the list points into them.
  frame_.movies.clear();
  frame_.moviePictures.clear();
  const std::vector<bk::VisibleMovie> visible = engine_->VisibleMovies(true);
  frame_.moviePictures.reserve(visible.size());
  for (const bk::VisibleMovie& movie : visible) {
    auto* item = static_cast<bk::MovieItem*>(movie.item);
    bk::MoviePlayback* player = item->Player();
    if (player == nullptr) continue;
    MovieOnScreen entry;
    entry.key = player->Identity();
    entry.x = movie.screen.left + bookXOffset_;
    entry.y = movie.screen.top;
    if (const std::optional<bk::MoviePicture> picture = player->CurrentPicture()) {
      frame_.moviePictures.push_back(*picture);
      entry.picture = &frame_.moviePictures.back();
    }
    frame_.movies.push_back(entry);
  }
}

}  // namespace port

// The per-frame cost of showing a page: the book's 8-bit draw pass and the conversion of the
// frame through the palette into the 32-bit texture layout, for a whole frame and for a frame
// in which only one sprite moved (the game's path: record the draw pass, redraw and convert
// only the changed rectangles); and a page that scrolls every frame against the floor of
// converting one canvas into the game's streaming texture.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "book/blit.h"
#include "book/draw_context.h"
#include "book/engine.h"
#include "book/item.h"
#include "formats/archive.h"
#include "formats/page_resources.h"
#include "formats/write/archive_writer.h"
#include "formats/write/bitmap_writer.h"
#include "formats/write/resource_writers.h"
#include "render/compositor.h"
#include "render/damage.h"

namespace {

constexpr uint16_t kPageId = 1000;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A backdrop `screens` screens wide with 40 sprites of 64 x 64 over it, a quarter of their
// pixels transparent, like a busy page of the book.
std::unique_ptr<varrok::Archive> ScenePage(const std::filesystem::path& path, int screens = 1) {
  varrok::ArchiveWriter writer;
  const int backdropWidth = screens * kWidth;
  std::vector<uint8_t> backdrop(static_cast<size_t>(backdropWidth) * kHeight);
  for (size_t i = 0; i < backdrop.size(); ++i)
    backdrop[i] = static_cast<uint8_t>(1 + i % 200);
  // Packed, as a wide picture does not fit a resource otherwise.
  writer.Add(varrok::kTagBitmap, 1,
             *varrok::EncodeBitmap(backdropWidth, kHeight, backdrop, {.lz = screens > 1}));
  std::vector<uint8_t> sprite(64 * 64);
  for (size_t i = 0; i < sprite.size(); ++i)
    sprite[i] = i % 4 == 0 ? 0 : static_cast<uint8_t>(i);
  writer.Add(varrok::kTagBitmap, 2, *varrok::EncodeBitmap(64, 64, sprite, {}));

  std::vector<varrok::ItemRecord> records;
  varrok::ItemRecord back;
  back.type = varrok::kItemPicture;
  back.resourceId = 1;
  back.itemId = 1;
  back.rect = {0, 0, static_cast<int16_t>(backdropWidth), kHeight};
  records.push_back(back);
  for (int i = 0; i < 40; ++i) {
    varrok::ItemRecord r;
    r.type = varrok::kItemPicture;
    r.resourceId = 2;
    r.itemId = static_cast<uint16_t>(i + 2);
    if (i == 0) r.name = "sprite";
    auto x = static_cast<int16_t>(i % 8 * 75);
    auto y = static_cast<int16_t>(i / 8 * 90);
    r.rect = {x, y, static_cast<int16_t>(x + 64), static_cast<int16_t>(y + 64)};
    records.push_back(r);
  }
  writer.Add(varrok::kTagItemList, kPageId, *varrok::EncodeItemList(records));
  std::array<uint8_t, 768> colours{};
  for (size_t i = 0; i < colours.size(); ++i)
    colours[i] = static_cast<uint8_t>(i * 7);
  varrok::Palette palette;
  palette.rgb = colours;
  palette.valid = true;
  writer.Add(varrok::kTagPalette, kPageId, *varrok::EncodePalette(palette));

  auto archive = std::make_unique<varrok::Archive>();
  if (!writer.WriteFile(path.string()) || !archive->Open(path.string())) std::abort();
  return archive;
}

// Loads the page and runs its first ticks, so every item is loaded and shown.
void ShowPage(bk::Engine& engine, varrok::Archive* archive) {
  (void)engine.LoadPage(archive, kPageId, 0, 0, 0);  // the page is built above
  for (uint32_t t = 17; t < 200; t += 17)
    engine.Tick(t);
}

// What each recorded blit covers, as the game's frame keeps it to find the changed rectangles.
void LayersOf(const std::vector<bk::BlitOp>& ops, std::vector<port::DrawnLayer>& layers) {
  layers.clear();
  for (const bk::BlitOp& op : ops) {
    const bk::Rect b = bk::BlitBounds(op);
    layers.push_back({bk::BlitIdentity(op), {b.left, b.top, b.right, b.bottom}});
  }
}

// A context that draws into the whole of `frame`.
bk::DrawContext WholeFrame(std::vector<uint8_t>& frame) {
  bk::DrawContext context;
  context.pixels = frame.data();
  context.width = kWidth;
  context.height = kHeight;
  context.pitch = kWidth;
  context.clipWidth = kWidth;
  context.clipHeight = kHeight;
  return context;
}

void BM_ComposeFrame(benchmark::State& state) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / "render_bench.vrk";
  auto archive = ScenePage(path);
  bk::Engine engine({});
  ShowPage(engine, archive.get());

  std::vector<uint8_t> frame(kWidth * kHeight);
  std::vector<uint8_t> texture(kWidth * kHeight * 4);
  for (auto _ : state) {
    std::fill(frame.begin(), frame.end(), 0);
    bk::DrawContext context = WholeFrame(frame);
    engine.DrawPass(context);
    port::ConvertIndexedFrame(frame, kWidth, kHeight, port::ColourTable(engine.Palette().Colors()),
                              texture.data(), kWidth * 4);
    benchmark::DoNotOptimize(texture.data());
  }
  state.SetItemsProcessed(state.iterations());
  std::filesystem::remove(path);
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMicrosecond);

// One 64 x 64 sprite moves by 4 pixels each frame over the same busy page.
void BM_ComposeSpriteFrame(benchmark::State& state) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / "render_bench_sprite.vrk";
  auto archive = ScenePage(path);
  bk::Engine engine({});
  ShowPage(engine, archive.get());
  bk::Item* sprite = engine.Registry().FindItemByName("sprite");
  if (!sprite) {
    state.SkipWithError("no sprite");
    return;
  }

  std::vector<uint8_t> frame(kWidth * kHeight);
  std::vector<uint8_t> texture(kWidth * kHeight * 4);
  std::vector<bk::BlitOp> ops;
  std::vector<port::DrawnLayer> drawn;
  std::vector<port::DrawnLayer> layers;
  const auto colours = port::ColourTable(engine.Palette().Colors());
  int step = 0;
  for (auto _ : state) {
    const int32_t dx = (step++ & 1) ? 4 : -4;
    sprite->rect.left += dx;
    sprite->rect.right += dx;
    bk::DrawContext context = WholeFrame(frame);
    ops.clear();
    context.record = &ops;
    engine.DrawPass(context);
    LayersOf(ops, layers);
    for (const port::CanvasRect& r : port::ChangedRects(drawn, layers, kWidth, kHeight)) {
      for (int32_t y = r.top; y < r.bottom; ++y) {
        std::fill_n(&frame[static_cast<size_t>(y) * kWidth + r.left], r.right - r.left, 0);
      }
      for (const bk::BlitOp& op : ops)
        bk::ReplayBlit(op, frame.data(), kWidth, {r.left, r.top, r.right, r.bottom});
      for (int32_t y = r.top; y < r.bottom; ++y) {
        const size_t at = static_cast<size_t>(y) * kWidth + static_cast<size_t>(r.left);
        port::ConvertIndexedFrame(std::span(frame).subspan(at), r.right - r.left, 1, colours,
                                  &texture[at * 4], kWidth * 4);
      }
    }
    drawn.swap(layers);
    benchmark::DoNotOptimize(texture.data());
  }
  state.SetItemsProcessed(state.iterations());
  std::filesystem::remove(path);
}
BENCHMARK(BM_ComposeSpriteFrame)->Unit(benchmark::kMicrosecond);

void BM_PaletteConversion(benchmark::State& state) {
  std::vector<uint8_t> frame(kWidth * kHeight);
  for (size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> texture(kWidth * kHeight * 4);
  std::array<uint8_t, 768> palette{};
  auto table = port::ColourTable(palette);
  for (auto _ : state) {
    port::ConvertIndexedFrame(frame, kWidth, kHeight, table, texture.data(), kWidth * 4);
    benchmark::DoNotOptimize(texture.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_PaletteConversion)->Unit(benchmark::kMicrosecond);

// SDL's dummy video driver and a software renderer, as the headless replay draws: the texture
// is the game's streaming texture, so locking it and writing into it is the upload.
class OffscreenRenderer {
 public:
  OffscreenRenderer() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    window_ = SDL_CreateWindow("render_bench", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  ~OffscreenRenderer() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  OffscreenRenderer(const OffscreenRenderer&) = delete;
  OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;
  SDL_Renderer* Get() const { return renderer_; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

// The floor of any frame that changed everywhere: one 640 x 480 canvas converted through the
// palette into the locked streaming texture.
void BM_UploadFloor(benchmark::State& state) {
  OffscreenRenderer renderer;
  SDL_Texture* texture = renderer.Get()
                             ? SDL_CreateTexture(renderer.Get(), SDL_PIXELFORMAT_ARGB8888,
                                                 SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                             : nullptr;
  if (!texture) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  std::vector<uint8_t> frame(kWidth * kHeight);
  for (size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<uint8_t>(1 + i % 200);
  std::array<uint8_t, 768> palette{};
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<uint8_t>(i * 7);
  const auto colours = port::ColourTable(palette);
  for (auto _ : state) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) std::abort();
    port::ConvertIndexedFrame(frame, kWidth, kHeight, colours, static_cast<uint8_t*>(pixels),
                              pitch);
    SDL_UnlockTexture(texture);
    benchmark::DoNotOptimize(pixels);
  }
  SDL_DestroyTexture(texture);
}
BENCHMARK(BM_UploadFloor)->Unit(benchmark::kMicrosecond);

// A page whose view moves 4 pixels every frame over a backdrop two screens wide, through
// the game's whole path for the book picture (src/game/render_frame.cpp): the recorded draw
// pass, the changed rectangles, their redraw, the comparison with the picture on screen, which
// takes what changed, and the upload of that picture through the compositor.
void BM_ScrollFrame(benchmark::State& state) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / "render_bench_scroll.vrk";
  auto archive = ScenePage(path, 2);
  bk::Engine engine({});
  ShowPage(engine, archive.get());
  OffscreenRenderer renderer;
  if (!renderer.Get()) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  port::FrameCompositor compositor(renderer.Get());
  std::vector<uint8_t> frame(kWidth * kHeight);
  std::vector<uint8_t> presented(kWidth * kHeight);
  std::vector<bk::BlitOp> ops;
  std::vector<port::DrawnLayer> drawn;
  std::vector<port::DrawnLayer> layers;
  std::vector<port::CanvasRect> changed;
  const auto colours = port::ColourTable(engine.Palette().Colors());
  if (!compositor.UploadBook(frame, kWidth, kHeight, colours, {}, true)) {
    state.SkipWithError("no texture");
    return;
  }
  int32_t view = 0;
  int32_t step = 4;
  for (auto _ : state) {
    if (view + step < 0 || view + step > kWidth) step = -step;
    view += step;
    bk::DrawContext context = WholeFrame(frame);
    context.originX = view;
    ops.clear();
    context.record = &ops;
    engine.DrawPass(context);
    LayersOf(ops, layers);
    const std::vector<port::CanvasRect> redrawn =
        port::ChangedRects(drawn, layers, kWidth, kHeight);
    drawn.swap(layers);
    for (const port::CanvasRect& r : redrawn)
      port::RedrawRect(frame, kWidth, ops, drawn, r);
    changed.clear();
    for (const port::CanvasRect& r : redrawn) {
      for (int32_t y = r.top; y < r.bottom; ++y) {
        const size_t at = static_cast<size_t>(y) * kWidth + static_cast<size_t>(r.left);
        if (std::memcmp(&frame[at], &presented[at], static_cast<size_t>(r.right - r.left))) {
          changed.push_back(r);
          break;
        }
      }
    }
    if (changed.size() == 1 && changed.front() == port::CanvasRect{0, 0, kWidth, kHeight}) {
      frame.swap(presented);
    } else {
      for (const port::CanvasRect& r : changed) {
        for (int32_t y = r.top; y < r.bottom; ++y) {
          const size_t at = static_cast<size_t>(y) * kWidth + static_cast<size_t>(r.left);
          std::memcpy(&presented[at], &frame[at], static_cast<size_t>(r.right - r.left));
        }
      }
    }
    if (!compositor.UploadBook(presented, kWidth, kHeight, colours, changed, false)) std::abort();
    benchmark::DoNotOptimize(presented.data());
  }
  if (changed.empty() || changed.front().Area() != int64_t{kWidth} * kHeight)
    state.SkipWithError("the scroll did not change the whole canvas");
  std::filesystem::remove(path);
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

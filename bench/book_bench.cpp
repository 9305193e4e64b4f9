/*
 * Times the page engine on synthetic pages. Each benchmark writes an archive to the temp directory
 * with ArchiveWriter and opens it again through Archive. It then loads page kPageId into a fresh
 * Engine and advances the clock in steps of 17 before its timed loop. BM_TickBusyPage times Tick
 * alone, and the draw benchmarks time DrawPass into a 640 x 480 byte buffer. BM_Blit and
 * BM_MemcpyRows compare one Blit of a whole picture with plain row copies. Each benchmark removes
 * its archive file only after its loop.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "book/blit.h"
#include "book/draw_context.h"
#include "book/engine.h"
#include "book/item.h"
#include "book/page.h"
#include "book/script_entry.h"
#include "formats/archive.h"
#include "formats/bitmap.h"
#include "formats/write/archive_writer.h"
#include "formats/write/bitmap_writer.h"
#include "formats/write/resource_writers.h"
#include "script/compile.h"
#include "support/script_entries.h"

namespace {

// The item list and the page code are both stored under this id, so the one LoadPage call finds
// both.
constexpr uint16_t kPageId = 100;
// Also the modulus that wraps each item's event target back to the first item.
constexpr uint16_t kItems = 500;

using testing_support::EntryProperty;
using testing_support::OnEvent;

// A page of 500 hotspots with four script entries each (2,000 in all): every item replays on
// its own every 50 to 150 ms; its start sends event 40 to the next item, which counts it in
// page code, and its own end message is counted too.
std::unique_ptr<varrok::Archive> BusyPage(const std::filesystem::path& path) {
  // Both snippets compile into this one module, which is packed once at the end, so the returned
  // values stay valid as code offsets for the entries below.
  bk::CodeModule module;
  const auto countStarts = static_cast<uint32_t>(bk::Compile(module, "starts += 1"));
  const auto countEnds = static_cast<uint32_t>(bk::Compile(module, "ends += 1"));
  std::vector<varrok::ItemRecord> records;
  for (uint16_t i = 0; i < kItems; ++i) {
    varrok::ItemRecord r;
    r.itemId = static_cast<uint16_t>(i + 1);
    r.name = "item" + std::to_string(i);
    r.type = 3;
    // Grid of 25 columns, 25 apart across and 24 apart down, each rect 20 x 20; item i = 26 sits
    // at (25, 24), and the last row of the 500 items starts at y = 19 * 24 = 456.
    const auto x = static_cast<int16_t>(i % 25 * 25);
    const auto y = static_cast<int16_t>(i / 25 * 24);
    r.rect = {x, y, static_cast<int16_t>(x + 20), static_cast<int16_t>(y + 20)};
    port::ByteWriter timing;
    // The ten values go into the property payload as big-endian 16-bit words, in this order.
    for (uint16_t v : {0, 0, 0, 2, 50, 150, 0, 0, 0, 0})
      timing.U16BE(v);
    // The operand names the next item's id, wrapping at the end: i = 0 targets item 2, i = 498
    // targets item 500, and i = 499 targets item 1.
    bk::ScriptEntry started = OnEvent(3, 256 + 40, {static_cast<uint16_t>((i + 1) % kItems + 1)});
    // The entry for event 40 runs the "starts += 1" code, so every event 40 an item receives is
    // counted.
    bk::ScriptEntry counted = OnEvent(40, bk::kOpcodeRunCode);
    counted.codeOffset = countStarts;
    bk::ScriptEntry ended = OnEvent(7, bk::kOpcodeRunCode);
    ended.codeOffset = countEnds;
    // Unlike the other entries, the end entry also carries a sender and a message code.
    ended.messageSender = bk::kSenderOwner;
    ended.messageCode = bk::kMessagePlayEnded;
    // Key 104 holds the timing words, followed by the four script entries in this order.
    r.properties = {{104, timing.Take()},
                    EntryProperty(started),
                    EntryProperty(counted),
                    EntryProperty(ended),
                    EntryProperty(OnEvent(4, 0))};
    records.push_back(std::move(r));
  }
  varrok::ArchiveWriter writer;
  writer.Add(varrok::kTagItemList, kPageId, *varrok::EncodeItemList(records));
  writer.Add(varrok::kTagPageCode, kPageId, *varrok::EncodePageCode(*bk::PackPageCode(module)));
  auto archive = std::make_unique<varrok::Archive>();
  // Without both the file and the open archive the benchmark has nothing to measure, so either
  // failure aborts the process.
  if (!writer.WriteFile(path.string()) || !archive->Open(path.string())) std::abort();
  return archive;
}

// Each benchmark passes its own name, so removing one benchmark's file leaves the others' archives
// alone.
std::filesystem::path BenchFile(const char* name) {
  return std::filesystem::temp_directory_path() / name;
}

void BM_TickBusyPage(benchmark::State& state) {
  const std::filesystem::path path = BenchFile("tottles_book_bench_tick.vrk");
  std::unique_ptr<varrok::Archive> archive = BusyPage(path);
  bk::Engine engine({});
  // A fixed seed makes the random choices inside the engine the same on every run.
  engine.Random().Seed(1);
  (void)engine.LoadPage(archive.get(), kPageId, 0, 0, 0);
  // The clock starts at 17 and every Tick adds 17, so after k ticks now equals 17 * (k + 1).
  uint32_t now = 17;
  // Past the phases, so every item runs its timed plays.
  for (int i = 0; i < 60; ++i)
    engine.Tick(now += 17);
  for (auto _ : state)
    engine.Tick(now += 17);
  // The "starts" variable also counts the warm-up ticks, so it is divided by every tick so far:
  // after the 60 warm-up ticks and N timed ones, now / 17 is 61 + N.
  state.counters["starts/tick"] = benchmark::Counter(
      bk::ToNumber(engine.Variables().Variable("starts")) / static_cast<double>(now / 17));
  std::filesystem::remove(path);
}
BENCHMARK(BM_TickBusyPage)->Unit(benchmark::kMicrosecond);

void CountPixels(benchmark::State& state, int64_t pixels) {
  // kIsIterationInvariantRate multiplies by the iteration count and divides by the elapsed time,
  // giving pixels per second, and the 1e9 turns that into pixels per ns. For example, 307,200
  // pixels every 100 µs reports 3.072.
  state.counters["px/ns"] = benchmark::Counter(static_cast<double>(pixels) / 1e9,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

// A 640 x 480 picture whose rows alternate runs of 24 opaque and 8 transparent pixels, or that
// is opaque throughout: backgrounds are opaque, sprites have holes.
varrok::Bitmap Screen(bool holes) {
  varrok::Bitmap bitmap{640, 480, 0, std::vector<uint8_t>(640 * 480), true};
  for (size_t i = 0; i < bitmap.pixels.size(); ++i)
    bitmap.pixels[i] = holes && i % 32 >= 24 ? 0 : static_cast<uint8_t>(1 + i % 200);
  return bitmap;
}

// A full-screen scene: a 640 x 480 backdrop picture under 499 pictures of a 20 x 30 sprite
// with holes, tiling the screen 32 across. It measures the pass and the blits it makes: the
// walk, the visibility rules, the anchor chains, the context per item and every pixel drawn.
void BM_DrawPassFullScreen(benchmark::State& state) {
  const std::filesystem::path path = BenchFile("tottles_book_bench_draw.vrk");
  constexpr int16_t kSpriteWidth = 20;
  constexpr int16_t kSpriteHeight = 30;
  // Because 250 lies outside the backdrop's 1 to 200, the check below can count sprite and
  // backdrop pixels apart.
  constexpr uint8_t kSpriteColour = 250;  // the backdrop uses 1 to 200
  varrok::ArchiveWriter writer;
  writer.Add(varrok::kTagBitmap, 1, *varrok::EncodeBitmap(640, 480, Screen(false).pixels, {}));
  std::vector<uint8_t> sprite(size_t{kSpriteWidth} * kSpriteHeight);
  // The first four columns of each 20-pixel sprite row are 0, which makes the holes.
  for (size_t i = 0; i < sprite.size(); ++i)
    sprite[i] = i % kSpriteWidth < 4 ? 0 : kSpriteColour;
  writer.Add(varrok::kTagBitmap, 2, *varrok::EncodeBitmap(kSpriteWidth, kSpriteHeight, sprite, {}));
  std::vector<varrok::ItemRecord> records;
  for (uint16_t i = 0; i < kItems; ++i) {
    varrok::ItemRecord r;
    r.itemId = static_cast<uint16_t>(i + 1);
    r.type = varrok::kItemPicture;
    // Item 0 is the full-screen backdrop (resource 1). The others are sprites on a 32-column grid
    // of 20 x 30 cells, so i = 33 lands at (20, 30) and i = 499 lands at (380, 450).
    r.resourceId = i == 0 ? 1 : 2;
    const auto x = static_cast<int16_t>(i % 32 * kSpriteWidth);
    const auto y = static_cast<int16_t>(i / 32 * kSpriteHeight);
    r.rect = i == 0 ? varrok::Rect16{0, 0, 640, 480}
                    : varrok::Rect16{x, y, static_cast<int16_t>(x + kSpriteWidth),
                                     static_cast<int16_t>(y + kSpriteHeight)};
    records.push_back(std::move(r));
  }
  writer.Add(varrok::kTagItemList, kPageId, *varrok::EncodeItemList(records));
  varrok::Archive archive;
  if (!writer.WriteFile(path.string()) || !archive.Open(path.string())) std::abort();
  bk::Engine engine({});
  (void)engine.LoadPage(&archive, kPageId, 0, 0, 0);
  engine.Tick(17);
  std::vector<uint8_t> pixels(640 * 480);
  bk::DrawContext context{pixels.data(), 640, 480, 640, 0, 0, 0, 0, 640, 480};
  // One untimed pass checks that the scene draws both colours. If SkipWithError is called before
  // the loop, the benchmark framework runs no timed iterations.
  engine.DrawPass(context);
  const auto sprites = std::count(pixels.begin(), pixels.end(), kSpriteColour);
  const auto backdrop =
      std::count_if(pixels.begin(), pixels.end(), [](uint8_t p) { return p >= 1 && p <= 200; });
  if (sprites == 0 || backdrop == 0) state.SkipWithError("the scene drew no sprite or no backdrop");
  for (auto _ : state) {
    engine.DrawPass(context);
    benchmark::DoNotOptimize(pixels.data());
    // ClobberMemory keeps the compiler from treating the buffer writes of one pass as dead.
    benchmark::ClobberMemory();
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_DrawPassFullScreen)->Unit(benchmark::kMicrosecond);

// Blit of a whole screen (odd position, so rows start unaligned) against copying its rows.
void BM_Blit(benchmark::State& state) {
  const varrok::Bitmap bitmap = Screen(state.range(0) != 0);
  // Rows are 656 wide, so a 640-pixel row placed at x = 3 ends at 643 and fits; each row then
  // starts at offset row * 656 + 3, which is unaligned.
  std::vector<uint8_t> pixels(656 * 480);
  const bk::DrawContext context{pixels.data(), 656, 480, 656, 0, 0, 0, 0, 656, 480};
  for (auto _ : state) {
    bk::Blit(context, bitmap, 3, 0, 0);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  // Each iteration draws 640 * 480 = 307,200 pixels.
  CountPixels(state, 640 * 480);
}
BENCHMARK(BM_Blit)->Arg(0)->Arg(1)->ArgName("holes")->Unit(benchmark::kMicrosecond);

void BM_MemcpyRows(benchmark::State& state) {
  const varrok::Bitmap bitmap = Screen(false);
  std::vector<uint8_t> pixels(656 * 480);
  for (auto _ : state) {
    for (size_t row = 0; row < 480; ++row)
      std::memcpy(pixels.data() + row * 656 + 3, bitmap.pixels.data() + row * 640, 640);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  CountPixels(state, 640 * 480);
}
BENCHMARK(BM_MemcpyRows)->Unit(benchmark::kMicrosecond);

// A page of a 640 x 480 backdrop and 200 animations of two tracks each, every shape 32 x 32
// with holes, each animation a cycle of eight frames at 12 per second.
std::unique_ptr<varrok::Archive> AnimatedPage(const std::filesystem::path& path) {
  varrok::ArchiveWriter writer;
  const varrok::Bitmap backdrop = Screen(false);
  writer.Add(varrok::kTagBitmap, 1, *varrok::EncodeBitmap(640, 480, backdrop.pixels, {}));
  std::vector<uint8_t> sprite(32 * 32);
  for (size_t i = 0; i < sprite.size(); ++i)
    sprite[i] = (i % 32 + i / 32) % 5 == 0 ? 0 : static_cast<uint8_t>(50 + i % 100);
  writer.Add(varrok::kTagBitmap, 2, *varrok::EncodeBitmap(32, 32, sprite, {}));
  std::vector<varrok::ItemRecord> records;
  varrok::ItemRecord back;
  back.itemId = 1;
  back.type = varrok::kItemPicture;
  back.resourceId = 1;
  back.rect = {0, 0, 640, 480};
  records.push_back(back);
  // Packs a 16-bit operand big-endian into two bytes, so 12 becomes {0, 12}.
  auto op16 = [](varrok::AnimOpcode code, uint16_t v) {
    return varrok::AnimOp{static_cast<uint8_t>(code),
                          {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}};
  };
  for (uint16_t i = 0; i < 200; ++i) {
    const auto id = static_cast<uint16_t>(100 + i);
    varrok::AniResource ani;
    // Twenty per row, 31 apart across and 45 apart down, with 60 x 60 placements, so neighbours
    // overlap. For example, i = 21 is placed at (31, 45).
    const auto x = static_cast<int16_t>(i % 20 * 31);
    const auto y = static_cast<int16_t>(i / 20 * 45);
    ani.placement = {x, y, static_cast<int16_t>(x + 60), static_cast<int16_t>(y + 60)};
    // Animation, sprite list and track 0 script all use id 100 + i; track 1's script is id + 1000,
    // which matches the ids the scripts are stored under below.
    ani.spriteField = id;
    writer.Add(varrok::kTagAnimation, id, varrok::EncodeAni(ani));
    varrok::SpriteList sprites;
    sprites.shapeListId = 1;
    sprites.scriptIds = {id, static_cast<uint32_t>(id + 1000)};
    writer.Add(varrok::kTagSprites, id, *varrok::EncodeSpriteList(sprites));
    for (uint32_t track = 0; track < 2; ++track) {
      std::vector<varrok::AnimOp> ops = {op16(varrok::AnimOpcode::DelayRate, 12),
                                         op16(varrok::AnimOpcode::SelectShape, 1)};
      for (uint8_t frame = 0; frame < 8; ++frame) {
        // The operand bytes vary with frame and track; for track 1, frame 7 they are {0, 31, 0,
        // 12}.
        ops.push_back({static_cast<uint8_t>(varrok::AnimOpcode::Position),
                       {0, static_cast<uint8_t>(frame * 3 + track * 10), 0,
                        static_cast<uint8_t>(track * 12)}});
        ops.push_back({static_cast<uint8_t>(varrok::AnimOpcode::Show), {}});
      }
      writer.Add(varrok::kTagScript, static_cast<uint16_t>(id + track * 1000),
                 *varrok::EncodeAnimScript(ops));
    }
    varrok::ItemRecord r;
    // Item ids 2 to 201 follow the backdrop's id 1.
    r.itemId = static_cast<uint16_t>(2 + i);
    r.type = varrok::kItemAnim;
    r.resourceId = id;
    r.rect = ani.placement;
    port::ByteWriter timing;
    for (uint16_t v : {0xFFFF, 0, 0, 1, 0, 0, 0, 0, 0, 0})
      timing.U16BE(v);
    r.properties = {{104, timing.Take()}};
    records.push_back(std::move(r));
  }
  // Every sprite list above names shape list 1, and this list holds its single shape.
  writer.Add(varrok::kTagShapes, 1, *varrok::EncodeShapes(std::vector<varrok::Shape>{{2, 0, 0}}));
  writer.Add(varrok::kTagItemList, kPageId, *varrok::EncodeItemList(records));
  auto archive = std::make_unique<varrok::Archive>();
  if (!writer.WriteFile(path.string()) || !archive->Open(path.string())) std::abort();
  return archive;
}

// The draw pass of that page, the animations at their frames after two seconds of playing.
void BM_DrawPassAnimated(benchmark::State& state) {
  const std::filesystem::path path = BenchFile("tottles_book_bench_anims.vrk");
  std::unique_ptr<varrok::Archive> archive = AnimatedPage(path);
  bk::Engine engine({});
  engine.Random().Seed(1);
  (void)engine.LoadPage(archive.get(), kPageId, 0, 0, 0);
  uint32_t now = 17;
  // 120 ticks of 17 bring the clock to 2,057, about the two seconds of play.
  for (int i = 0; i < 120; ++i)
    engine.Tick(now += 17);
  std::vector<uint8_t> pixels(640 * 480);
  bk::DrawContext context{pixels.data(), 640, 480, 640, 0, 0, 0, 0, 640, 480};
  for (auto _ : state) {
    engine.DrawPass(context);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_DrawPassAnimated)->Unit(benchmark::kMicrosecond);

// One game step of that page: the tick that steps the animations, then the draw pass.
void BM_TickAndDrawAnimated(benchmark::State& state) {
  const std::filesystem::path path = BenchFile("tottles_book_bench_anims_tick.vrk");
  std::unique_ptr<varrok::Archive> archive = AnimatedPage(path);
  bk::Engine engine({});
  engine.Random().Seed(1);
  (void)engine.LoadPage(archive.get(), kPageId, 0, 0, 0);
  uint32_t now = 17;
  // Only ten warm-up ticks here. Each timed iteration also advances the clock, so the animations
  // keep stepping throughout the run.
  for (int i = 0; i < 10; ++i)
    engine.Tick(now += 17);
  std::vector<uint8_t> pixels(640 * 480);
  bk::DrawContext context{pixels.data(), 640, 480, 640, 0, 0, 0, 0, 640, 480};
  for (auto _ : state) {
    engine.Tick(now += 17);
    engine.DrawPass(context);
    benchmark::DoNotOptimize(pixels.data());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_TickAndDrawAnimated)->Unit(benchmark::kMicrosecond);

}  // namespace

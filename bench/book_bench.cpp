#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "book/draw_context.h"
#include "book/engine.h"
#include "book/item.h"
#include "book/page.h"
#include "book/script_entry.h"
#include "formats/archive.h"
#include "formats/write/archive_writer.h"
#include "formats/write/resource_writers.h"
#include "script/compile.h"

namespace {

constexpr uint16_t kPageId = 100;
constexpr uint16_t kItems = 500;

bk::ScriptEntry Entry(uint16_t eventNumber, uint16_t opcode, std::vector<uint16_t> ids = {}) {
  bk::ScriptEntry e;
  e.event = eventNumber;
  e.opcode = opcode;
  e.selectMode = 4;
  e.targetIds = std::move(ids);
  return e;
}

varrok::ItemProperty Property(const bk::ScriptEntry& e) {
  return {e.entryKind, bk::EncodeScriptEntry(e)};
}

// A page of 500 hotspots with four script entries each (2,000 in all): every item replays on
// its own every 50 to 150 ms; its start sends event 40 to the next item, which counts it in
// page code, and its own end message is counted too.
std::unique_ptr<varrok::Archive> BusyPage(const std::filesystem::path& path) {
  bk::CodeModule module;
  const auto countStarts = static_cast<uint32_t>(bk::Compile(module, "starts += 1"));
  const auto countEnds = static_cast<uint32_t>(bk::Compile(module, "ends += 1"));
  std::vector<varrok::ItemRecord> records;
  for (uint16_t i = 0; i < kItems; ++i) {
    varrok::ItemRecord r;
    r.itemId = static_cast<uint16_t>(i + 1);
    r.name = "item" + std::to_string(i);
    r.type = 3;
    const auto x = static_cast<int16_t>(i % 25 * 25);
    const auto y = static_cast<int16_t>(i / 25 * 24);
    r.rect = {x, y, static_cast<int16_t>(x + 20), static_cast<int16_t>(y + 20)};
    port::ByteWriter timing;
    for (uint16_t v : {0, 0, 0, 2, 50, 150, 0, 0, 0, 0})
      timing.U16BE(v);
    bk::ScriptEntry started = Entry(3, 256 + 40, {static_cast<uint16_t>((i + 1) % kItems + 1)});
    bk::ScriptEntry counted = Entry(40, bk::kOpcodeRunCode);
    counted.codeOffset = countStarts;
    bk::ScriptEntry ended = Entry(7, bk::kOpcodeRunCode);
    ended.codeOffset = countEnds;
    ended.messageSender = bk::kSenderOwner;
    ended.messageCode = bk::kMessagePlayEnded;
    r.properties = {{104, timing.Take()},
                    Property(started),
                    Property(counted),
                    Property(ended),
                    Property(Entry(4, 0))};
    records.push_back(std::move(r));
  }
  varrok::ArchiveWriter writer;
  writer.Add(varrok::kTagItemList, kPageId, *varrok::EncodeItemList(records));
  writer.Add(varrok::kTagPageCode, kPageId, *varrok::EncodePageCode(*bk::PackPageCode(module)));
  auto archive = std::make_unique<varrok::Archive>();
  if (!writer.WriteFile(path.string()) || !archive->Open(path.string())) std::abort();
  return archive;
}

std::filesystem::path BenchFile(const char* name) {
  return std::filesystem::temp_directory_path() / name;
}

void BM_TickBusyPage(benchmark::State& state) {
  const std::filesystem::path path = BenchFile("tottles_book_bench_tick.vrk");
  std::unique_ptr<varrok::Archive> archive = BusyPage(path);
  bk::Engine engine({});
  engine.Seed(1);
  engine.LoadPage(archive.get(), kPageId, 0, 0, 0);
  uint32_t now = 17;
  // Past the phases, so every item runs its timed plays.
  for (int i = 0; i < 60; ++i)
    engine.Tick(now += 17);
  for (auto _ : state)
    engine.Tick(now += 17);
  state.counters["starts/tick"] =
      benchmark::Counter(bk::ToNumber(engine.Variable("starts")) / static_cast<double>(now / 17));
  std::filesystem::remove(path);
}
BENCHMARK(BM_TickBusyPage)->Unit(benchmark::kMicrosecond);

// A full-screen scene: a 640-wide backdrop and 499 hotspots over a 640 x 480 target. Plain items
// draw nothing yet (blitting comes with the picture and animation kinds), so this measures the
// pass itself: the walk, the visibility rules, the anchor chains and the context per item.
void BM_DrawPassFullScreen(benchmark::State& state) {
  const std::filesystem::path path = BenchFile("tottles_book_bench_draw.vrk");
  std::vector<varrok::ItemRecord> records;
  for (uint16_t i = 0; i < kItems; ++i) {
    varrok::ItemRecord r;
    r.itemId = static_cast<uint16_t>(i + 1);
    r.type = i == 0 ? 2 : 3;
    r.rect = i == 0 ? varrok::Rect16{0, 0, 640, 480}
                    : varrok::Rect16{static_cast<int16_t>(i % 32 * 20),
                                     static_cast<int16_t>(i / 32 * 30), 20, 30};
    records.push_back(std::move(r));
  }
  varrok::ArchiveWriter writer;
  writer.Add(varrok::kTagItemList, kPageId, *varrok::EncodeItemList(records));
  varrok::Archive archive;
  if (!writer.WriteFile(path.string()) || !archive.Open(path.string())) std::abort();
  bk::Engine engine({});
  engine.LoadPage(&archive, kPageId, 0, 0, 0);
  engine.Tick(17);
  std::vector<uint8_t> pixels(640 * 480);
  bk::DrawContext context{pixels.data(), 640, 480, 640, 0, 0, 0, 0, 640, 480};
  for (auto _ : state) {
    engine.DrawPass(context);
    benchmark::DoNotOptimize(pixels.data());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_DrawPassFullScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

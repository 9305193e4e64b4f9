/*
 * Fades part of the engine palette. ReadProperty stores the step timing, the first index and the
 * target colours. Play snapshots the current palette as the start colours and records the start
 * time. Each Update calls FadeStep, which blends start and target colours into the palette and
 * returns the progress; once the progress reaches 1 the pass ends. StepPalette lets the engine run
 * the same blend for a time it picks.
 */
#include "book/kinds/palette_item.h"

#include <algorithm>

#include "base/bytes.h"
#include "book/engine.h"
#include "formats/page_resources.h"
#include "formats/palette.h"

namespace bk {
namespace {

constexpr size_t kFadeHeaderSize = 8;
constexpr size_t kColourEntrySize = 4;

}  // namespace

PaletteItem::PaletteItem(Engine& owner, Page* fromPage, Rect itemRect)
    : Item(owner, fromPage, itemRect, varrok::kItemPalette) {
}

bool PaletteItem::ReadProperty(uint16_t key, std::span<const uint8_t> data, bool) {
  if (key != varrok::property::kPaletteFade) return false;
  port::ByteReader r(data);
  // Data too short for the header still claims the property and leaves the earlier values
  // untouched.
  if (!r.Has(kFadeHeaderSize)) return true;
  steps = r.U16BE();
  // stepMs is at least 1, but steps may be 0, which makes the fade length 0 and the progress 1 at
  // once.
  stepMs = std::max<uint16_t>(1, r.U16BE());
  firstIndex = r.U16BE();
  count = r.U16BE();
  targetColours.clear();
  for (uint16_t i = 0; i < count && r.Has(kColourEntrySize); ++i) {
    const uint8_t red = r.U8();
    const uint8_t green = r.U8();
    const uint8_t blue = r.U8();
    r.Skip(1);
    targetColours.push_back({red, green, blue});
  }
  return true;
}

void PaletteItem::Update() {
  if (fading && FadeStep(engine->Now()) >= 1) {
    fading = false;
    if (playing) EndPlay(true);
  }
  Item::Update();
}

bool PaletteItem::Play(bool startMedia, bool option, int32_t param) {
  if (!startMedia) return Item::Play(false, option, param);
  const std::array<uint8_t, 768>& palette = engine->Palette().Colors();
  startColours.clear();
  // The snapshot runs from palette entry 0, so start and target lists are indexed by palette
  // entry, not by offset from firstIndex.
  for (size_t i = 0; i < std::min<size_t>(count, varrok::kPaletteColors); ++i)
    startColours.push_back({palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]});
  fadeStart = engine->Now();
  fading = true;
  return true;
}

double PaletteItem::FadeStep(uint32_t timeMs) {
  // For example, 10 steps of 50 ms give 500 ms, and 250 ms elapsed gives a progress of 0.5.
  const uint32_t length = uint32_t{steps} * stepMs;
  double progress = 1;
  if (length != 0) {
    // A time before fadeStart counts as 0 elapsed.
    const int64_t elapsed = std::max<int64_t>(0, int64_t{timeMs} - fadeStart);
    progress = std::min(1.0, static_cast<double>(elapsed) / length);
  }
  // A hidden item still reports progress, so its pass ends on time without touching the palette.
  if (!visible || !shown) return progress;
  std::array<uint8_t, 768>& palette = engine->Palette().Colors();
  // Entries below firstIndex, and those beyond the shorter of the two lists, keep their current
  // palette values.
  const size_t end = std::min({targetColours.size(), startColours.size(), varrok::kPaletteColors});
  for (size_t i = firstIndex; i < end; ++i) {
    for (size_t c = 0; c < 3; ++c) {
      const double from = startColours[i][c];
      const double to = targetColours[i][c];
      // Adding 0.5 before truncation rounds to nearest; for example, 0 to 255 at progress 0.5
      // gives 128.
      palette[i * 3 + c] = static_cast<uint8_t>(from + (to - from) * progress + 0.5);
    }
  }
  return progress;
}

}  // namespace bk

#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "book/item.h"

namespace bk {

// A palette effect (type 69): each pass fades the engine palette from the colours it had when
// the pass started to the item's target colours, over steps x stepMs milliseconds.
class PaletteItem : public Item {
 public:
  using Colour = std::array<uint8_t, 3>;

  PaletteItem(Engine& owner, Page* fromPage, Rect itemRect);

  // Property 114: steps, stepMs, firstIndex, count (2 bytes each), then count colours of four
  // bytes (red, green, blue, unused) while whole ones remain.
  [[nodiscard]] bool ReadProperty(uint16_t key, std::span<const uint8_t> data,
                                  bool atLoad) override;
  void Update() override;
  bool Play(bool startMedia, bool option, int32_t param) override;
  [[nodiscard]] bool FadeRunning() const override { return fading; }
  void StepPalette(uint32_t timeMs) override { FadeStep(timeMs); }

  // Writes the colours of time t (engine ms) into the engine palette while the item is
  // visible and shown: entry i of the colour lists is palette entry i, and entries from
  // firstIndex on are written. Returns the fade's progress, from 0 to 1.
  double FadeStep(uint32_t timeMs);

  uint16_t steps = 0;
  uint16_t stepMs = 1;
  uint16_t firstIndex = 0;
  uint16_t count = 0;
  std::vector<Colour> targetColours;
  std::vector<Colour> startColours;
  uint32_t fadeStart = 0;
  bool fading = false;
};

}  // namespace bk

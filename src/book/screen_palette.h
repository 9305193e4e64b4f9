#pragma once

#include <array>
#include <cstdint>

namespace bk {

class ItemRegistry;

// The 256 colours the page shows and the palette items' fades that change them.
class ScreenPalette {
 public:
  explicit ScreenPalette(const ItemRegistry& registry) : registry_(registry) {}

  // 256 colours as red, green, blue bytes.
  std::array<uint8_t, 768>& Colors() { return colors_; }
  // Advances the running palette items to nowMs + aheadMs (nothing for aheadMs 0).
  void StepFades(uint32_t nowMs, uint32_t aheadMs) const;
  // A live palette item whose name starts with "FadeToBlack" runs its fade.
  [[nodiscard]] bool FadeToBlackActive() const;

 private:
  const ItemRegistry& registry_;
  std::array<uint8_t, 768> colors_{};
};

}  // namespace bk

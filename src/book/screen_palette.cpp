#include "book/screen_palette.h"

#include <algorithm>

#include "book/item.h"
#include "book/item_registry.h"

namespace bk {

void ScreenPalette::StepFades(uint32_t nowMs, uint32_t aheadMs) const {
  if (aheadMs == 0) return;
  // A step runs the fade's scripts, which may change the item list: walk a copy.
  for (Item* item : registry_.Items()) {
    if (!item->dead && item->FadeRunning()) item->StepPalette(nowMs + aheadMs);
  }
}

bool ScreenPalette::FadeToBlackActive() const {
  return std::any_of(registry_.List().begin(), registry_.List().end(), [](const Item* item) {
    return !item->dead && item->name.starts_with("FadeToBlack") && item->FadeRunning();
  });
}

}  // namespace bk

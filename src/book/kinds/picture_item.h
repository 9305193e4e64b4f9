#pragma once

#include <cstdint>
#include <span>

#include "book/item.h"
#include "formats/bitmap.h"

namespace bk {

// A bitmap on the page (type 2): the tBMP of its resource id drawn at the top-left corner of its
// rect. With pixelHit set, only the bitmap's non-transparent pixels take the mouse.
class PictureItem : public Item {
 public:
  PictureItem(Engine& owner, Page* fromPage, Rect itemRect);

  // Copies pictureValue.
  std::unique_ptr<Item> Clone() const override;
  // Pictures as wide as the screen are the backgrounds.
  [[nodiscard]] bool DrawsOutsideView() const override;

  // Property 107 sets pictureValue (from its first two bytes, when there are two).
  [[nodiscard]] bool ReadProperty(uint16_t key, std::span<const uint8_t> data,
                                  bool atLoad) override;
  [[nodiscard]] bool HitTest(Point p) override;
  void Draw(DrawContext& context) override;
  // Takes the bitmap from the engine's cache (decoded once per engine), then event 23.
  void LoadMedia() override;

  // The bitmap LoadMedia found; null before it ran or when the tBMP is missing or broken.
  const varrok::Bitmap* Bitmap() const { return bitmap_; }

  int16_t pictureValue = 0;  // kept and cloned, not otherwise used

 private:
  const varrok::Bitmap* bitmap_ = nullptr;  // owned by the engine's bitmap cache
};

}  // namespace bk

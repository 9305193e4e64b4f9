/*
 * Draws a cached bitmap at its rect's top-left corner, wrapped by the engine's wrap width.
 * LoadMedia fetches the bitmap pointer from the engine cache before the base load. Draw and
 * HitTest both use that pointer, and both use the same wrap width.
 */
#include "book/kinds/picture_item.h"

#include "base/bytes.h"
#include "book/blit.h"
#include "book/engine.h"
#include "book/page.h"
#include "book/screen.h"
#include "formats/page_resources.h"

namespace bk {

PictureItem::PictureItem(Engine& owner, Page* fromPage, Rect itemRect)
    : Item(owner, fromPage, itemRect, varrok::kItemPicture) {
}

bool PictureItem::ReadProperty(uint16_t key, std::span<const uint8_t> data, bool) {
  if (key != varrok::property::kPictureValue) return false;
  port::ByteReader r(data);
  // Data shorter than two bytes keeps the previous value but still claims the property.
  if (r.Has(2)) pictureValue = r.S16BE();
  return true;
}

bool PictureItem::HitTest(Point p) {
  if (!Item::HitTest(p)) return false;
  // Without pixelHit, the rect test alone decides.
  if (!pixelHit) return true;
  // With pixelHit set but no bitmap loaded, nothing is hit.
  if (!bitmap_) return false;
  int64_t x = int64_t{p.x} - rect.left;
  const int64_t y = int64_t{p.y} - rect.top;
  // With a positive wrap width, x is wrapped by it, the same way Draw passes that width to Blit.
  if (const int32_t width = WrapWidth(engine->ViewAndWorld()); width > 0) x = PosMod(x, width);
  // The rect may be larger than the bitmap; there is no pixel to hit out there.
  return OpaquePixel(*bitmap_, x, y);
}

void PictureItem::Draw(DrawContext& context) {
  if (!loaded || !visible || !shown || !bitmap_) return;
  Blit(context, *bitmap_, rect.left, rect.top, WrapWidth(engine->ViewAndWorld()));
}

void PictureItem::LoadMedia() {
  // An item with no page asks the cache with a null archive.
  bitmap_ = engine->Resources().BitmapFor(page ? page->archive : nullptr, resourceId);
  Item::LoadMedia();
}

std::unique_ptr<Item> PictureItem::Clone() const {
  auto clone = std::make_unique<PictureItem>(*engine, page, rect);
  clone->pictureValue = pictureValue;
  return clone;
}

bool PictureItem::DrawsOutsideView() const {
  return Width() >= kScreenWidth;
}

}  // namespace bk

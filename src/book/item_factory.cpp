#include "book/item_factory.h"

#include <algorithm>

#include "book/item.h"
#include "formats/page_resources.h"

namespace bk {

std::unique_ptr<Item> CreateItem(Engine& engine, Page* page, Rect rect, uint16_t type) {
  switch (type) {
    // Pictures (2), animations (64), sounds (65), groups (66), movies (67), palettes (69),
    // proxies (70) and vector motion (4000) are plain items until their kinds exist.
    default:
      return std::make_unique<Item>(engine, page, rect, type);
  }
}

std::unique_ptr<Item> CreateItemFromRecord(Engine& engine, Page* page,
                                           std::span<const uint8_t> itemList, size_t offset,
                                           size_t* next) {
  size_t after = 0;
  varrok::ItemRecord record = varrok::ReadItemRecord(itemList, offset, &after);
  // A record always moves the reader on, even a cut one.
  if (next) *next = std::max(after, std::min(offset + 1, itemList.size()));
  Rect rect{record.rect.left, record.rect.top, record.rect.right, record.rect.bottom};
  std::unique_ptr<Item> item = CreateItem(engine, page, rect, record.type);
  item->resourceId = record.resourceId;
  item->id = record.itemId;
  item->name = std::move(record.name);
  for (const varrok::ItemProperty& property : record.properties) {
    item->SetProperty(property.key, property.data, true);
  }
  return item;
}

std::unique_ptr<Item> CreateCloneOf(const Item& source) {
  switch (source.type) {
    // Pictures, animations, sounds, groups, movies and vector motion clone as their kind (a
    // picture copies its value, a group its member ids) once the kinds exist; every other
    // type code, palettes and proxies included, clones as a plain item with that code.
    default:
      return std::make_unique<Item>(*source.engine, source.page, source.rect, source.type);
  }
}

}  // namespace bk

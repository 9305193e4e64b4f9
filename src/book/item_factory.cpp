#include "book/item_factory.h"

#include <algorithm>

#include "book/item.h"
#include "book/kinds/anim_item.h"
#include "book/kinds/group_item.h"
#include "book/kinds/movie_item.h"
#include "book/kinds/palette_item.h"
#include "book/kinds/picture_item.h"
#include "book/kinds/proxy_item.h"
#include "book/kinds/sound_item.h"
#include "book/kinds/vector_motion_item.h"
#include "formats/page_resources.h"

namespace bk {

std::unique_ptr<Item> CreateItem(Engine& engine, Page* page, Rect rect, uint16_t type) {
  switch (type) {
    case varrok::kItemPicture:
      return std::make_unique<PictureItem>(engine, page, rect);
    case varrok::kItemAnim:
      return std::make_unique<AnimItem>(engine, page, rect);
    case varrok::kItemSound:
      return std::make_unique<SoundItem>(engine, page, rect);
    case varrok::kItemGroup:
      return std::make_unique<GroupItem>(engine, page, rect);
    case varrok::kItemPalette:
      return std::make_unique<PaletteItem>(engine, page, rect);
    case varrok::kItemProxy:
      return std::make_unique<ProxyItem>(engine, page, rect);
    case varrok::kItemVectorMotion:
      return std::make_unique<VectorMotionItem>(engine, page, rect);
    case varrok::kItemMovie:
      return std::make_unique<MovieItem>(engine, page, rect);
    default:
      return std::make_unique<Item>(engine, page, rect, type);
  }
}

std::unique_ptr<Item> CreateItemFromRecord(Engine& engine, Page* page,
                                           const varrok::ItemRecord& record) {
  Rect rect{record.rect.left, record.rect.top, record.rect.right, record.rect.bottom};
  std::unique_ptr<Item> item = CreateItem(engine, page, rect, record.type);
  item->resourceId = record.resourceId;
  item->id = record.itemId;
  item->name = record.name;
  for (const varrok::ItemProperty& property : record.properties) {
    item->SetProperty(property.key, property.data, true);
  }
  return item;
}

std::unique_ptr<Item> CreateCloneOf(const Item& source) {
  Engine& engine = *source.engine;
  switch (source.type) {
    case varrok::kItemPicture: {
      auto clone = std::make_unique<PictureItem>(engine, source.page, source.rect);
      if (const auto* picture = dynamic_cast<const PictureItem*>(&source)) {
        clone->pictureValue = picture->pictureValue;
      }
      return clone;
    }
    case varrok::kItemGroup: {
      auto clone = std::make_unique<GroupItem>(engine, source.page, source.rect);
      if (const auto* group = dynamic_cast<const GroupItem*>(&source)) {
        clone->memberIds = group->memberIds;
      }
      return clone;
    }
    case varrok::kItemAnim:
    case varrok::kItemSound:
    case varrok::kItemVectorMotion:
    case varrok::kItemMovie:
      return CreateItem(engine, source.page, source.rect, source.type);
    // Every other type code, palettes and proxies included, clones as a plain item with that
    // code.
    default:
      return std::make_unique<Item>(engine, source.page, source.rect, source.type);
  }
}

}  // namespace bk

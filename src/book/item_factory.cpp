/*
 * Maps BITL item type codes to tool names and constructors through one constant table, kKinds,
 * which the name and code lookups and CreateItem scan front to back. CreateItem builds the
 * matching subclass, or a plain Item holding the code when no entry with a constructor matches.
 * CreateItemFromRecord builds on it, copying the record's rect, resource id, id and name before
 * applying the record's properties.
 */
#include "book/item_factory.h"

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
namespace {

// One instantiation per kind gives the table a plain function pointer, since a constructor cannot
// be addressed directly.
template <typename Kind>
std::unique_ptr<Item> Make(Engine& engine, Page* page, Rect rect) {
  return std::make_unique<Kind>(engine, page, rect);
}

// An entry with a null make keeps its name for the name lookups while CreateItem makes a plain
// Item for that code.
constexpr ItemKind kKinds[] = {
    {varrok::kItemPicture, "picture", &Make<PictureItem>},
    {varrok::kItemHotspot, "hotspot", nullptr},
    {varrok::kItemAnim, "anim", &Make<AnimItem>},
    {varrok::kItemSound, "sound", &Make<SoundItem>},
    {varrok::kItemGroup, "group", &Make<GroupItem>},
    {varrok::kItemMovie, "movie", &Make<MovieItem>},
    {varrok::kItemPalette, "palette", &Make<PaletteItem>},
    {varrok::kItemProxy, "proxy", &Make<ProxyItem>},
    {varrok::kItemVectorMotion, "motion", &Make<VectorMotionItem>},
};

}  // namespace

std::span<const ItemKind> ItemKinds() {
  return kKinds;
}

std::string_view ItemKindNameOf(uint16_t type) {
  for (const ItemKind& kind : kKinds) {
    if (kind.type == type) return kind.name;
  }
  // An unlisted code gives an empty view.
  return {};
}

std::optional<uint16_t> ItemKindFromName(std::string_view name) {
  for (const ItemKind& kind : kKinds) {
    if (kind.name == name) return kind.type;
  }
  return std::nullopt;
}

std::unique_ptr<Item> CreateItem(Engine& engine, Page* page, Rect rect, uint16_t type) {
  for (const ItemKind& kind : kKinds) {
    // A matching code whose make is null keeps the scan going and ends in the plain item below.
    if (kind.type == type && kind.make) return kind.make(engine, page, rect);
  }
  return std::make_unique<Item>(engine, page, rect, type);
}

std::unique_ptr<Item> CreateItemFromRecord(Engine& engine, Page* page,
                                           const varrok::ItemRecord& record) {
  Rect rect{record.rect.left, record.rect.top, record.rect.right, record.rect.bottom};
  std::unique_ptr<Item> item = CreateItem(engine, page, rect, record.type);
  item->resourceId = record.resourceId;
  item->id = record.itemId;
  item->name = record.name;
  for (const varrok::ItemProperty& property : record.properties) {
    // Properties go on after the id and name are set, in the order the record lists them.
    item->SetProperty(property.key, property.data, true);
  }
  return item;
}

}  // namespace bk

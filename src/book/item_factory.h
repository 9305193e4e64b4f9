#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "formats/page_resources.h"
#include "script/value.h"

namespace bk {

class Engine;
class Item;
class Page;

// An item kind: its BITL type code, the name the tools give it ("picture", "motion", ...) and
// how the engine makes one. `make` is null for a code the engine keeps as a plain item.
struct ItemKind {
  uint16_t type;
  std::string_view name;
  std::unique_ptr<Item> (*make)(Engine& engine, Page* page, Rect rect);
};

// Every kind, in the order the tools list them. A new kind is a class in src/book/kinds/ and
// one line in this table (item_factory.cpp).
std::span<const ItemKind> ItemKinds();
// The tools' name of a type code, or empty when the engine makes a plain item of it.
std::string_view ItemKindNameOf(uint16_t type);
// The type code of a kind name, or nothing.
[[nodiscard]] std::optional<uint16_t> ItemKindFromName(std::string_view name);

// The item of a BITL type code: the kind it names, or a plain item carrying the code. Not yet
// registered.
std::unique_ptr<Item> CreateItem(Engine& engine, Page* page, Rect rect, uint16_t type);

// The item of a BITL record: created by its type code, with its resource id, id and name, and
// every property applied at load.
std::unique_ptr<Item> CreateItemFromRecord(Engine& engine, Page* page,
                                           const varrok::ItemRecord& record);

}  // namespace bk

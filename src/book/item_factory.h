#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "formats/page_resources.h"
#include "script/value.h"

namespace bk {

class Engine;
class Item;
class Page;

// The item of a BITL type code: the kind it names, or a plain item carrying the code. Not yet
// registered.
std::unique_ptr<Item> CreateItem(Engine& engine, Page* page, Rect rect, uint16_t type);

// The item of a BITL record: created by its type code, with its resource id, id and name, and
// every property applied at load.
std::unique_ptr<Item> CreateItemFromRecord(Engine& engine, Page* page,
                                           const varrok::ItemRecord& record);

// A new item of the source's kind for the kinds that can be cloned (any other type code gives a
// plain item with that code), with the source's rect and page and its kind's own fields copied.
// The engine copies the base fields (CloneItem).
std::unique_ptr<Item> CreateCloneOf(const Item& source);

}  // namespace bk

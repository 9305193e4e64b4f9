#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "script/value.h"

namespace bk {

class Engine;
class Item;
class Page;

// The item of a BITL type code: the kind it names, or a plain item carrying the code. Not yet
// registered.
std::unique_ptr<Item> CreateItem(Engine& engine, Page* page, Rect rect, uint16_t type);

// The item of the BITL record at offset: created by its type code, with its resource id, id and
// name, and every property applied at load. A record cut by the end of the resource reads what
// is there. next receives the offset of the following record (past `offset`, at most the size).
std::unique_ptr<Item> CreateItemFromRecord(Engine& engine, Page* page,
                                           std::span<const uint8_t> itemList, size_t offset,
                                           size_t* next);

// A new item of the source's kind for the kinds that can be cloned (any other type code gives a
// plain item with that code), with the source's rect and page and its kind's own fields copied.
// The engine copies the base fields (CloneItem).
std::unique_ptr<Item> CreateCloneOf(const Item& source);

}  // namespace bk

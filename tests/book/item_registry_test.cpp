/*
 * Exercises the item registry through a small fixture that owns an engine and a registry and
 * registers plain items under chosen names and ids. The first test checks that handles count up
 * from 1 and that name, id, handle and value lookups return the newest live item. The second
 * checks that dead items drop out of lookups but stay owned, and how burying, trimming the
 * graveyard, clearing the list and freeing everything change what the registry still holds.
 */
#include "book/item_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "book/engine.h"
#include "book/item.h"

namespace {

// Add gives each new item of type 3 a name and an id, and returns the pointer that Register hands
// back, so tests can compare it with lookup results.
struct Registry {
  bk::Item* Add(const std::string& name, uint16_t id) {
    auto item = std::make_unique<bk::Item>(engine, nullptr, bk::Rect{}, 3);
    item->name = name;
    item->id = id;
    return items.Register(std::move(item));
  }
  bk::Engine engine{{}};
  bk::ItemRegistry items;
};

TEST(ItemRegistryTest, HandlesCountUpAndLookupsFindTheNewestLiveItem) {
  Registry r;
  EXPECT_EQ(r.items.NextHandle(), 1u);
  bk::Item* a = r.Add("Lamp", 5);
  bk::Item* b = r.Add("lamp", 5);
  EXPECT_EQ(a->handle, 1u);
  EXPECT_EQ(b->handle, 2u);
  EXPECT_EQ(r.items.NextHandle(), 3u);
  // Name lookup ignores case here: "LAMP" matches both items, and b wins because it was registered
  // last.
  EXPECT_EQ(r.items.FindItemByName("LAMP"), b);
  EXPECT_EQ(r.items.FindItemById(5), b);
  EXPECT_EQ(r.items.FindItemByHandle(1), a);
  struct Case {
    const char* name;
    bk::Value value;
    bk::Item* found;
  };
  // A value of 0x10005 does not find id 5, so ids are not cut to 16 bits; a plain number 5 finds
  // nothing, so only int, item and text values count as references.
  for (const Case& c :
       {Case{"id", bk::Value::FromInt(5), b}, Case{"id 0", bk::Value::FromInt(0), nullptr},
        Case{"id above 16 bits", bk::Value::FromInt(0x10005), nullptr},
        Case{"handle", bk::Value::FromItem(1), a}, Case{"name", bk::Value::FromText("lamp"), b},
        Case{"empty name", bk::Value::FromText(""), nullptr},
        Case{"number", bk::Value::FromNumber(5), nullptr}}) {
    EXPECT_EQ(r.items.ItemFromValue(c.value), c.found) << c.name;
  }
}

TEST(ItemRegistryTest, DeadAndBuriedItemsAreNotFoundButStayAllocated) {
  Registry r;
  bk::Item* a = r.Add("a", 1);
  bk::Item* b = r.Add("b", 1);
  ASSERT_EQ(r.items.FindItemById(1), b);  // cached
  b->dead = true;
  EXPECT_EQ(r.items.FindItemById(1), a) << "a cached answer that died is looked up again";
  EXPECT_EQ(r.items.FindItemByHandle(b->handle), nullptr);
  r.items.Bury(*b);
  EXPECT_EQ(r.items.Items().size(), 1u);
  EXPECT_EQ(r.items.GraveyardSize(), 1u);
  EXPECT_EQ(r.items.FindOwned(b->handle), b);
  EXPECT_EQ(r.items.Owned(false).size(), 1u);
  EXPECT_EQ(r.items.Owned(true).size(), 2u);
  // With a limit of 1, a graveyard that holds one item keeps it.
  r.items.TrimGraveyard(1, 0);
  EXPECT_EQ(r.items.GraveyardSize(), 1u) << "not more than the limit";
  bk::Item* c = r.Add("c", 2);
  c->dead = true;
  r.items.Bury(*c);
  r.items.TrimGraveyard(1, 1);
  EXPECT_EQ(r.items.GraveyardSize(), 1u);
  // Handles are a = 1, b = 2 and c = 3, so trimming the two-item graveyard to one frees b and
  // keeps c.
  EXPECT_EQ(r.items.FindOwned(2), nullptr) << "the oldest is freed first";
  EXPECT_NE(r.items.FindOwned(3), nullptr);
  r.items.ClearList();
  EXPECT_TRUE(r.items.Items().empty());
  r.items.FreeAll();
  EXPECT_EQ(r.items.FindOwned(1), nullptr);
  EXPECT_EQ(r.items.GraveyardSize(), 0u);
}

}  // namespace

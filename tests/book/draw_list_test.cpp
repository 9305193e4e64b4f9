#include "book/draw_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "book/engine.h"
#include "book/item.h"
#include "book/item_factory.h"
#include "book/kinds/group_item.h"

namespace {

// Plain items named a, b, c, ... on a bare engine.
struct Items {
  explicit Items(int count) {
    for (int i = 0; i < count; ++i) {
      owned.push_back(std::make_unique<bk::Item>(engine, nullptr, bk::Rect{}, 3));
      owned.back()->name = std::string(1, static_cast<char>('a' + i));
    }
  }
  bk::Item& operator[](size_t i) { return *owned[i]; }
  bk::Engine engine{{}};
  std::vector<std::unique_ptr<bk::Item>> owned;
};

std::string Names(const bk::DrawList& list) {
  std::string names;
  for (const bk::Item* item : list.Snapshot())
    names += item->name;
  return names;
}

TEST(DrawListTest, InsertRemoveAndNeighbours) {
  Items items(4);
  bk::DrawList list;
  list.InsertFront(items[0]);
  list.InsertFront(items[1]);
  list.InsertBack(items[2]);
  EXPECT_EQ(Names(list), "bac");
  list.InsertInFrontOf(items[3], items[0]);
  EXPECT_EQ(Names(list), "bdac");
  EXPECT_EQ(list.Behind(items[3]), &items[0]);
  EXPECT_EQ(list.Behind(items[2]), nullptr);
  list.Remove(items[0]);
  list.Remove(items[0]);  // not in the list any more: nothing
  EXPECT_EQ(Names(list), "bdc");
  EXPECT_FALSE(list.Contains(items[0]));
  EXPECT_EQ(list.Behind(items[0]), nullptr);
  // In front of an item that is not listed: at the front.
  list.InsertInFrontOf(items[0], items[0]);
  EXPECT_EQ(Names(list), "abdc");
  list.PlaceRelative(items[0], items[2]);
  EXPECT_EQ(Names(list), "bdac");
  list.PlaceRelative(items[0], items[0]);  // itself: nothing
  EXPECT_EQ(Names(list), "bdac");
}

TEST(DrawListTest, BringToFrontAndBackPinsAndKeepsTheOrderOfWhatMoves) {
  Items items(3);
  bk::DrawList list;
  for (int i = 0; i < 3; ++i)
    list.InsertBack(items[static_cast<size_t>(i)]);
  list.BringToFront(items[2], -1);
  EXPECT_EQ(Names(list), "abc");
  EXPECT_TRUE(list.PinnedBack(items[2]));
  list.BringToFront(items[2], 0);
  EXPECT_EQ(Names(list), "cab");
  EXPECT_FALSE(list.PinnedBack(items[2]));
  list.BringToFront(items[0], -1);
  EXPECT_EQ(Names(list), "cba");
  // The pin stays while an item is taken out and put back, and goes when it is forgotten.
  list.Remove(items[0]);
  EXPECT_TRUE(list.PinnedBack(items[0]));
  list.InsertFront(items[0]);
  EXPECT_TRUE(list.PinnedBack(items[0]));
  list.Forget(items[0]);
  EXPECT_FALSE(list.PinnedBack(items[0]));
  EXPECT_EQ(Names(list), "cb");
  list.Clear();
  EXPECT_EQ(Names(list), "");
}

TEST(DrawListTest, AnUnlistedItemBroughtToFrontJoinsTheList) {
  Items items(2);
  bk::DrawList list;
  list.InsertFront(items[0]);
  list.BringToFront(items[1], 0);
  EXPECT_EQ(Names(list), "ba");
  // A group's members stay where they are: only a proxy's sub-page moves with it.
  bk::GroupItem group(items.engine, nullptr, bk::Rect{});
  group.name = "g";
  list.InsertBack(group);
  list.BringToFront(group, 0);
  EXPECT_EQ(Names(list), "gba");
}

}  // namespace

// The small parts the engine hands out: its flags for the host, modal mode, the event stack, the
// global variables, the random draws, the pass ends that wait in the tick, the channel to the
// host and the page set.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "book/engine.h"
#include "book/event_stack.h"
#include "book/global_variables.h"
#include "book/host_channel.h"
#include "book/host_flags.h"
#include "book/item.h"
#include "book/item_factory.h"
#include "book/modal_mode.h"
#include "book/page.h"
#include "book/page_set.h"
#include "book/play_ends.h"
#include "book/random_source.h"
#include "book_test_support.h"
#include "formats/page_resources.h"

namespace {

bk::Item* Register(bk::Engine& engine, const char* name) {
  bk::Item* item =
      engine.Registry().Register(bk::CreateItem(engine, nullptr, bk::Rect{}, varrok::kItemGroup));
  item->name = name;
  return item;
}

TEST(HostFlagsTest, StartValuesAndTheInputText) {
  bk::HostFlags flags;
  EXPECT_TRUE(flags.InputEnabled());
  EXPECT_FALSE(flags.Busy());
  EXPECT_TRUE(flags.PageFade());
  EXPECT_FALSE(flags.Hold());
  EXPECT_FALSE(flags.HideDragged());
  EXPECT_EQ(flags.LastMovieEnd(), bk::kNoMovieEnd);
  EXPECT_TRUE(flags.CommandDisabled(port::menu::kGoToReplay));
  EXPECT_FALSE(flags.CommandDisabled(port::menu::kGoToReplay + 1));

  // Input switched off keeps the page's text; on, or off through the host, has none.
  flags.SetInput(false, "NIS01Bridge");
  EXPECT_FALSE(flags.InputEnabled());
  EXPECT_EQ(flags.InputText(), "NIS01Bridge");
  flags.SetInput(true, "ignored");
  EXPECT_TRUE(flags.InputEnabled());
  EXPECT_EQ(flags.InputText(), "");
  flags.SetInput(false, "again");
  flags.SetInputEnabled(false);
  EXPECT_EQ(flags.InputText(), "");
  flags.RecordMovieEnd(1234);
  EXPECT_EQ(flags.LastMovieEnd(), 1234u);
}

TEST(ModalModeTest, OnlyLaterItemsAndTheWhitelistPassWhileOn) {
  bk::Engine engine({});
  const uint64_t early = Register(engine, "early")->handle;
  const uint64_t listed = Register(engine, "listed")->handle;
  bk::ModalMode modal(engine.Registry());
  EXPECT_FALSE(modal.On());
  EXPECT_TRUE(modal.Allows(early));

  modal.Switch(true);
  EXPECT_TRUE(modal.On());
  const uint64_t late = Register(engine, "late")->handle;
  EXPECT_FALSE(modal.Allows(early));
  EXPECT_FALSE(modal.Allows(listed));
  EXPECT_TRUE(modal.Allows(late));
  modal.Whitelist(listed);
  EXPECT_TRUE(modal.Allows(listed));

  // Switching again moves the mark past every item so far and empties the whitelist.
  modal.Switch(true);
  EXPECT_FALSE(modal.Allows(listed));
  EXPECT_FALSE(modal.Allows(late));
  modal.Switch(false);
  EXPECT_TRUE(modal.Allows(early));
}

TEST(EventStackTest, ScopeHoldsTheEventForItsRunAlsoWhenAHandlerThrows) {
  bk::EventStack stack;
  bk::EventStack::Scope outer(stack, nullptr, bk::event::kMouseDown);
  auto throwing = [&] {
    bk::EventStack::Scope inner(stack, nullptr, bk::event::kMessage);
    EXPECT_EQ(stack.Records().back().event, bk::event::kMessage);
    throw std::runtime_error("handler failed");
  };
  EXPECT_THROW(throwing(), std::runtime_error);
  ASSERT_EQ(stack.Records().size(), 1u);
  EXPECT_EQ(stack.Records().back().event, bk::event::kMouseDown);
}

TEST(GlobalVariablesTest, NamesIgnoreCaseAndAMissingOneReadsAsZero) {
  bk::GlobalVariables vars;
  vars.Variable("xnScore") = bk::Value::FromInt(3);
  EXPECT_TRUE(vars.VariableExists("XNSCORE"));
  EXPECT_EQ(vars.Variable("XnScOrE").integer, 3);
  ASSERT_NE(vars.Table().Find("xnscore"), nullptr);
  vars.EraseVariable("XNScore");
  EXPECT_FALSE(vars.VariableExists("xnscore"));
  EXPECT_FALSE(vars.VariableExists("fresh"));
  EXPECT_EQ(vars.Variable("Fresh").type, bk::ValueType::Integer);
  EXPECT_EQ(vars.Variable("fresh").integer, 0);
  EXPECT_TRUE(vars.VariableExists("FRESH"));
}

bk::Value Wrapped(bk::Value v, int lists) {
  for (int i = 0; i < lists; ++i) {
    auto list = std::make_shared<bk::List>();
    list->elements.push_back(v);
    v = bk::Value::FromList(list);
  }
  return v;
}

const bk::Value& Unwrapped(const bk::Value& v, int lists) {
  const bk::Value* at = &v;
  for (int i = 0; i < lists; ++i)
    at = &at->list->elements.front();
  return *at;
}

TEST(GlobalVariablesTest, ItemReferencesBecomeNamesDownToTheListDepth) {
  bk::Engine engine({});
  const uint64_t kit = Register(engine, "Kit")->handle;
  bk::GlobalVariables vars;
  vars.Variable("direct") = bk::Value::FromItem(kit);
  vars.Variable("gone") = bk::Value::FromItem(kit + 100);
  vars.Variable("deepest") = Wrapped(bk::Value::FromItem(kit), bk::kUnloadListDepth);
  vars.Variable("deeper") = Wrapped(bk::Value::FromItem(kit), bk::kUnloadListDepth + 1);
  vars.NameItems(engine.Registry());
  EXPECT_EQ(vars.Variable("direct").type, bk::ValueType::String);
  EXPECT_EQ(vars.Variable("direct").text, "Kit");
  EXPECT_EQ(vars.Variable("gone").type, bk::ValueType::String);
  EXPECT_EQ(vars.Variable("gone").text, "");
  EXPECT_EQ(Unwrapped(vars.Variable("deepest"), bk::kUnloadListDepth).text, "Kit");
  EXPECT_EQ(Unwrapped(vars.Variable("deeper"), bk::kUnloadListDepth + 1).type, bk::ValueType::Item);
}

TEST(RandomSourceTest, DrawsCoverBothEndsWhicheverWayTheyAreGiven) {
  bk::RandomSource random;
  random.Seed(7);
  std::set<int32_t> seen;
  for (int i = 0; i < 400; ++i) {
    const int32_t v = random.Between(5, -2);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 5);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_EQ(random.Between(3, 3), 3);
  EXPECT_EQ(random.Range(9, 4), 9u);
  const uint32_t top = 0xFFFFFFFF;
  EXPECT_GE(random.Range(top - 1, top), top - 1);

  bk::RandomSource again;
  again.Seed(7);
  random.Seed(7);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(again.Between(0, 1000), random.Between(0, 1000));
}

TEST(PlayEndsTest, QueuedAndDeferredEndsRunOnceForgottenAndDeadOnesNever) {
  bk::Engine engine({});
  std::vector<bk::Item*> items;
  for (const char* name : {"a", "b", "c", "d"}) {
    bk::Item* item = engine.Registry().Register(
        bk::CreateItem(engine, nullptr, bk::Rect{}, varrok::kItemHotspot));
    item->name = name;
    item->playing = true;
    items.push_back(item);
  }
  // An ended pass moves its item by the relocation step.
  for (bk::Item* item : items)
    item->relocStep = {1, 0};
  auto ended = [&] {
    std::string names;
    for (bk::Item* item : items) {
      if (item->rect.left != 0) names += item->name;
    }
    return names;
  };
  bk::PlayEnds ends;
  ends.QueueFinish(*items[0]);
  ends.QueueFinish(*items[1]);
  ends.Defer(*items[2]);
  ends.Defer(*items[3]);
  ends.Forget(*items[1]);
  items[3]->dead = true;
  ends.RunQueued();
  EXPECT_EQ(ended(), "a");
  EXPECT_FALSE(items[0]->playing);
  ends.RunDeferred();
  EXPECT_EQ(ended(), "ac");
  // Both lists are empty now, and a dead item is never queued.
  ends.RunQueued();
  ends.RunDeferred();
  EXPECT_EQ(items[0]->rect.left, 1);
  ends.QueueFinish(*items[3]);
  ends.RunQueued();
  EXPECT_EQ(ended(), "ac");
}

TEST(HostChannelTest, ServicesWhenGivenTheirNoneValueWhenNot) {
  std::vector<std::string> lines;
  bk::BookHost full;
  full.log = [&](const std::string& text) { lines.push_back(text); };
  full.resolveScriptFile = [](const std::string& name) { return "/data/" + name; };
  const struct {
    const char* name;
    bk::BookHost host;
    const char* resolved;
    size_t lines;
  } cases[] = {{"with services", full, "/data/SAVE.BKX", 1}, {"without", {}, "SAVE.BKX", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    bk::HostChannel channel(c.host);
    EXPECT_EQ(channel.ResolveScriptFile("SAVE.BKX"), c.resolved);
    channel.Log("a line");
    EXPECT_EQ(lines.size(), c.lines);
    // Notifications wait in the order queued and are handed over once.
    channel.QueueNotify({bk::notify::kBookmark, {0, 3, 4, 1}, ""});
    channel.QueueNotify({bk::notify::kText, {}, "hello"});
    const std::vector<bk::NotifyEvent> taken = channel.TakeNotifications();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].kind, bk::notify::kBookmark);
    EXPECT_EQ(taken[0].values[1], 3);
    EXPECT_EQ(taken[1].text, "hello");
    EXPECT_TRUE(channel.TakeNotifications().empty());
  }
}

TEST(PageSetTest, RetiredPagesWaitForDeleteRetiredAndDeleteAllEndsTheCurrentOne) {
  book_test::PageBuilder builder;
  builder.Item(1, "first", {0, 0, 1, 1});
  builder.Item(2, "second", {0, 0, 1, 1});
  varrok::Archive* archive = builder.Build();
  bk::Engine engine({});
  bk::PageSet& pages = engine.Pages();
  ASSERT_TRUE(pages.LoadCurrent(archive, builder.PageId()));
  ASSERT_NE(pages.Current(), nullptr);
  const std::vector<bk::Item*> current = pages.Current()->items;
  ASSERT_EQ(current.size(), 2u);

  auto retired = std::make_unique<bk::Page>(engine, nullptr, 7, nullptr);
  bk::Item* orphan = engine.Registry().Register(
      bk::CreateItem(engine, retired.get(), bk::Rect{}, varrok::kItemGroup));
  pages.RetirePage(std::move(retired));
  pages.RetirePage(nullptr);
  EXPECT_FALSE(orphan->dead);
  pages.DeleteRetired();
  EXPECT_TRUE(orphan->dead);
  EXPECT_EQ(orphan->page, nullptr);
  for (const bk::Item* item : current)
    EXPECT_FALSE(item->dead) << item->name;

  pages.DeleteAll();
  EXPECT_EQ(pages.Current(), nullptr);
  for (const bk::Item* item : current) {
    EXPECT_TRUE(item->dead) << item->name;
    EXPECT_EQ(item->page, nullptr);
  }
}

TEST(PageSetTest, APageWithoutItemListStaysCurrentEmpty) {
  book_test::PageBuilder builder;
  builder.WithoutItemList();
  varrok::Archive* archive = builder.Build();
  std::vector<std::string> lines;
  bk::BookHost host;
  host.log = [&](const std::string& text) { lines.push_back(text); };
  bk::Engine engine(host);
  EXPECT_FALSE(engine.Pages().LoadCurrent(archive, builder.PageId()));
  ASSERT_NE(engine.Pages().Current(), nullptr);
  EXPECT_TRUE(engine.Pages().Current()->items.empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no BITL 100"), std::string::npos);
}

}  // namespace

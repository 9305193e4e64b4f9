/*
 * Exercises page loading and per-tick engine behaviour through the book_test helpers. PageBuilder
 * assembles item records, properties and script code into an archive, and Book loads it into an
 * engine with a recording host. Advance then runs ticks of the given milliseconds. Scripts report
 * back through globals, mostly "trace", which Trace entries append "name," to. The tests then
 * inspect the registry, layers, view, schedule, flags and host records. They cover record
 * decoding, the order of load-time events and phases, view moves, timers and messages, deferred
 * freeing of destroyed items, lookups, unloading, notifications and the draw pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "book/draw_context.h"
#include "book/kinds/anim_item.h"
#include "book/kinds/group_item.h"
#include "book/kinds/movie_item.h"
#include "book/kinds/palette_item.h"
#include "book/kinds/picture_item.h"
#include "book/kinds/proxy_item.h"
#include "book/kinds/sound_item.h"
#include "book/kinds/vector_motion_item.h"
#include "book/page.h"
#include "book/script_dispatch.h"
#include "book_test_support.h"
#include "formats/palette.h"
#include "formats/write/resource_writers.h"

namespace {

using book_test::Book;
using book_test::EntryProperty;
using book_test::Int16Property;
using book_test::Int32Property;
using book_test::OnEvent;
using book_test::PageBuilder;
using book_test::RunsCode;
using book_test::TextProperty;
using book_test::Trace;

// Joins item names with commas and no trailing separator, e.g. "first,second,third".
std::string Names(const std::vector<bk::Item*>& items) {
  std::string out;
  for (const bk::Item* item : items)
    out += (out.empty() ? "" : ",") + item->name;
  return out;
}

TEST(PageLoadTest, ThirdRecordIsDrawnOnTop) {
  PageBuilder page;
  page.Item(1, "first", {0, 0, 10, 10});
  page.Item(2, "second", {0, 0, 10, 10});
  page.Item(3, "third", {0, 0, 10, 10});
  Book book(page);
  EXPECT_EQ(Names(book.engine.Registry().Items()), "first,second,third");
  // Layers list front to back, so the last record is frontmost and wins the hit test at (5, 5).
  EXPECT_EQ(Names(book.engine.Layers().Snapshot()), "third,second,first");
  EXPECT_EQ(book.engine.Pointer().FindItemAt({5, 5})->name, "third");
  // Handles are handed out from 1 in record order.
  uint64_t handle = 1;
  for (const bk::Item* item : book.engine.Registry().Items()) {
    EXPECT_EQ(item->handle, handle++);
    EXPECT_TRUE(item->loaded) << item->name;
    EXPECT_TRUE(item->IsEnabled()) << item->name;
  }
  ASSERT_NE(book.engine.Pages().Current(), nullptr);
  EXPECT_EQ(Names(book.engine.Pages().Current()->items), "first,second,third");
}

TEST(PageLoadTest, MissingItemListIsLoggedAndThePageStaysEmpty) {
  PageBuilder page;
  page.WithoutItemList();
  page.Code("x = 1");
  book_test::Host host;
  bk::Engine engine(host.Callbacks());
  varrok::Archive* archive = page.Build();
  ASSERT_NE(archive, nullptr);
  // Without the item list the load returns false and logs it. The page is still made current and
  // its code is kept.
  EXPECT_FALSE(engine.LoadPage(archive, 100, 0, 0, 0));
  EXPECT_EQ(host.log, std::vector<std::string>{"page " + archive->Path() + ": no BITL 100"});
  EXPECT_TRUE(engine.Registry().Items().empty());
  ASSERT_NE(engine.Pages().Current(), nullptr);
  EXPECT_FALSE(engine.Script().PageCode()->code.empty());
}

TEST(PageLoadTest, ThePagePaletteIsLoaded) {
  PageBuilder page;
  varrok::Palette palette;
  // Palette colour 5 occupies bytes 15 to 17 of the rgb table, and the engine's Colors() is read
  // back at the same offsets.
  palette.rgb[5 * 3] = 10;
  palette.rgb[5 * 3 + 1] = 20;
  palette.rgb[5 * 3 + 2] = 30;
  page.Resource(varrok::kTagPalette, 100, *varrok::EncodePalette(palette));
  page.Item(1, "a", {0, 0, 1, 1});
  Book book(page);
  EXPECT_EQ(book.engine.Palette().Colors()[15], 10);
  EXPECT_EQ(book.engine.Palette().Colors()[16], 20);
  EXPECT_EQ(book.engine.Palette().Colors()[17], 30);
}

TEST(PageLoadTest, EveryTypeCodeGivesItsKindOrAPlainItemCarryingIt) {
  struct Case {
    uint16_t type;
    const std::type_info& kind;
  };
  // Codes 3, 68 and 0xFFFF have no kind of their own. They come back as plain bk::Item with type
  // still holding the code.
  const Case cases[] = {{2, typeid(bk::PictureItem)}, {3, typeid(bk::Item)},
                        {64, typeid(bk::AnimItem)},   {65, typeid(bk::SoundItem)},
                        {66, typeid(bk::GroupItem)},  {67, typeid(bk::MovieItem)},
                        {68, typeid(bk::Item)},       {69, typeid(bk::PaletteItem)},
                        {70, typeid(bk::ProxyItem)},  {4000, typeid(bk::VectorMotionItem)},
                        {0xFFFF, typeid(bk::Item)}};
  PageBuilder page;
  // Item ids count from 1 in case order, so Items()[i] matches cases[i].
  uint16_t id = 1;
  for (const Case& c : cases) {
    // Proxies activate only when asked: this page has no outline to find them in.
    page.Item(id++, "t" + std::to_string(c.type), {0, 0, 1, 1}, c.type).properties = {
        Int16Property(110, bk::kPhaseExplicit)};
  }
  Book book(page);
  ASSERT_EQ(book.engine.Registry().Items().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const bk::Item* item = book.engine.Registry().Items()[i];
    EXPECT_EQ(item->type, cases[i].type);
    EXPECT_EQ(typeid(*item), cases[i].kind) << item->name;
  }
}

TEST(PageLoadTest, RecordCutShortStillGivesAnItemWhenTenBytesRemain) {
  varrok::ItemRecord whole;
  whole.rect = {0, 0, 5, 5};
  whole.type = 3;
  whole.itemId = 1;
  whole.name = "whole";
  const std::vector<uint8_t> records = *varrok::EncodeItemList(std::vector{whole});
  // Rectangle (1, 2, 3, 4), type 68, resource 5: no item id, no name.
  const std::vector<uint8_t> cut = {0, 1, 0, 2, 0, 3, 0, 4, 0, 68, 0, 5};
  struct Case {
    size_t tail;
    size_t items;
  };
  // tail is how many of the 12 cut bytes follow the whole record. 12 gives the second item with
  // resource 5, and 10 (rectangle and type) still gives it with resource 0. 9 and 0 give no second
  // item.
  for (Case c : {Case{12, 2}, Case{10, 2}, Case{9, 1}, Case{0, 1}}) {
    PageBuilder page;
    page.WithoutItemList();
    std::vector<uint8_t> bytes = records;
    bytes.insert(bytes.end(), cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(c.tail));
    page.Resource(varrok::kTagItemList, 100, bytes);
    Book book(page);
    ASSERT_EQ(book.engine.Registry().Items().size(), c.items) << c.tail;
    if (c.items == 2) {
      const bk::Item* item = book.engine.Registry().Items()[1];
      EXPECT_EQ(item->type, 68);
      // The third 16-bit field of the rectangle lands in right.
      EXPECT_EQ(item->rect.right, 3);
      EXPECT_EQ(item->resourceId, c.tail == 12 ? 5 : 0);
      EXPECT_EQ(item->name, "");
    }
  }
}

// Expected order: the text property's script, both 404 properties in listed order, then media
// loaded, activated and page loaded.
TEST(PageLoadTest, ScriptTextThenLoadScriptsThenMediaThenPhase) {
  PageBuilder page;
  varrok::ItemRecord& item = page.Item(1, "a", {0, 0, 1, 1});
  item.properties = {
      TextProperty(112, "trace &= \"text,\""),
      Int32Property(404, static_cast<int32_t>(Trace(page, "load1"))),
      Int32Property(404, static_cast<int32_t>(Trace(page, "load2"))),
      EntryProperty(RunsCode(bk::event::kMediaLoaded, Trace(page, "media"))),
      EntryProperty(RunsCode(bk::event::kActivated, Trace(page, "activated"))),
      EntryProperty(RunsCode(bk::event::kPageLoaded, Trace(page, "loaded"))),
  };
  Book book(page);
  EXPECT_EQ(book.Global("trace"), "text,load1,load2,media,activated,loaded,");
}

// An item that records its own phase events as <prefix><event>.
void TracePhases(PageBuilder& page, varrok::ItemRecord& item, const std::string& prefix) {
  // Each listed event appends prefix plus event number, e.g. "e27," for event 27 with prefix "e".
  for (uint16_t e : {27, 255, 0, 1, 6, 26}) {
    item.properties.push_back(EntryProperty(RunsCode(e, Trace(page, prefix + std::to_string(e)))));
  }
}

// On load the early item gets 26 and 27, but the late one (property 110 set to 1) gets only 27.
// The first tick runs 255 and 0. With hold set, the next tick runs 1 and loads the late item,
// which gets its 26 before 1. Nothing more runs while hold stays set. After release, 6 runs and
// the step reaches 4.
TEST(PhaseTest, PhasesRunOverTheFirstTicksAndPhaseTwoWaitsForTheIntro) {
  PageBuilder page;
  varrok::ItemRecord& early = page.Item(1, "early", {0, 0, 1, 1});
  TracePhases(page, early, "e");
  // The intro ends when phase 1 is entered.
  early.properties.push_back(EntryProperty(book_test::Notification(1, 5, 1)));
  varrok::ItemRecord& late = page.Item(2, "late", {0, 0, 1, 1});
  late.properties.push_back(Int16Property(110, 1));
  TracePhases(page, late, "l");
  Book book(page);
  EXPECT_EQ(book.Global("trace"), "e26,e27,l27,");
  EXPECT_FALSE(book.Named("late").loaded);

  // Trace is cleared before each tick so every check sees that tick's events alone.
  book.engine.Variables().Variable("trace") = bk::Value::FromText("");
  book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "e255,l255,e0,l0,");
  EXPECT_FALSE(book.Named("late").loaded);
  EXPECT_EQ(book.engine.PhaseStep(), 2);

  book.engine.Variables().Variable("trace") = bk::Value::FromText("");
  book.engine.Flags().SetHold(true);
  book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "e1,l26,l1,");
  EXPECT_TRUE(book.Named("late").loaded);
  EXPECT_TRUE(book.engine.IntroDone());

  book.engine.Variables().Variable("trace") = bk::Value::FromText("");
  book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "");
  book.engine.Flags().SetHold(false);
  book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "e6,l6,");
  EXPECT_EQ(book.engine.PhaseStep(), 4);
  // The notification tied to phase 1 never reaches the host.
  EXPECT_TRUE(book.host.notifications.empty());
}

TEST(PhaseTest, SettleRunsToPhaseOneAndHandsOverTheNotifications) {
  PageBuilder page;
  varrok::ItemRecord& item = page.Item(1, "a", {0, 0, 1, 1});
  item.properties = {EntryProperty(book_test::Notification(1, 2)),
                     EntryProperty(book_test::Notification(1, 5, 1))};
  Book book(page);
  // Settle reaches step 3 and ends the intro. Of the two notifications, exactly one, of kind 1,
  // reaches the host.
  book.engine.Settle();
  EXPECT_EQ(book.engine.PhaseStep(), 3);
  ASSERT_EQ(book.host.notifications.size(), 1u);
  EXPECT_EQ(book.host.notifications[0].kind, 1);
  EXPECT_TRUE(book.engine.IntroDone());
}

// The load script asks for a view of (100, 0), but nothing moves before the first tick. The phase
// 0 handler there still reads x 0. Afterwards the view is at 100 and the fixed item has moved by
// the same 100, from 10 to 110.
TEST(ViewTest, ViewSetBeforeTheFirstTickWaitsForPhaseZero) {
  PageBuilder page;
  varrok::ItemRecord& fixed = page.Item(1, "fixed", {10, 0, 20, 10});
  fixed.properties = {
      Int32Property(404, static_cast<int32_t>(page.Code("#i29(-1); #g35(makept(100, 0))"))),
      EntryProperty(RunsCode(0, page.Code("atphase0 = xpos(#g37())")))};
  Book book(page);
  EXPECT_EQ(book.engine.ViewAndWorld().View().x, 0);
  EXPECT_EQ(book.Named("fixed").rect.left, 10);
  book.Advance(17);
  EXPECT_EQ(book.Global("atphase0"), "0");
  EXPECT_EQ(book.engine.ViewAndWorld().View().x, 100);
  EXPECT_EQ(book.Named("fixed").rect.left, 110);
}

// The later request for (0, 0) replaces the pending (100, 5), so the view stays at the origin.
TEST(ViewTest, ViewSetToZeroBeforeTheFirstTickCancelsThePendingOne) {
  PageBuilder page;
  page.Item(1, "a", {0, 0, 1, 1}).properties = {Int32Property(
      404, static_cast<int32_t>(page.Code("#g35(makept(100, 5)); #g35(makept(0, 0))")))};
  Book book(page);
  book.Advance(17);
  EXPECT_EQ(book.engine.ViewAndWorld().View().x, 0);
  EXPECT_EQ(book.engine.ViewAndWorld().View().y, 0);
}

TEST(ViewTest, WrappedViewMovesViewFixedItemsTheShortWay) {
  PageBuilder page;
  page.Item(1, "near", {10, 0, 20, 10});
  page.Item(2, "far", {1210, 0, 1220, 10});
  Book book(page);
  book.Advance(17);
  // World 1280 wide with wrapping on.
  book.engine.ViewAndWorld().SetWorld({0, 0, 1280, 480}, true);
  book.engine.SetView({1200, 0});
  book.Named("near").anchor = bk::kAnchorView;
  book.Named("far").anchor = bk::kAnchorView;
  // From 1200 to 40 the short way is +120 across the wrap (1200 + 120 = 1320, i.e. 40), not -1160.
  book.engine.SetView({40, 0});
  EXPECT_EQ(book.engine.ViewAndWorld().View().x, 40);
  EXPECT_EQ(book.Named("near").rect.left, 130);  // +120, not -1160
  // Carried the long way round it would leave the world; it stays at the same screen place.
  EXPECT_EQ(book.Named("far").rect.left, 50);
  book.engine.SetView({-1240, 0});  // the same place: canonical 40
  EXPECT_EQ(book.engine.ViewAndWorld().View().x, 40);
  // No move, since the canonical view is unchanged.
  EXPECT_EQ(book.Named("near").rect.left, 130);
}

// Timers with count 0, 3 and 65534 fire once, three times, and on each of the ten 100 ms ticks.
// Unload then empties the schedule.
TEST(TimerTest, CountsZeroThreeAndForever) {
  PageBuilder page;
  varrok::ItemRecord& clock = page.Item(1, "clock", {0, 0, 1, 1});
  clock.properties = {
      Int32Property(
          404, static_cast<int32_t>(page.Code("#g67(self, 40, 0, makept(100, 100), 0, 0);"
                                              "#g67(self, 41, 3, makept(100, 100), 0, 0);"
                                              "#g67(self, 42, 65534, makept(100, 100), 0, 0)"))),
      EntryProperty(RunsCode(40, page.Code("n40 += 1"))),
      EntryProperty(RunsCode(41, page.Code("n41 += 1"))),
      EntryProperty(RunsCode(42, page.Code("n42 += 1"))),
  };
  Book book(page);
  for (int i = 0; i < 10; ++i)
    book.Advance(100);
  EXPECT_EQ(book.Global("n40"), "1");
  EXPECT_EQ(book.Global("n41"), "3");
  EXPECT_EQ(book.Global("n42"), "10");
  book.engine.Unload();
  EXPECT_TRUE(book.engine.Schedule().Timers().empty());
}

TEST(TimerTest, MinimumAboveMaximumAlwaysWaitsTheMinimum) {
  PageBuilder page;
  varrok::ItemRecord& item = page.Item(1, "a", {0, 0, 1, 1});
  item.properties = {
      Int32Property(404,
                    static_cast<int32_t>(page.Code("#g67(self, 44, 0, makept(500, 200), 0, 0)"))),
      EntryProperty(RunsCode(43, page.Code("n43 += 1"))),
      EntryProperty(RunsCode(44, page.Code("n44 += 1"))),
  };
  Book book(page);
  // Added directly on event 43 with the minimum 500 above the maximum 200. It fires exactly at
  // each 500 ms mark and never earlier.
  bk::TimerRecord timer;
  timer.handle = book.Named("a").handle;
  timer.event = 43;
  timer.count = bk::kTimerForever;
  timer.delayMin = 500;
  timer.delayMax = 200;
  book.engine.Schedule().AddTimer(timer);
  for (int round = 0; round < 3; ++round) {
    book.Advance(499);
    EXPECT_EQ(book.Global("n43"), round == 0 ? "" : std::to_string(round));
    book.Advance(1);
    EXPECT_EQ(book.Global("n43"), std::to_string(round + 1));
  }
  // The script timer with the same 500/200 pair and count 0 fires once over the 1500 ms.
  EXPECT_EQ(book.Global("n44"), "1");
}

TEST(TimerTest, MessageTimerWaitsForItsMessage) {
  PageBuilder page;
  // Both timers use the message form with makept(sender, code). 45 waits for code 5 from sender 9,
  // and 46 for code 6 from any sender.
  page.Item(1, "a", {0, 0, 1, 1}).properties = {
      Int32Property(
          404, static_cast<int32_t>(page.Code("#g67(self, 45, 0, makept(0, 0), 4, makept(9, 5));"
                                              "#g67(self, 46, 0, makept(0, 0), 4, makept(0, 6))"))),
      EntryProperty(RunsCode(45, page.Code("n45 += 1"))),
      EntryProperty(RunsCode(46, page.Code("n46 += 1"))),
  };
  Book book(page);
  book.Advance(17);
  // BroadcastMessage takes the code, then the sender.
  book.engine.BroadcastMessage(5, 8);  // wrong sender
  book.Advance(17);
  EXPECT_EQ(book.Global("n45"), "");
  book.engine.BroadcastMessage(5, 9);
  book.engine.BroadcastMessage(6, 77);  // sender 0 takes any
  book.Advance(17);
  book.Advance(17);
  // Matched timers have fired within the two ticks after their message.
  EXPECT_EQ(book.Global("n45"), "1");
  EXPECT_EQ(book.Global("n46"), "1");
}

TEST(DelayedMessageTest, PostedMessageArrivesAtTheNextTickFromTheItemItself) {
  PageBuilder page;
  // The entry accepts only code 12 from kSenderOwner. The load script posts code 12 to the item
  // itself.
  bk::ScriptEntry got = RunsCode(bk::event::kMessage, Trace(page, "got"));
  got.messageSender = bk::kSenderOwner;
  got.messageCode = 12;
  page.Item(1, "a", {0, 0, 1, 1}).properties = {
      Int32Property(404, static_cast<int32_t>(page.Code("#g61(self, 12)"))), EntryProperty(got)};
  Book book(page);
  // A message posted during load is not delivered until the first tick.
  EXPECT_EQ(book.Global("trace"), "");
  book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "got,");
}

// After one tick only kGraveyardKeep of the 100 destroyed items stay allocated, the newest ones.
// With 32 kept, those are indices 68 to 99 (100 - 32 = 68).
TEST(GraveyardTest, HundredItemsDestroyedInOneTickLeaveThirtyTwoAllocated) {
  PageBuilder page;
  for (uint16_t i = 0; i < 100; ++i)
    page.Item(i + 1, "i" + std::to_string(i), {0, 0, 1, 1});
  Book book(page);
  std::vector<bk::Item*> items = book.engine.Registry().Items();
  for (bk::Item* item : items)
    item->Destroy();
  // Destroy removes the name from lookup at once, before the tick frees anything.
  EXPECT_EQ(book.engine.Registry().FindItemByName("i5"), nullptr);
  book.Advance(17);
  EXPECT_EQ(book.engine.Registry().GraveyardSize(), bk::kGraveyardKeep);
  EXPECT_TRUE(book.engine.Registry().Items().empty());
  EXPECT_TRUE(book.engine.Layers().Snapshot().empty());
  EXPECT_TRUE(book.engine.Pages().Current()->items.empty());
  // The newest stay readable (the sanitizer build catches a read of a freed one).
  for (size_t i = 68; i < 100; ++i) {
    EXPECT_EQ(items[i]->name, "i" + std::to_string(i));
    EXPECT_TRUE(items[i]->dead);
  }
}

// The event 2 script destroys its own item yet runs to its end, reading id 7 and a loaded flag of
// 1. A second dispatch to the dead item runs nothing, so after stays 0.
TEST(GraveyardTest, AnItemDestroyedByItsOwnScriptFinishesIt) {
  PageBuilder page;
  page.Item(7, "doomed", {0, 0, 1, 1}).properties = {
      EntryProperty(RunsCode(2, page.Code("#i2(); after = #g70(); loadedafter = #i21()")))};
  Book book(page);
  bk::Item& doomed = book.Named("doomed");
  bk::Dispatch(&doomed, 2, 0, 0);
  EXPECT_EQ(book.Global("after"), "7");
  EXPECT_EQ(book.Global("loadedafter"), "1");
  EXPECT_TRUE(doomed.dead);
  book.engine.Variables().Variable("after") = bk::Value::FromInt(0);
  bk::Dispatch(&doomed, 2, 0, 0);
  EXPECT_EQ(book.Global("after"), "0");
}

// Both records share id 5 and differ only in case. Every lookup path returns the later one.
TEST(LookupTest, NamesIgnoreCaseAndTheLastRegisteredWins) {
  PageBuilder page;
  page.Item(5, "Door", {0, 0, 1, 1});
  page.Item(5, "DOOR", {0, 0, 1, 1});
  Book book(page);
  bk::Item* second = book.engine.Registry().Items()[1];
  EXPECT_EQ(book.engine.Registry().FindItemByName("door"), second);
  EXPECT_EQ(book.engine.Registry().FindItemById(5), second);
  EXPECT_EQ(book.engine.Registry().ItemFromValue(bk::Value::FromText("dOOr")), second);
  EXPECT_EQ(book.engine.Registry().ItemFromValue(bk::Value::FromInt(5)), second);
  EXPECT_EQ(book.engine.Registry().ItemFromValue(bk::Value::FromItem(second->handle)), second);
  // Empty text and a non-integer number match nothing, although the integer 5 matches by id.
  EXPECT_EQ(book.engine.Registry().ItemFromValue(bk::Value::FromText("")), nullptr);
  EXPECT_EQ(book.engine.Registry().ItemFromValue(bk::Value::FromNumber(5)), nullptr);
  // Destroying the later one exposes the earlier one again, while its own handle no longer
  // resolves.
  second->Destroy();
  EXPECT_EQ(book.engine.Registry().FindItemByName("door"), book.engine.Registry().Items()[0]);
  EXPECT_EQ(book.engine.Registry().FindItemById(5), book.engine.Registry().Items()[0]);
  EXPECT_EQ(book.engine.Registry().FindItemByHandle(second->handle), nullptr);
}

// On Unload the item hears the page-left message. Globals holding items, at any list depth, become
// the item's name text, and the registry and current page are cleared.
TEST(UnloadTest, ItemReferencesInGlobalsBecomeNamesAndItemsHearThePageLeft) {
  PageBuilder page;
  bk::ScriptEntry left = RunsCode(bk::event::kMessage, Trace(page, "left"));
  left.messageSender = bk::kSenderOwner;
  left.messageCode = bk::kMessagePageLeft;
  page.Item(1, "Door", {0, 0, 1, 1}).properties = {
      Int32Property(404,
                    static_cast<int32_t>(page.Code("keep = self; nest = [1, [self, [self]]]"))),
      EntryProperty(left)};
  Book book(page);
  EXPECT_EQ(book.engine.Variables().Variable("keep").type, bk::ValueType::Item);
  book.engine.Unload();
  EXPECT_EQ(book.Global("trace"), "left,");
  const bk::Value& keep = book.engine.Variables().Variable("keep");
  EXPECT_EQ(keep.type, bk::ValueType::String);
  EXPECT_EQ(keep.text, "Door");
  const bk::Value& inner = book.engine.Variables().Variable("nest").list->elements[1];
  EXPECT_EQ(inner.list->elements[0].text, "Door");
  EXPECT_EQ(inner.list->elements[1].list->elements[0].text, "Door");
  EXPECT_TRUE(book.engine.Registry().Items().empty());
  EXPECT_EQ(book.engine.Pages().Current(), nullptr);
}

// Only one notification, of kind 1, reaches the host. The other calls show up as the intro being
// done and input turned off with the item's name as input text. After event 5, input is back on
// with empty text.
TEST(NotificationTest, IntroAndInputNotificationsStayInsideTheEngine) {
  PageBuilder page;
  page.Item(1, "clicker", {0, 0, 1, 1}).properties = {
      EntryProperty(RunsCode(2, page.Code("#n2(); #n5(); #n7(0)"))),
      EntryProperty(RunsCode(5, page.Code("#n7()")))};
  Book book(page);
  bk::Item& clicker = book.Named("clicker");
  bk::Dispatch(&clicker, 2, 0, 0);
  book.Advance(17);
  ASSERT_EQ(book.host.notifications.size(), 1u);
  EXPECT_EQ(book.host.notifications[0].kind, 1);
  EXPECT_TRUE(book.engine.IntroDone());
  EXPECT_FALSE(book.engine.Flags().InputEnabled());
  EXPECT_EQ(book.engine.Flags().InputText(), "clicker");
  bk::Dispatch(&clicker, 5, 0, 0);
  book.Advance(17);
  EXPECT_TRUE(book.engine.Flags().InputEnabled());
  EXPECT_EQ(book.engine.Flags().InputText(), "");
  EXPECT_EQ(book.host.notifications.size(), 1u);
}

// An item that records the context it is drawn with.
class DrawRecorder : public bk::Item {
 public:
  // Passes nullptr and the given type code to the base. The caller sets name and the flags.
  DrawRecorder(bk::Engine& owner, bk::Rect r, uint16_t code, std::vector<std::string>& log)
      : bk::Item(owner, nullptr, r, code), log_(log) {}
  void Draw(bk::DrawContext& c) override {
    log_.push_back(name + " origin " + std::to_string(c.originX) + " clip " +
                   std::to_string(c.clipLeft) + "+" + std::to_string(c.clipWidth));
    c.originX = 9999;  // the pass must restore it
  }
  // Stands in for a picture when given the picture's type code (the backgrounds are pictures as
  // wide as the screen).
  bool DrawsOutsideView() const override {
    // The 640-wide backdrop below qualifies and keeps the full 0+800 clip. The 100-wide picture
    // does not.
    return type == varrok::kItemPicture && Width() >= bk::kScreenWidth;
  }

 private:
  // Refers to the test's vector, which must outlive the recorder.
  std::vector<std::string>& log_;
};

TEST(DrawPassTest, OriginClipShiftViewFixedAndDraggedItems) {
  PageBuilder page;
  Book book(page);
  book.Advance(17);
  std::vector<std::string> drawn;
  // Registers a recorder directly and brings it to the front, so back-to-front order is the order
  // of the add calls.
  auto add = [&](std::string name, bk::Rect r, uint16_t type) -> bk::Item& {
    auto item = std::make_unique<DrawRecorder>(book.engine, r, type, drawn);
    item->name = std::move(name);
    item->loaded = true;
    bk::Item* registered = book.engine.Registry().Register(std::move(item));
    book.engine.Layers().BringToFront(*registered, 0);
    return *registered;
  };
  add("backdrop", {0, 0, 640, 480}, 2);
  add("narrowpicture", {0, 0, 100, 100}, 2);
  add("hotspot", {0, 0, 10, 10}, 3);
  bk::Item& fixed = add("fixed", {0, 0, 10, 10}, 3);
  fixed.anchor = bk::kAnchorView;
  bk::Item& follower = add("follower", {0, 0, 10, 10}, 3);
  // Anchored to fixed's handle, so it counts as view-fixed through the chain.
  follower.anchor = fixed.handle;
  // Unloaded, hidden and unshown items are all skipped by the pass.
  add("unloaded", {0, 0, 10, 10}, 3).loaded = false;
  add("hidden", {0, 0, 10, 10}, 3).visible = false;
  add("unshown", {0, 0, 10, 10}, 3).shown = false;
  bk::Item& dragged = add("dragged", {0, 0, 10, 10}, 3);
  book.engine.Pointer().StartDrag(dragged, {5, 5});

  book.engine.SetView({100, 0});
  // The shift -3 turns the context origin 50 into 47 for ordinary items.
  book.engine.ViewAndWorld().SetDrawShift(-3);
  std::vector<uint8_t> pixels(800 * 480);
  // The context starts with originX 50 and clipWidth 800, which the pass must leave as it found
  // them.
  bk::DrawContext context{pixels.data(), 800, 480, 800, 50, 0, 0, 0, 800, 480};
  book.engine.DrawPass(context);
  // Back to front; only full-width pictures keep the whole clip; items fixed to the view (by
  // their anchor chain, or being dragged) ignore the draw shift.
  EXPECT_EQ(drawn, (std::vector<std::string>{
                       "backdrop origin 47 clip 0+800", "narrowpicture origin 47 clip 50+640",
                       "hotspot origin 47 clip 50+640", "fixed origin 50 clip 50+640",
                       "follower origin 50 clip 50+640", "dragged origin 50 clip 50+640"}));
  // Restored even though each recorder's Draw wrote 9999.
  EXPECT_EQ(context.originX, 50);
  EXPECT_EQ(context.clipWidth, 800);

  drawn.clear();
  // With hide-dragged on, the dragged item is left out and follower is drawn last.
  book.engine.Flags().SetHideDragged(true);
  book.engine.DrawPass(context);
  EXPECT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn.back(), "follower origin 50 clip 50+640");
}

}  // namespace

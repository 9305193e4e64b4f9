/*
 * Tests how items behave once a page is loaded: play passes and loop counts, exclusive levels,
 * timing modes, hit tests in a wrapped world, move logs and anchors, comment items following their
 * tubes, record properties, and script entries that set properties at run time. Each test builds a
 * page with PageBuilder, loads it into a Book, advances the clock, mostly in 17 ms ticks, and then
 * checks item fields or the "trace" global that traced scripts append to. TracePlay makes the
 * start, end and play messages visible in that global, so their order can be checked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "book/script_dispatch.h"
#include "book_test_support.h"

namespace {

using book_test::Book;
using book_test::EntryProperty;
using book_test::Flag;
using book_test::Int16Property;
using book_test::Int32Property;
using book_test::OnEvent;
using book_test::PageBuilder;
using book_test::RunsCode;
using book_test::Timing;
using book_test::TimingProperty;
using book_test::Trace;

// Records play start and end events and the item's own start and end messages.
void TracePlay(PageBuilder& page, varrok::ItemRecord& item) {
  // The expected traces "start,msg0," show that the event 3 entry runs before the owner's
  // play-started message, and "end,msgFFFF," shows the same order at the end.
  bk::ScriptEntry started = RunsCode(bk::event::kMessage, Trace(page, "msg0"));
  started.messageSender = bk::kSenderOwner;
  started.messageCode = bk::kMessagePlayStarted;
  bk::ScriptEntry ended = RunsCode(bk::event::kMessage, Trace(page, "msgFFFF"));
  ended.messageSender = bk::kSenderOwner;
  ended.messageCode = bk::kMessagePlayEnded;
  item.properties.push_back(EntryProperty(RunsCode(3, Trace(page, "start"))));
  item.properties.push_back(EntryProperty(RunsCode(4, Trace(page, "end"))));
  item.properties.push_back(EntryProperty(started));
  item.properties.push_back(EntryProperty(ended));
}

// A loop count of 0 or 1 both give a single pass, so passes is listed separately from loops.
struct LoopCase {
  uint16_t loops;
  int passes;
};

class LoopTest : public testing::TestWithParam<LoopCase> {};

TEST_P(LoopTest, PassesAreCountedFromTheLoopCount) {
  PageBuilder page;
  varrok::ItemRecord& record = page.Item(1, "a", {0, 0, 10, 10});
  // A minimum and maximum delay of 100 fix the gap between passes, and relocX 1 moves rect.left
  // one step per finished pass, so rect.left counts the passes.
  record.properties.push_back(
      TimingProperty({.loops = GetParam().loops, .delayMin = 100, .delayMax = 100, .relocX = 1}));
  TracePlay(page, record);
  Book book(page);
  book.Advance(17);
  bk::Item& item = book.Named("a");
  ASSERT_TRUE(item.Play(false, true, 0));
  EXPECT_EQ(book.Global("trace"), "start,msg0,");
  book.Advance(17);
  if (GetParam().passes > 1) {
    // The next pass counts from the start of the play, not from the end of the last one.
    EXPECT_TRUE(item.IsPlaying());
    EXPECT_EQ(item.deadline, item.playStart + 100);
  }
  // Sixty more ticks add 1020 ms, which is more than three 100 ms passes need.
  for (int i = 0; i < 60; ++i)
    book.Advance(17);
  EXPECT_FALSE(item.IsPlaying());
  EXPECT_EQ(item.rect.left, GetParam().passes);  // one relocation step per finished pass
  // The end event and the play-ended message appear once, after the last pass, whatever the loop
  // count.
  EXPECT_EQ(book.Global("trace"), "start,msg0,end,msgFFFF,");
}

INSTANTIATE_TEST_SUITE_P(Loops, LoopTest,
                         testing::Values(LoopCase{0, 1}, LoopCase{1, 1}, LoopCase{3, 3}));

// With 0xFFFF loops and no delay, each tick finishes one pass: after 40 ticks rect.left is 40 and
// the count has dropped by 40 without ever reaching an end.
TEST(PlayTest, LoopCountFFFFKeepsPlayingAndCountsDownAsUnsigned) {
  PageBuilder page;
  page.Item(1, "a", {0, 0, 10, 10}).properties = {TimingProperty({.loops = 0xFFFF, .relocX = 1})};
  Book book(page);
  book.Advance(17);
  bk::Item& item = book.Named("a");
  item.Play(false, true, 0);
  EXPECT_EQ(static_cast<uint16_t>(item.loopsLeft), 0xFFFF);
  for (int i = 0; i < 40; ++i)
    book.Advance(17);
  EXPECT_TRUE(item.IsPlaying());
  EXPECT_EQ(item.rect.left, 40);
  EXPECT_EQ(static_cast<uint16_t>(item.loopsLeft), 0xFFFF - 40);
}

// With no timing property there is no delay, so the single pass ends at the next tick and both end
// traces follow at once.
TEST(PlayTest, PlainItemEndsItsPassAtTheNextTick) {
  PageBuilder page;
  TracePlay(page, page.Item(1, "a", {0, 0, 10, 10}));
  Book book(page);
  bk::Item& item = book.Named("a");
  EXPECT_TRUE(item.Play(false, true, 0));
  EXPECT_TRUE(item.IsPlaying());
  // Play reports success again for an item that is already playing.
  EXPECT_TRUE(item.Play(false, true, 0));  // already playing
  book.Advance(17);
  EXPECT_FALSE(item.IsPlaying());
  EXPECT_EQ(book.Global("trace"), "start,msg0,end,msgFFFF,");
}

TEST(PlayTest, DisabledItemDoesNotStartUnlessItWaitsForAnExplicitPhase) {
  PageBuilder page;
  // Key 110 sets the load phase; with phase 5 the item is not loaded after the page loads, and
  // Play refuses it.
  page.Item(1, "off", {0, 0, 10, 10}).properties = {Int16Property(110, 5)};
  Book book(page);
  bk::Item& item = book.Named("off");
  EXPECT_FALSE(item.loaded);
  EXPECT_FALSE(item.Play(false, true, 0));
  item.loadPhase = bk::kPhaseExplicit;
  EXPECT_TRUE(item.Play(false, true, 0));
}

// Level 2 takes the exclusive slot, which holds the item id (1), and raises the block count of
// other items (here peer) but not its own. Blocked items are disabled and cannot play until the
// pass ends at the next tick and the count drops back to 0.
TEST(PlayTest, ExclusiveLevelTwoBlocksTheOthersWhileItPlays) {
  PageBuilder page;
  page.Item(1, "boss", {0, 0, 10, 10}).properties = {TimingProperty({.level = 2, .priority = 3})};
  page.Item(2, "peer", {0, 0, 10, 10});
  page.Item(3, "minor", {0, 0, 10, 10}).properties = {TimingProperty({.level = 1})};
  Book book(page);
  bk::Item& boss = book.Named("boss");
  bk::Item& peer = book.Named("peer");
  boss.Play(false, true, 0);
  EXPECT_EQ(book.engine.Sounds().ExclusiveId(), 1);
  EXPECT_EQ(peer.blockCount, 1);
  EXPECT_FALSE(peer.IsEnabled());
  EXPECT_EQ(boss.blockCount, 0);
  EXPECT_FALSE(peer.Play(false, true, 0));
  book.Advance(17);
  EXPECT_EQ(book.engine.Sounds().ExclusiveId(), 0);
  EXPECT_EQ(peer.blockCount, 0);
  EXPECT_TRUE(peer.IsEnabled());
  // Level 1 takes the slot without blocking anyone.
  book.Named("minor").Play(false, true, 0);
  EXPECT_EQ(book.engine.Sounds().ExclusiveId(), 3);
  EXPECT_EQ(peer.blockCount, 0);
}

// In timing mode 4, param1 and param2 must match both message arguments: (5, 8) starts nothing,
// while (5, 9) starts the play on the next tick.
TEST(PlayTest, MessageTimingModeStartsOnItsMessage) {
  PageBuilder page;
  varrok::ItemRecord& record = page.Item(1, "a", {0, 0, 10, 10});
  record.properties = {TimingProperty({.mode = 4, .param1 = 5, .param2 = 9})};
  TracePlay(page, record);
  Book book(page);
  book.Advance(17);
  book.engine.BroadcastMessage(5, 8);
  book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "");
  book.engine.BroadcastMessage(5, 9);
  book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "start,msg0,");
}

// Mode 2 starts a new play after each end; the script on event 3 counts the starts in "plays".
TEST(PlayTest, RepeatingTimingModePlaysAgainAfterEachEnd) {
  PageBuilder page;
  varrok::ItemRecord& record = page.Item(1, "a", {0, 0, 10, 10});
  record.properties = {TimingProperty({.mode = 2, .param1 = 100, .param2 = 100})};
  record.properties.push_back(EntryProperty(RunsCode(3, page.Code("plays += 1"))));
  Book book(page);
  // Thirty ticks reach 510 ms, which leaves room for exactly four plays.
  for (int i = 0; i < 30; ++i)
    book.Advance(17);
  // Phase 1 at 34 ms schedules the first play at 134 ms; each end schedules the next 100 ms on.
  EXPECT_EQ(book.Global("plays"), "4");
}

// The item spans x 620 to 660 in a 1280-wide wrapped world. So 1900 (620 + 1280) and -640 (640 -
// 1280) hit. The right edge 660 and the bottom edge y 10 are outside. Without wrapping, 1900
// misses, and an item that is hidden or deactivated is never hit.
TEST(HitTestTest, WrappedWorldHitsOneWorldWidthAway) {
  PageBuilder page;
  page.Item(1, "a", {620, 0, 660, 10});
  Book book(page);
  bk::Item& item = book.Named("a");
  book.engine.ViewAndWorld().SetWorld({0, 0, 1280, 480}, true);
  EXPECT_TRUE(item.HitTest({1900, 5}));
  EXPECT_TRUE(item.HitTest({-640, 5}));
  EXPECT_TRUE(item.HitTest({659, 9}));
  EXPECT_FALSE(item.HitTest({660, 5}));
  EXPECT_FALSE(item.HitTest({1900, 10}));
  book.engine.ViewAndWorld().SetWorld({0, 0, 1280, 480}, false);
  EXPECT_FALSE(item.HitTest({1900, 5}));
  item.shown = false;
  EXPECT_FALSE(item.HitTest({630, 5}));
  item.shown = true;
  item.Deactivate();
  EXPECT_FALSE(item.HitTest({630, 5}));
}

// follower is anchored to leader and second to follower, so a move runs down the chain: after
// MoveBy(2, 3), second's bottom is 10 + 3 = 13.
TEST(MoveTest, MoveLogFollowersAndItsLimit) {
  PageBuilder page;
  page.Item(1, "leader", {0, 0, 10, 10});
  page.Item(2, "follower", {0, 0, 10, 10});
  page.Item(3, "second", {0, 0, 10, 10});
  Book book(page);
  bk::Item& leader = book.Named("leader");
  bk::Item& follower = book.Named("follower");
  bk::Item& second = book.Named("second");
  follower.anchor = leader.handle;
  second.anchor = follower.handle;

  const uint64_t serial = book.engine.Registry().SerialCounter();
  // A zero move adds no log entry and leaves the serial counter alone; each real move takes the
  // next serial.
  leader.MoveBy(0, 0);
  EXPECT_TRUE(leader.moveLog.empty());
  EXPECT_EQ(book.engine.Registry().SerialCounter(), serial);

  leader.MoveBy(2, 3);
  ASSERT_EQ(leader.moveLog.size(), 1u);
  EXPECT_EQ(leader.moveLog[0].serial, serial + 1);
  EXPECT_EQ(second.rect.left, 2);  // followed through the follower
  EXPECT_EQ(second.rect.bottom, 13);
  EXPECT_EQ(leader.offset.y, 3);

  // After 256 more one-pixel moves the log holds 257 moves, but it stops growing at kMoveLogLimit.
  // Both leader and follower still end at 2 + 256 = 258.
  for (int i = 1; i < 257; ++i)
    leader.MoveBy(1, 0);
  EXPECT_EQ(leader.moveLog.size(), bk::kMoveLogLimit);
  EXPECT_EQ(leader.rect.left, 258);
  EXPECT_EQ(follower.rect.left, 258);
}

// a and b anchor each other; moving a by 5 moves each of them once, so neither ends at 10.
TEST(MoveTest, AnchorCycleMovesEachItemOnce) {
  PageBuilder page;
  page.Item(1, "a", {0, 0, 10, 10});
  page.Item(2, "b", {0, 0, 10, 10});
  Book book(page);
  bk::Item& a = book.Named("a");
  bk::Item& b = book.Named("b");
  a.anchor = b.handle;
  b.anchor = a.handle;
  a.MoveBy(5, 0);
  EXPECT_EQ(a.rect.left, 5);
  EXPECT_EQ(b.rect.left, 5);
}

// Each tube moves itself by (30, 5) when activated, going from (10, 10) to (40, 15) while the Book
// is built. DoorComment, in phase 1, starts where DoorTube started and ends at the same place once
// loaded. WallComment started elsewhere and stays put, and the unprefixed Comment and Tube pair,
// although it starts at the same place, does not move either.
TEST(ActivateTest, CommentJumpsToItsTubeWhenBothStartedAtTheSamePlace) {
  PageBuilder page;
  page.Item(1, "DoorTube", {10, 10, 20, 20}).properties = {
      EntryProperty(RunsCode(bk::event::kActivated, page.Code("move(makept(30, 5))")))};
  page.Item(2, "DoorComment", {10, 10, 20, 20}).properties = {Int16Property(110, 1)};
  page.Item(3, "WallTube", {10, 10, 20, 20}).properties = {
      EntryProperty(RunsCode(bk::event::kActivated, page.Code("move(makept(30, 5))")))};
  page.Item(4, "WallComment", {0, 0, 10, 10}).properties = {Int16Property(110, 1)};
  page.Item(5, "Tube", {10, 10, 20, 20}).properties = {
      EntryProperty(RunsCode(bk::event::kActivated, page.Code("move(makept(30, 5))")))};
  page.Item(6, "Comment", {10, 10, 20, 20}).properties = {Int16Property(110, 1)};
  Book book(page);
  EXPECT_EQ(book.Named("DoorTube").rect.left, 40);
  for (int i = 0; i < 2; ++i)
    book.Advance(17);
  EXPECT_TRUE(book.Named("DoorComment").loaded);
  EXPECT_EQ(book.Named("DoorComment").rect.left, 40);
  EXPECT_EQ(book.Named("DoorComment").rect.top, 15);
  EXPECT_EQ(book.Named("WallComment").rect.left, 0);
  EXPECT_EQ(book.Named("Comment").rect.left, 10);
}

// properties are appended after the load-phase property; holds checks the loaded item's fields.
struct PropertyCase {
  const char* name;
  std::vector<varrok::ItemProperty> properties;
  std::function<bool(const bk::Item&)> holds;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const PropertyCase& c, std::ostream* os) {
  *os << c.name;
}

class PropertyTest : public testing::TestWithParam<PropertyCase> {};

TEST_P(PropertyTest, RecordPropertiesSetTheFields) {
  PageBuilder page;
  // Waiting for an explicit phase, the item keeps what its record gave it.
  varrok::ItemRecord& record = page.Item(1, "a", {0, 0, 10, 10});
  // The load phase comes first, so any later properties in a case, including a short 110, are
  // applied after it.
  record.properties = {Int16Property(110, 0x7FFF)};
  for (const varrok::ItemProperty& p : GetParam().properties)
    record.properties.push_back(p);
  Book book(page);
  EXPECT_TRUE(GetParam().holds(book.Named("a")));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PropertyTest,
    testing::Values(
        PropertyCase{"Defaults",
                     {},
                     [](const bk::Item& i) {
                       // With no other properties, a fresh item is neither loaded nor enabled, but
                       // it is active, visible, shown and hit by pixel, and its hover is opaque.
                       return !i.loaded && !i.enabled && i.active && i.visible && i.shown &&
                              i.pixelHit && i.hoverOpaque && !i.soundOverrides;
                     }},
        PropertyCase{"EnableThenDisable",
                     {Flag(116), Flag(115)},
                     [](const bk::Item& i) { return !i.enabled; }},
        PropertyCase{"Enable", {Flag(116)}, [](const bk::Item& i) { return i.enabled; }},
        PropertyCase{"Hide", {Flag(117)}, [](const bk::Item& i) { return !i.visible; }},
        PropertyCase{"Deactivate", {Flag(119)}, [](const bk::Item& i) { return !i.active; }},
        PropertyCase{"Unshow",
                     {Flag(121), Flag(122), Flag(121)},
                     [](const bk::Item& i) { return !i.shown; }},
        PropertyCase{
            "SoundOverrides", {Flag(123)}, [](const bk::Item& i) { return i.soundOverrides; }},
        PropertyCase{
            "PixelHitOff", {Int16Property(128, 0)}, [](const bk::Item& i) { return !i.pixelHit; }},
        PropertyCase{"Timing",
                     {book_test::TimingProperty({3, 10, 20, 2, 30, 40, -1, -2, 2, -5})},
                     [](const bk::Item& i) {
                       // The positional TimingProperty fields run loops, delayMin, delayMax, mode,
                       // param1, param2, relocX, relocY, level, priority.
                       return i.loopCount == 3 && i.loopDelayMin == 10 && i.loopDelayMax == 20 &&
                              i.timingMode == 2 && i.timingParam1 == 30 && i.timingParam2 == 40 &&
                              i.relocStep.x == -1 && i.relocStep.y == -2 && i.exclusiveLevel == 2 &&
                              i.exclusivePriority == -5;
                     }},
        PropertyCase{"ShortTimingIsIgnored",
                     {{104, std::vector<uint8_t>(19, 1)}},
                     [](const bk::Item& i) { return i.loopCount == 0 && i.timingMode == 0; }},
        PropertyCase{"ShortLoadPhaseIsIgnored",
                     {{110, {1}}},
                     [](const bk::Item& i) { return i.loadPhase == bk::kPhaseExplicit; }},
        PropertyCase{"ShortScriptEntryIsIgnored",
                     {{102, {0, 2, 0, 1, 0}}},
                     [](const bk::Item& i) { return i.scripts.empty(); }},
        PropertyCase{"UnknownKeyIsIgnored",
                     {{999, {1, 2, 3}}},
                     [](const bk::Item& i) { return i.scripts.empty() && i.visible; }},
        PropertyCase{"LoadScriptOffsetsAreKept",
                     {Int32Property(404, 0), Int32Property(404, 0)},
                     [](const bk::Item& i) { return i.loadScripts.size() == 2; }}),
    [](const auto& param) { return std::string(param.param.name); });

// addEntry is moved from event 30 to event 9. When it runs, it appends an entry on event 9 that
// raises "appended". That entry runs in the same dispatch, so the item ends with four scripts and
// the counter at 1. hide sets key 117 with no data, which hides the item. runNow sets key 404 with
// a code offset, which runs the code at once and does not keep it in loadScripts.
TEST(RunTimePropertyTest, ScriptEntriesSetPropertiesOfTheirItem) {
  PageBuilder page;
  bk::ScriptEntry appended = RunsCode(9, page.Code("appended += 1"));
  bk::ScriptEntry addEntry = OnEvent(30, bk::kOpcodeSetProperty);
  addEntry.propertyKey = bk::kScriptEntryKey;
  addEntry.propertyData = bk::EncodeScriptEntry(appended);
  // Appended while an entry of the same dispatch runs; it runs in that dispatch too.
  addEntry.event = 9;
  bk::ScriptEntry hide = OnEvent(31, bk::kOpcodeSetProperty);
  hide.propertyKey = 117;
  bk::ScriptEntry runNow = OnEvent(32, bk::kOpcodeSetProperty);
  runNow.propertyKey = 404;
  runNow.propertyData = Int32Property(404, static_cast<int32_t>(page.Code("ran = 1"))).data;
  page.Item(1, "a", {0, 0, 10, 10}).properties = {EntryProperty(addEntry), EntryProperty(hide),
                                                  EntryProperty(runNow)};
  Book book(page);
  bk::Item& item = book.Named("a");
  bk::Dispatch(&item, 9, 0, 0);
  EXPECT_EQ(item.scripts.size(), 4u);
  EXPECT_EQ(book.Global("appended"), "1");
  bk::Dispatch(&item, 31, 0, 0);
  EXPECT_FALSE(item.visible);
  bk::Dispatch(&item, 32, 0, 0);
  EXPECT_EQ(book.Global("ran"), "1");
  EXPECT_TRUE(item.loadScripts.empty());
}

}  // namespace

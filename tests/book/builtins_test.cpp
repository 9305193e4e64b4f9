/*
 * Tests of the script built-ins run from page code: general commands (#gN), item commands (#iN),
 * notification commands (#nN) and move. Each test compiles its script texts with PageBuilder::Code
 * before the Book is made, because the Book loads the page from the builder's archive. Each script
 * then runs either directly through RunFor or as an item's event entry through bk::Dispatch. The
 * checks read item fields, engine state and the host's log, and an empty log means no built-in
 * reported itself as not implemented. Several tests first tick once with Advance(17) so that the
 * page has had a tick before the scripts run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/print.h"
#include "book/page.h"
#include "book/script_dispatch.h"
#include "book_test_support.h"

namespace {

using book_test::Book;
using book_test::EntryProperty;
using book_test::Flag;
using book_test::PageBuilder;
using book_test::RunsCode;
using book_test::TextProperty;
using book_test::Trace;

// Runs page code at the offset for the named item (or none) and gives the result as text.
std::string RunFor(Book& book, uint32_t offset, std::string_view self = "") {
  // An empty name runs the code with no self item, which is how the tests reach the "no target"
  // paths of item commands.
  bk::Item* item = self.empty() ? nullptr : &book.Named(self);
  // Turning the value into text lets one comparison cover integers ("0"), points ("0, 0"),
  // rectangles and names.
  return bk::ValueToText(book.engine.RunPageCode(item, offset), book.engine.Script());
}

// The engine answers its own built-ins without a "not implemented" line: the mouse position,
// and an item command that finds no target.
TEST(GeneralCommandTest, EngineBuiltInsWithoutSelf) {
  PageBuilder page;
  // #g12 answers the mouse position as a Point, which is (0, 0) before any mouse move.
  const uint32_t mouse = page.Code("#g12()");
  // With no self and no name, #i7 finds no item to act on and gives 0 instead of logging.
  const uint32_t noTarget = page.Code("#i7(1)");
  Book book(page);
  const bk::Value at = book.engine.RunPageCode(nullptr, mouse);
  EXPECT_EQ(at.type, bk::ValueType::Point);
  EXPECT_EQ(bk::ValueToText(at, book.engine.Script()), "0, 0");
  EXPECT_EQ(RunFor(book, noTarget), "0");
  EXPECT_TRUE(book.host.log.empty());
}

TEST(MoveTest, MoveInsideTheActivationIsADisplacementThatCanBeUndone) {
  PageBuilder page;
  page.Item(1, "m", {0, 0, 10, 10}).properties = {
      EntryProperty(RunsCode(26, page.Code("move(makept(10, 0))"))),
      EntryProperty(RunsCode(bk::event::kDisplace, page.Code("move(makept(4, 1))"))),
      EntryProperty(RunsCode(bk::event::kUndoDisplace, page.Code("move(makept(50, 50))"))),
      EntryProperty(RunsCode(30, page.Code("move(makept(3, 0))"))),
      EntryProperty(RunsCode(31, page.Code("move(\"other\", makept(0, 7))")))};
  page.Item(2, "other", {0, 0, 10, 10});
  Book book(page);
  bk::Item& m = book.Named("m");
  // Loading has already run the event 26 entry, so its move of 10 is in place before any dispatch.
  EXPECT_EQ(m.rect.left, 10);
  bk::Dispatch(&m, 26, 0, 0);
  EXPECT_EQ(m.rect.left, 10);  // the same displacement again moves nothing
  bk::Dispatch(&m, bk::event::kDisplace, 0, 0);
  // The move made while displacing lands at (4, 1) from the original position, not at (14, 1), so
  // it replaces the earlier displacement instead of adding to it.
  EXPECT_EQ(m.rect.left, 4);
  EXPECT_EQ(m.rect.top, 1);
  bk::Dispatch(&m, bk::event::kUndoDisplace, 0, 0);  // undone, whatever the delta
  EXPECT_EQ(m.rect.left, 0);
  EXPECT_EQ(m.rect.top, 0);
  // Undoing also clears the drag offset.
  EXPECT_FALSE(m.dragOffsetValid);
  bk::Dispatch(&m, 30, 0, 0);
  bk::Dispatch(&m, 30, 0, 0);
  // Outside those events, moves add up: 0 + 3 + 3 = 6.
  EXPECT_EQ(m.rect.left, 6);
  bk::Dispatch(&m, 31, 0, 0);
  EXPECT_EQ(book.Named("other").rect.top, 7);
  EXPECT_EQ(m.rect.top, 0);
}

// Script coordinates are any 32-bit numbers: moves, their undoing and view scrolls wrap as the
// interpreter's sums do (the sanitizer build reports any overflow).
TEST(MoveTest, CoordinatesWrapInsteadOfOverflowing) {
  PageBuilder page;
  // The item starts at left 0 and the load moves it to 1. Displacing to INT32_MIN then needs a
  // delta of INT32_MIN − 1, which can only wrap.
  page.Item(1, "m", {0, 0, 10, 10}).properties = {
      EntryProperty(RunsCode(26, page.Code("move(makept(1, 0))"))),
      // Literals are 16 bits: INT32_MIN is built from products.
      EntryProperty(RunsCode(bk::event::kDisplace,
                             page.Code("move(makept(0 - 256 * 256 * 32767 - 256 * 256, 0))"))),
      EntryProperty(RunsCode(bk::event::kUndoDisplace, page.Code("move(makept(5, 5))")))};
  // big is 65536 × 32767 + 65535 = INT32_MAX. Two scrolls by it sum to 2^32 − 2, which wraps to −2
  // in 32 bits.
  const uint32_t scroll =
      page.Code("big = 256 * 256 * 32767 + 65535; #g62(makept(big, 0)); #g62(makept(big, 0))");
  Book book(page);
  book.Advance(17);
  bk::Item& m = book.Named("m");
  bk::Dispatch(&m, 26, 0, 0);
  bk::Dispatch(&m, bk::event::kDisplace, 0, 0);  // moved by INT32_MIN - 1, wrapped
  EXPECT_EQ(m.rect.left, INT32_MIN);
  EXPECT_EQ(m.rect.right, INT32_MIN + 10);
  bk::Dispatch(&m, bk::event::kUndoDisplace, 0, 0);  // undone: moved by -INT32_MIN, wrapped
  EXPECT_EQ(m.rect.left, 0);
  // The item's offset returns to 0 along with its rectangle.
  EXPECT_EQ(m.offset.x, 0);
  RunFor(book, scroll);
  EXPECT_EQ(book.engine.ViewAndWorld().View().x, -2);
}

TEST(ItemCommandTest, VisibilityCommandTakesSelfOrTheNamedItem) {
  PageBuilder page;
  // Flag 117 makes the item load hidden, as the first check shows. With no arguments #i7 shows
  // self, #i7(0) hides self, and #i7("other", 0) hides only the named item.
  page.Item(1, "me", {0, 0, 10, 10}).properties = {
      Flag(117), EntryProperty(RunsCode(30, page.Code("#i7()"))),
      EntryProperty(RunsCode(31, page.Code("#i7(0)"))),
      EntryProperty(RunsCode(32, page.Code("#i7(\"other\", 0)")))};
  page.Item(2, "other", {0, 0, 10, 10});
  Book book(page);
  bk::Item& me = book.Named("me");
  EXPECT_FALSE(me.visible);
  bk::Dispatch(&me, 30, 0, 0);
  EXPECT_TRUE(me.visible);
  bk::Dispatch(&me, 31, 0, 0);
  EXPECT_FALSE(me.visible);
  bk::Dispatch(&me, 32, 0, 0);
  EXPECT_FALSE(book.Named("other").visible);
  EXPECT_FALSE(me.visible);
}

TEST(ItemCommandTest, AnchorFollowsTheViewOrCatchesUpWithItsLeader) {
  PageBuilder page;
  // Moved while it is created, before the follower exists: that move is not caught up with.
  page.Item(1, "leader", {0, 0, 10, 10}).properties = {TextProperty(112, "move(makept(100, 0))")};
  page.Item(2, "follower", {0, 0, 10, 10});
  // #i29(-1) anchors self to the view.
  const uint32_t toView = page.Code("#i29(-1)");
  // After anchoring, the global lead gets what #i10() answers for the follower, which the check
  // expects to be the leader's name.
  const uint32_t toLeader = page.Code("#i29(\"leader\"); lead = #i10()");
  // The follower is named here because this code runs with no self, and 0 frees it from any
  // anchor.
  const uint32_t free = page.Code("#i29(\"follower\", 0)");
  Book book(page);
  book.Advance(17);
  bk::Item& leader = book.Named("leader");
  bk::Item& follower = book.Named("follower");
  EXPECT_EQ(leader.rect.left, 100);
  leader.MoveBy(5, 0);
  leader.MoveBy(0, 3);
  // Anchoring catches the follower up with the leader's moves made after load (5, 3), not with its
  // creation move of 100.
  RunFor(book, toLeader, "follower");
  EXPECT_EQ(follower.anchor, leader.handle);
  EXPECT_EQ(book.Global("lead"), "leader");
  EXPECT_EQ(follower.rect.left, 5);
  EXPECT_EQ(follower.rect.top, 3);
  RunFor(book, toLeader, "follower");  // unchanged anchor: no second catch-up
  EXPECT_EQ(follower.rect.left, 5);
  leader.MoveBy(1, 0);
  // Once anchored, the follower moves with the leader: 5 + 1 = 6.
  EXPECT_EQ(follower.rect.left, 6);
  RunFor(book, toView, "follower");
  EXPECT_EQ(follower.anchor, bk::kAnchorView);
  book.engine.SetView({20, 0});
  // A view-anchored item moves with the view: 6 + 20 = 26.
  EXPECT_EQ(follower.rect.left, 26);
  RunFor(book, free);
  EXPECT_EQ(follower.anchor, 0u);
}

TEST(ItemCommandTest, DrawOrderCommands) {
  PageBuilder page;
  page.Item(1, "a", {0, 0, 10, 10});
  page.Item(2, "b", {0, 0, 10, 10});
  page.Item(3, "c", {0, 0, 10, 10});
  const uint32_t front = page.Code("#i30(\"a\", 0)");
  const uint32_t back = page.Code("#i30(\"a\", -1)");
  const uint32_t relative = page.Code("#i30(\"a\", \"c\")");
  const uint32_t behind = page.Code("#i14(\"c\")");
  Book book(page);
  auto order = [&] {
    std::string out;
    for (const bk::Item* item : book.engine.Layers().Snapshot())
      out += item->name;
    return out;
  };
  // The snapshot lists items front to back, and items loaded later are in front.
  EXPECT_EQ(order(), "cba");
  // #i14 names the item directly behind c.
  EXPECT_EQ(RunFor(book, behind), "b");
  RunFor(book, front);
  EXPECT_EQ(order(), "acb");
  EXPECT_FALSE(book.engine.Layers().PinnedBack(book.Named("a")));
  // Sending to the back with −1 also pins the item there, while bringing it to the front with 0
  // unpins it.
  RunFor(book, back);
  EXPECT_EQ(order(), "cba");
  EXPECT_TRUE(book.engine.Layers().PinnedBack(book.Named("a")));
  RunFor(book, relative);  // directly in front of c
  EXPECT_EQ(order(), "acb");
  EXPECT_EQ(RunFor(book, behind), "b");
}

TEST(ItemCommandTest, QueriesWithoutTargetGiveZeroAndUnknownNumbersAreLogged) {
  PageBuilder page;
  page.Item(4, "a", {0, 0, 10, 10});
  const uint32_t queries = page.Code(
      "#i9(\"x\") & #i10(\"x\") & #i11(\"x\") & #i14(\"x\") & #i15(\"x\", 1) & #i17(\"x\") & "
      "#i19(\"x\") & #i20(\"x\") & #i21(\"x\") & #i22(\"x\") & #i13() & #i18()");
  const uint32_t actions = page.Code("#i2(\"x\"); #i23(\"x\"); #i26(\"x\"); #i33(\"x\"); 5");
  const uint32_t onSelf = page.Code("#i17() & #i20() & #i21() & #i15(makept(5, 5))");
  const uint32_t unknown = page.Code("#i12(); #i34(1)");
  Book book(page);
  // Each of the twelve queries gives 0 for the missing item "x", and & joins them as text.
  EXPECT_EQ(RunFor(book, queries), "000000000000");
  // Actions on a missing target do nothing, and the script goes on to its last value.
  EXPECT_EQ(RunFor(book, actions), "5");
  // Each query on self gives 1. The point (5, 5) lies inside a's rectangle.
  EXPECT_EQ(RunFor(book, onSelf, "a"), "1111");
  RunFor(book, unknown, "a");
  // Only numbers 12 and 34 are unknown. Every other command in these scripts stays out of the log.
  EXPECT_EQ(book.host.log, (std::vector<std::string>{"item command 12 not implemented",
                                                     "item command 34 not implemented"}));
}

TEST(ItemCommandTest, CloneCopiesTheItemInFrontOfItsSource) {
  PageBuilder page;
  bk::ScriptEntry once = RunsCode(40, page.Code("n40 += 1"));
  once.selectMode = bk::kSelectSequence;  // used up after one run
  page.Item(1, "below", {0, 0, 10, 10});
  // Flag 123 is what makes soundOverrides true on the source, and so on the copy.
  page.Item(2, "src", {5, 5, 15, 15}).properties = {
      book_test::TimingProperty({.loops = 3, .mode = 1, .param1 = 10}), Flag(123),
      EntryProperty(once), EntryProperty(RunsCode(30, page.Code("#i1(77, \"copy\")")))};
  page.Item(3, "above", {0, 0, 10, 10});
  Book book(page);
  bk::Item& src = book.Named("src");
  // A local set before cloning shows that locals are copied.
  src.locals["k"] = bk::Value::FromInt(4);
  bk::Dispatch(&src, 40, 0, 0);
  // #i1 clones self under id 77 and the name "copy".
  bk::Dispatch(&src, 30, 0, 0);
  bk::Item& copy = book.Named("copy");
  EXPECT_EQ(copy.id, 77);
  EXPECT_EQ(copy.type, src.type);
  EXPECT_EQ(copy.rect.left, 5);
  EXPECT_EQ(copy.loopCount, 3);
  EXPECT_EQ(copy.timingMode, 1);
  EXPECT_TRUE(copy.soundOverrides);
  EXPECT_EQ(copy.locals["k"].integer, 4);
  EXPECT_TRUE(copy.loaded);
  EXPECT_TRUE(copy.enabled);
  EXPECT_EQ(copy.page, src.page);
  EXPECT_EQ(book.engine.Pages().Current()->items.back(), &copy);
  std::vector<bk::Item*> order = book.engine.Layers().Snapshot();
  ASSERT_EQ(order.size(), 4u);
  // Snapshot order is above, copy, src, below: the copy sits directly in front of its source.
  EXPECT_EQ(order[1], &copy);
  EXPECT_EQ(order[2], &src);
  // The used-up entry starts afresh on the copy.
  bk::Dispatch(&src, 40, 0, 0);
  bk::Dispatch(&copy, 40, 0, 0);
  // The source's second run adds nothing, so 2 counts the source's first run plus the copy's run.
  EXPECT_EQ(book.Global("n40"), "2");
}

TEST(NotifyCommandTest, CommandsQueueTheirKinds) {
  PageBuilder page;
  page.Item(1, "n", {0, 0, 1, 1}).properties = {EntryProperty(RunsCode(
      30, page.Code("#n2(); #n3(7); #n3(); #n3(1, 2, 3, 4); #n4(); #n13(); #n99(); #n7(1); "
                    "#g26(\"hi\")")))};
  Book book(page);
  bk::Dispatch(&book.Named("n"), 30, 0, 0);
  // The notifications are read only after a tick, since the commands only queue them.
  book.Advance(17);
  std::vector<std::string> got;
  for (const bk::NotifyEvent& n : book.host.notifications) {
    got.push_back(port::Format("%d:%d,%d,%d,%d:%s", n.kind, n.values[0], n.values[1], n.values[2],
                               n.values[3], n.text.c_str()));
  }
  // There are nine calls but only seven notifications. They line up in order with the calls, with
  // #n99 and #n7(1) adding none, and #g26 carrying its text as kind 7.
  EXPECT_EQ(got, (std::vector<std::string>{"1:0,0,0,0:", "0:7,0,0,0:", "0:0,0,0,0:", "5:0,2,3,4:",
                                           "2:0,0,0,0:", "3:0,0,0,0:", "7:0,0,0,0:hi"}));
  EXPECT_TRUE(book.engine.Flags().InputEnabled());
}

TEST(GeneralCommandTest, WorldViewAndGeometry) {
  PageBuilder page;
  page.Item(1, "a", {1, 2, 3, 4});
  struct Case {
    const char* text;
    const char* self;
    const char* result;
  };
  // #g36 tests overlap with exclusive edges, so rectangles that only touch give 0. In the wrapping
  // 1280-wide world, 1275..1285 reaches past 1280 and meets −5..3. #g95 brings −10 back into the
  // world as 1270.
  const Case cases[] = {
      {"#g36(getrect(0, 0, 10, 10), getrect(5, 5, 20, 20))", "", "1"},
      {"#g36(getrect(0, 0, 10, 10), getrect(10, 0, 20, 10))", "", "0"},
      {"#g36(getrect(0, 0, 10, 10), getrect(5, 10, 20, 20))", "", "0"},
      {"#g36(getrect(1275, 0, 1285, 10), getrect(-5, 0, 3, 10))", "", "1"},
      {"#g95(getrect(-10, 0, 10, 5))", "", "1270, 0, 1290, 5"},
      {"#g37()", "", "100, 0"},
      {"#g38()", "", "100, 0, 740, 480"},
      {"#g40()", "", "0, 0, 1280, 480"},
      {"#g41()", "", "1"},
      {"#g39()", "", "7"},
      {"#g12()", "", "105, 6"},
      {"#g29(\"a\")", "", "1, 2, 3, 4"},
      {"#g29()", "a", "1, 2, 3, 4"},
      {"#g29(\"nobody\")", "", "0, 0, 0, 0"},
      {"#g55(\"Key\", 5); #g56(\"KEY\")", "a", "5"},
      {"#g55(\"a\", \"k\", 9); #g56(\"a\", \"k\")", "", "9"},
      {"#g56(\"missing\")", "a", "0"},
      {"#g56(\"nobody\", \"k\")", "", "0"},
  };
  std::vector<uint32_t> offsets;
  for (const Case& c : cases)
    offsets.push_back(page.Code(c.text));
  // #g39 answers 7, the second of these load parameters.
  Book book(page, {3, 7, 9});
  book.Advance(17);
  // The true flag makes the world wrap, which #g41 reports as 1.
  book.engine.ViewAndWorld().SetWorld({0, 0, 1280, 480}, true);
  book.engine.SetView({100, 0});
  // The mouse is given in view coordinates, so #g12 answers 105, 6 after adding the view's x of
  // 100.
  book.engine.Pointer().MouseMove(5, 6);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(RunFor(book, offsets[i], cases[i].self), cases[i].result) << cases[i].text;
  }
  EXPECT_TRUE(book.host.log.empty());
}

TEST(GeneralCommandTest, EngineFlagsForTheHost) {
  PageBuilder page;
  page.Item(1, "a", {0, 0, 10, 10});
  const uint32_t busy = page.Code("#g89()");
  const uint32_t idle = page.Code("#g89(0)");
  // Command 102 starts disabled and 101 enabled. With a flag of 1, #g91 enables a command, and
  // with 0 it disables it.
  const uint32_t commands = page.Code("#g91(102, 1); #g91(101, 0)");
  const uint32_t fade = page.Code("#g94(0)");
  const uint32_t pixel = page.Code("#g81(0)");
  Book book(page);
  EXPECT_FALSE(book.engine.Flags().Busy());
  RunFor(book, busy);
  EXPECT_TRUE(book.engine.Flags().Busy());
  RunFor(book, idle);
  EXPECT_FALSE(book.engine.Flags().Busy());
  EXPECT_TRUE(book.engine.Flags().CommandDisabled(102));
  EXPECT_FALSE(book.engine.Flags().CommandDisabled(101));
  RunFor(book, commands);
  EXPECT_FALSE(book.engine.Flags().CommandDisabled(102));
  EXPECT_TRUE(book.engine.Flags().CommandDisabled(101));
  // Page fade starts on, and #g94(0) turns it off.
  EXPECT_TRUE(book.engine.Flags().PageFade());
  RunFor(book, fade);
  EXPECT_FALSE(book.engine.Flags().PageFade());
  RunFor(book, pixel, "a");
  EXPECT_FALSE(book.Named("a").pixelHit);
}

TEST(GeneralCommandTest, SetTimingAndPlayFrom) {
  PageBuilder page;
  page.Item(1, "a", {0, 0, 10, 10});
  // Per the checks, the negative delay max and param1 come out as 0, while the loops, mode,
  // relocation y, level and priority are kept as given.
  const uint32_t full =
      page.Code("#g66(\"a\", 3, makept(100, -200), 2, makept(-5, 50), makept(1, 2), 1, 4)");
  const uint32_t clear = page.Code("#g66(\"a\")");
  const uint32_t play = page.Code("#g19(\"a\", -5)");
  Book book(page);
  book.Advance(17);
  bk::Item& a = book.Named("a");
  RunFor(book, full);
  EXPECT_EQ(a.loopCount, 3);
  EXPECT_EQ(a.loopDelayMin, 100u);
  EXPECT_EQ(a.loopDelayMax, 0u);
  EXPECT_EQ(a.timingMode, 2);
  EXPECT_EQ(a.timingParam1, 0u);
  EXPECT_EQ(a.timingParam2, 50u);
  EXPECT_EQ(a.relocStep.y, 2);
  EXPECT_EQ(a.exclusiveLevel, 1);
  EXPECT_EQ(a.exclusivePriority, 4);
  EXPECT_GE(a.deadline, book.engine.Now());  // mode 2 on a loaded idle item schedules
  EXPECT_LE(a.deadline, book.engine.Now() + 50);
  RunFor(book, clear);
  EXPECT_EQ(a.loopCount, 0);
  EXPECT_EQ(a.timingMode, 0);
  // Clearing the timing also drops the scheduled deadline.
  EXPECT_EQ(a.deadline, 0u);
  RunFor(book, play);
  EXPECT_TRUE(a.IsPlaying());
}

// The extra argument makes the bounds ignore the item's size, and its rectangle is the one used.
TEST(GeneralCommandTest, DragBoundsWithAnExtraArgumentIgnoreTheItemsSize) {
  PageBuilder page;
  page.Item(1, "aware", {0, 0, 20, 20});
  page.Item(2, "corner", {0, 0, 20, 20});
  const uint32_t bounds = page.Code(
      "#g23(\"aware\", getrect(0, 0, 100, 100)); "
      "#g23(\"corner\", getrect(0, 0, 300, 300), getrect(0, 0, 100, 100))");
  Book book(page);
  book.Advance(17);
  RunFor(book, bounds);
  for (const char* name : {"aware", "corner"}) {
    bk::Item& item = book.Named(name);
    book.engine.Pointer().MouseMove(5, 5);
    book.engine.Pointer().StartDrag(item, {5, 5});
    book.engine.Pointer().MouseMove(300, 300);
    book.engine.Pointer().EndDrag(item);
  }
  // Unclamped, the drag would put left at 295. Bounds of 0..100 leave a 20-wide item a left of at
  // most 80, while the extra rectangle clamps "corner" at 100 with no width taken off.
  EXPECT_EQ(book.Named("aware").rect.left, 80);
  EXPECT_EQ(book.Named("corner").rect.left, 100);
  EXPECT_EQ(book.Named("corner").rect.top, 100);
}

TEST(GeneralCommandTest, HoverCommandForms) {
  PageBuilder page;
  page.Item(1, "a", {0, 0, 10, 10});
  // The three-argument form names its item; the checks show hover enabled and not opaque.
  const uint32_t three = page.Code("#g25(\"a\", 0, 1)");
  const uint32_t one = page.Code("#g25(0)");
  Book book(page);
  bk::Item& a = book.Named("a");
  RunFor(book, three);
  EXPECT_TRUE(a.hoverEnabled);
  EXPECT_FALSE(a.hoverOpaque);
  a.hovered = true;
  // The one-argument form acts on self, and disabling hover also clears the hovered state.
  RunFor(book, one, "a");
  EXPECT_FALSE(a.hoverEnabled);
  EXPECT_FALSE(a.hovered);
}

TEST(GroupCommandTest, GroupsMadeByNameAreRegisteredOnce) {
  PageBuilder page;
  page.Item(1, "a", {0, 0, 10, 10});
  page.Item(2, "grpPage", {0, 0, 10, 10}, 66);
  // Naming an item that does not exist adds nothing and makes no group.
  const uint32_t add =
      page.Code("#g63(\"grpThings\"); #g63(\"a\", \"GRPTHINGS\"); #g63(\"nobody\", \"grpGhost\")");
  const uint32_t remove = page.Code("#g64(\"grpOther\"); #g65(\"grpNone\")");
  Book book(page);
  const size_t before = book.engine.Registry().Items().size();
  RunFor(book, add, "a");
  // Both calls reach one new group, since "GRPTHINGS" matches "grpThings" without regard to case.
  ASSERT_EQ(book.engine.Registry().Items().size(), before + 1);
  bk::Item* group = book.engine.GroupByName("grpthings", false);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->type, 66);
  EXPECT_EQ(group->name, "grpThings");
  // A group made by name belongs to no page and is not in the draw list.
  EXPECT_EQ(group->page, nullptr);
  EXPECT_FALSE(book.engine.Layers().Contains(*group));
  EXPECT_EQ(book.engine.GroupByName("grpghost", false), nullptr);
  RunFor(book, remove, "a");
  // Removing from groups that do not exist creates none.
  EXPECT_EQ(book.engine.Registry().Items().size(), before + 1);
  // Looking up grpPage finds the page's own type-66 item, and the registry count does not change.
  EXPECT_EQ(book.engine.GroupByName("grpPage", true), &book.Named("grpPage"));
  EXPECT_EQ(book.engine.Registry().Items().size(), before + 1);
}

}  // namespace

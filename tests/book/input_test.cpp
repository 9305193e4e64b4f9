#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book/script_dispatch.h"
#include "book_test_support.h"

namespace {

using book_test::Book;
using book_test::EntryProperty;
using book_test::Int32Property;
using book_test::OnEvent;
using book_test::PageBuilder;
using book_test::RunsCode;
using book_test::TimingProperty;
using book_test::Trace;

// Entries that append the event number to the trace, for each event given.
void TraceEvents(PageBuilder& page, varrok::ItemRecord& item, std::vector<uint16_t> events,
                 const std::string& prefix = "") {
  for (uint16_t e : events) {
    item.properties.push_back(EntryProperty(RunsCode(e, Trace(page, prefix + std::to_string(e)))));
  }
}

std::string TakeTrace(Book& book) {
  std::string trace = book.Global("trace");
  book.engine.Variables().Variable("trace") = bk::Value::FromText("");
  return trace;
}

TEST(MouseTest, PressMovesAndReleaseOfTheCapturedItem) {
  PageBuilder page;
  TraceEvents(page, page.Item(1, "btn", {10, 10, 50, 50}), {2, 5, 14, 15, 16, 17, 18, 19, 20});
  Book book(page);
  book.Advance(17);
  bk::Engine& engine = book.engine;
  engine.Pointer().MouseDown(20, 20);
  EXPECT_EQ(TakeTrace(book), "2,16,");
  EXPECT_EQ(engine.Pointer().Captured(), &book.Named("btn"));
  engine.Pointer().MouseMove(30, 30);
  EXPECT_EQ(TakeTrace(book), "17,18,");
  engine.Pointer().MouseMove(100, 100);
  EXPECT_EQ(TakeTrace(book), "20,17,19,");
  engine.Pointer().MouseMove(20, 20);
  EXPECT_EQ(TakeTrace(book), "16,17,18,");
  engine.Pointer().MouseUp(100, 100);
  EXPECT_EQ(TakeTrace(book), "5,15,");
  EXPECT_EQ(engine.Pointer().Captured(), nullptr);
  engine.Pointer().MouseDown(20, 20);
  engine.Pointer().MouseUp(21, 21);
  EXPECT_EQ(TakeTrace(book), "2,16,5,14,");
  engine.Pointer().MouseDown(200, 200);  // nothing there
  engine.Pointer().MouseMove(20, 20);
  EXPECT_EQ(TakeTrace(book), "");
}

TEST(MouseTest, DrawerAndQuestStartIgnoreClicksWhileAWarningPlays) {
  PageBuilder page;
  TraceEvents(page, page.Item(1, "QStartGame", {0, 0, 100, 100}), {2}, "q");
  TraceEvents(page, page.Item(2, "DrwTop", {100, 0, 200, 100}), {2}, "d");
  TraceEvents(page, page.Item(3, "Other", {200, 0, 300, 100}), {2}, "o");
  // Not looping for ever: hit tests stop such plays.
  page.Item(4, "TibWarnIntro", {300, 300, 310, 310}).properties = {TimingProperty({.loops = 1000})};
  Book book(page);
  book.Advance(17);
  auto clickAll = [&] {
    for (int x : {50, 150, 250}) {
      book.engine.Pointer().MouseDown(x, 50);
      book.engine.Pointer().MouseUp(x, 50);
    }
    return TakeTrace(book);
  };
  EXPECT_EQ(clickAll(), "q2,d2,o2,");
  bk::Item& warning = book.Named("TibWarnIntro");
  warning.Play(false, true, 0);
  book.Advance(17);
  ASSERT_TRUE(warning.IsPlaying());
  EXPECT_EQ(clickAll(), "o2,");
  warning.StopNow();
  EXPECT_EQ(clickAll(), "q2,d2,o2,");
}

TEST(MouseTest, InputOffIgnoresPressesUnlessAnItemIsDraggedInSight) {
  PageBuilder page;
  page.Item(1, "btn", {100, 100, 150, 150}).properties = {
      EntryProperty(RunsCode(2, Trace(page, "down"))),
      EntryProperty(RunsCode(30, page.Code("#n7(0)")))};
  page.Item(2, "piece", {300, 300, 310, 310});
  Book book(page);
  book.Advance(17);
  bk::Dispatch(&book.Named("btn"), 30, 0, 0);
  book.Advance(17);
  ASSERT_FALSE(book.engine.Flags().InputEnabled());
  book.engine.Pointer().MouseDown(120, 120);
  EXPECT_EQ(TakeTrace(book), "");
  bk::Item& piece = book.Named("piece");
  book.engine.Pointer().MouseMove(305, 305);
  book.engine.Pointer().StartDrag(piece, {305, 305});
  ASSERT_TRUE(book.engine.Pointer().IsDragged(piece));
  book.engine.Pointer().MouseDown(120, 120);
  EXPECT_EQ(TakeTrace(book), "down,");
  book.engine.Pointer().MouseUp(120, 120);
  book.engine.Layers().SetPinnedBack(piece, true);
  book.engine.Pointer().MouseDown(120, 120);
  EXPECT_EQ(TakeTrace(book), "");
}

TEST(HoverTest, LeavingEndsTheHoverOnly150MsLaterUnlessTheMouseComesBack) {
  PageBuilder page;
  varrok::ItemRecord& item = page.Item(1, "h", {0, 0, 100, 100});
  item.properties = {Int32Property(404, static_cast<int32_t>(page.Code("#g25(0, 1)")))};
  TraceEvents(page, item, {11, 12, 13});
  Book book(page);
  book.Advance(17);
  bk::Engine& engine = book.engine;
  engine.Pointer().MouseMove(50, 50);
  EXPECT_EQ(TakeTrace(book), "11,");
  EXPECT_TRUE(book.Named("h").hovered);
  engine.Pointer().MouseMove(60, 60);
  EXPECT_EQ(TakeTrace(book), "12,");
  engine.Pointer().MouseMove(200, 200);
  book.Advance(100);
  EXPECT_EQ(TakeTrace(book), "");
  EXPECT_TRUE(book.Named("h").hovered);
  book.Advance(50);
  EXPECT_EQ(TakeTrace(book), "13,");
  EXPECT_FALSE(book.Named("h").hovered);

  engine.Pointer().MouseMove(50, 50);
  engine.Pointer().MouseMove(200, 200);
  book.Advance(100);
  engine.Pointer().MouseMove(50, 50);  // back in time
  book.Advance(100);
  EXPECT_EQ(TakeTrace(book), "11,12,");
  EXPECT_TRUE(book.Named("h").hovered);
}

TEST(HoverTest, OpaqueItemLosesHoverAtOnceAndHidesTheItemsBelow) {
  PageBuilder page;
  varrok::ItemRecord& back = page.Item(1, "back", {0, 0, 100, 100});
  back.properties = {Int32Property(404, static_cast<int32_t>(page.Code("#g25(0, 1)")))};
  TraceEvents(page, back, {11, 13}, "back");
  varrok::ItemRecord& front = page.Item(2, "front", {0, 0, 100, 100});
  front.properties = {Int32Property(404, static_cast<int32_t>(page.Code("#g25(1)")))};
  TraceEvents(page, front, {11, 13}, "front");
  Book book(page);
  book.Advance(17);
  bk::Engine& engine = book.engine;
  engine.Pointer().MouseMove(50, 50);
  EXPECT_EQ(TakeTrace(book), "front11,");
  engine.Pointer().MouseMove(200, 200);
  EXPECT_EQ(TakeTrace(book), "front13,");
  book.Named("front").hoverEnabled = false;
  engine.Pointer().MouseMove(50, 50);
  EXPECT_EQ(TakeTrace(book), "back11,");
}

TEST(DragTest, OpcodesDragTheItemWithinItsBounds) {
  PageBuilder page;
  varrok::ItemRecord& piece = page.Item(1, "piece", {10, 10, 30, 30});
  piece.properties = {
      Int32Property(404, static_cast<int32_t>(page.Code("#g23(getrect(0, 0, 50, 50))"))),
      EntryProperty(OnEvent(2, 24)), EntryProperty(OnEvent(5, 25))};
  TraceEvents(page, piece, {8, 9, 10});
  Book book(page);
  book.Advance(17);
  bk::Engine& engine = book.engine;
  bk::Item& item = book.Named("piece");
  engine.Pointer().MouseDown(15, 15);
  EXPECT_EQ(TakeTrace(book), "8,");
  EXPECT_TRUE(engine.Pointer().IsDragged(item));
  engine.Pointer().MouseMove(25, 35);
  EXPECT_EQ(TakeTrace(book), "9,");
  EXPECT_EQ(item.rect.left, 20);
  EXPECT_EQ(item.rect.top, 30);
  engine.Pointer().MouseMove(200, 200);  // clamped so the whole item stays inside the bounds
  EXPECT_EQ(item.rect.left, 30);
  EXPECT_EQ(item.rect.bottom, 50);
  engine.Pointer().MouseUp(200, 200);
  EXPECT_EQ(TakeTrace(book), "9,10,");
  EXPECT_FALSE(engine.Pointer().IsDragged(item));
  engine.Pointer().MouseMove(5, 5);
  EXPECT_EQ(item.rect.left, 30);
}

TEST(KeyTest, KeyBindingsMatchCodeAndModifiersOrTheCharacter) {
  PageBuilder page;
  page.Item(1, "k", {0, 0, 1, 1}).properties = {
      Int32Property(404, static_cast<int32_t>(page.Code("#g80(#g82(65, 1), 50); #g80(\"x\", 51)"))),
      EntryProperty(RunsCode(50, Trace(page, "ctrlA"))),
      EntryProperty(RunsCode(51, Trace(page, "x")))};
  Book book(page);
  struct Case {
    uint16_t key;
    uint32_t modifiers;
    uint8_t character;
    const char* trace;
  };
  for (Case c : {Case{65, 1, 0, "ctrlA,"}, Case{65, 0, 'a', ""}, Case{0, 0, 'x', "x,"},
                 Case{88, 0, 0, ""}, Case{88, 2, 'x', "x,"}}) {
    book.engine.Schedule().KeyPressed(c.key, c.modifiers, c.character);
    EXPECT_EQ(TakeTrace(book), c.trace) << c.key << "/" << c.modifiers << "/" << c.character;
  }
}

TEST(WrapTest, ClicksFindAnItemOneWorldWidthAway) {
  PageBuilder page;
  TraceEvents(page, page.Item(1, "far", {10, 0, 50, 10}), {2});
  Book book(page);
  book.Advance(17);
  bk::Engine& engine = book.engine;
  engine.ViewAndWorld().SetWorld({0, 0, 1280, 480}, true);
  bk::Item& far = book.Named("far");
  far.MoveBy(1280, 0);  // past the world's right edge
  engine.SetView({1270, 0});
  EXPECT_EQ(engine.ViewAndWorld().ScreenToWorld({30, 5}).x, 20);
  EXPECT_EQ(engine.ViewAndWorld().WrapNear(far, {20, 5}).x, 1300);
  EXPECT_EQ(engine.Pointer().FindItemAt({20, 5}), &far);
  engine.Pointer().MouseDown(30, 5);
  EXPECT_EQ(TakeTrace(book), "2,");
}

TEST(CaptureTest, ScriptsMovingTheViewTellTheCapturedItem) {
  PageBuilder page;
  varrok::ItemRecord& cap = page.Item(1, "cap", {10, 10, 50, 50});
  cap.properties = {EntryProperty(RunsCode(30, page.Code("#g35(makept(100, 0))")))};
  TraceEvents(page, cap, {16, 17, 18, 19, 20});
  Book book(page);
  book.Advance(17);
  book.engine.Pointer().MouseDown(20, 20);
  EXPECT_EQ(TakeTrace(book), "16,");
  bk::Dispatch(&book.Named("cap"), 30, 0, 0);
  EXPECT_EQ(TakeTrace(book), "20,17,19,");
}

}  // namespace

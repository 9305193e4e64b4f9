/*
 * Drives bk::PointerState through a book built from a page, after one Advance(17) has run. It
 * checks three things: capture released by Forget, drag bounds clamping an item's rect, and what
 * Clear keeps. Each test reads results from the pointer or from the dragged item's rect.
 */
#include "book/pointer_state.h"

#include <gtest/gtest.h>

#include <string>

#include "book_test_support.h"

namespace {

using book_test::Book;
using book_test::PageBuilder;

TEST(PointerStateTest, ForgetReleasesOnlyTheCapturingItem) {
  PageBuilder page;
  page.Item(1, "held", {0, 0, 50, 50});
  page.Item(2, "other", {100, 0, 150, 50});
  Book book(page);
  book.Advance(17);
  bk::PointerState& pointer = book.engine.Pointer();
  pointer.MouseDown(10, 10);
  ASSERT_EQ(pointer.Captured(), &book.Named("held"));
  // Forgetting an item that holds no capture leaves the current capture alone.
  pointer.Forget(book.Named("other"));
  EXPECT_EQ(pointer.Captured(), &book.Named("held"));
  pointer.Forget(book.Named("held"));
  EXPECT_EQ(pointer.Captured(), nullptr);
}

TEST(PointerStateTest, DragBoundsKeepTheItemInsideWithOrWithoutItsSize) {
  struct Case {
    bool sizeAware;
    int32_t left;  // where a drag far to the right leaves the item
  };
  // The bounds are 200 wide and the item 10. With its size counted, left stops at 200 - 10 = 190;
  // without it, left may reach the edge at 200.
  for (const Case& c : {Case{true, 190}, Case{false, 200}}) {
    PageBuilder page;
    page.Item(1, "piece", {0, 0, 10, 10});
    Book book(page);
    book.Advance(17);
    bk::PointerState& pointer = book.engine.Pointer();
    bk::Item& piece = book.Named("piece");
    pointer.SetDragBounds(piece, {{0, 0, 200, 100}, c.sizeAware});
    pointer.MouseMove(5, 5);
    pointer.StartDrag(piece, {5, 5});
    pointer.MouseMove(400, 50);
    EXPECT_EQ(piece.rect.left, c.left) << c.sizeAware;
    // The grab point is 5 below the item's top, so the mouse at y 50 puts the top at 50 - 5 = 45.
    EXPECT_EQ(piece.rect.top, 45) << c.sizeAware;
  }
}

TEST(PointerStateTest, ClearDropsCaptureAndDragsButKeepsTheBounds) {
  PageBuilder page;
  page.Item(1, "piece", {0, 0, 10, 10});
  Book book(page);
  book.Advance(17);
  bk::PointerState& pointer = book.engine.Pointer();
  bk::Item& piece = book.Named("piece");
  pointer.SetDragBounds(piece, {{0, 0, 100, 100}, true});
  pointer.MouseDown(5, 5);
  pointer.StartDrag(piece, {5, 5});
  ASSERT_TRUE(pointer.IsDragged(piece));
  pointer.Clear();
  EXPECT_FALSE(pointer.IsDragged(piece));
  EXPECT_EQ(pointer.Captured(), nullptr);
  // No drag follows the mouse any more.
  pointer.MouseMove(50, 50);
  // Moving to 50,50 after Clear leaves the item where it started.
  EXPECT_EQ(piece.rect.left, 0);
  // The bounds outlive the clear.
  pointer.StartDrag(piece, pointer.MouseWorld());
  pointer.MouseMove(300, 50);
  // The bounds are 100 wide and count the item's width of 10, so the drag to x 300 stops at 100 -
  // 10 = 90.
  EXPECT_EQ(piece.rect.left, 90);
}

}  // namespace

/*
 * Tests the script value layer: truth, numeric, point and rect conversions, text forms with and
 * without an item lookup, equality, list sharing, cycle detection and release, and how CodeModule
 * hands out string offsets. Most tests are tables of named cases, and each failure carries its
 * case name. OneItem is the lookup for the item-aware calls. It knows exactly one item: handle 7,
 * id 12, name "Door", rect 1, 2, 3, 4.
 */
#include "script/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/code_module.h"
#include "support/small_stack.h"

namespace {

using bk::Value;

Value Text(const char* s) {
  return Value::FromText(s);
}
Value Int(int32_t v) {
  return Value::FromInt(v);
}
Value Num(double v) {
  return Value::FromNumber(v);
}

// Builds a value whose type tag is none of those the named constructors produce, with text set. It
// checks the fallback paths, which treat it as true and show its text unchanged.
Value OtherType() {
  Value v;
  v.type = static_cast<bk::ValueType>(9);
  v.text = "member";
  return v;
}

// One live item for the engine-aware conversions.
class OneItem : public bk::ItemLookup {
 public:
  // Finds the item only by handle 7 or by the exact, case-sensitive text "Door"; an integer never
  // matches, which RectOfNamedItem relies on.
  std::optional<bk::ItemFacts> FindItem(const Value& v) const override {
    bk::ItemFacts door{.handle = 7, .id = 12, .name = "Door", .rect = {1, 2, 3, 4}};
    if ((v.type == bk::ValueType::Item && v.item == door.handle) ||
        (v.type == bk::ValueType::String && v.text == "Door")) {
      return door;
    }
    return std::nullopt;
  }
};

TEST(ValueTest, DefaultIsIntegerZero) {
  Value v;
  EXPECT_EQ(v.type, bk::ValueType::Integer);
  EXPECT_EQ(v.integer, 0);
}

TEST(ValueTest, TruthOfEveryType) {
  struct Case {
    const char* name;
    Value value;
    bool truth;
  };
  // Text is false when empty or when it reads as zero, even with a leading blank or as "0.0", but
  // a trailing blank makes it true. NaN counts as true, and points and rects are true even at
  // zero. Item 0 and null objects or lists are false, while an empty list is true.
  const Case cases[] = {
      {"TextZeroPointZero", Text("0.0"), false},
      {"TextWithLeadingBlank", Text(" 0"), false},
      {"TextWithTrailingBlank", Text("0 "), true},
      {"Word", Text("abc"), true},
      {"EmptyText", Text(""), false},
      {"IntegerZero", Int(0), false},
      {"IntegerOne", Int(-1), true},
      {"NumberZero", Num(0), false},
      {"NumberNotANumber", Num(std::nan("")), true},
      {"PointZero", Value::FromPoint({0, 0}), true},
      {"RectZero", Value::FromRect({}), true},
      {"NoItem", Value::FromItem(0), false},
      {"SomeItem", Value::FromItem(3), true},
      {"NullObject", Value::FromObject(nullptr), false},
      {"NullList", Value::FromList(nullptr), false},
      {"EmptyList", Value::NewList(), true},
      {"UnknownType", OtherType(), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bk::IsTrue(c.value), c.truth) << c.name;
    EXPECT_EQ(bk::IsFalse(c.value), !c.truth) << c.name;
  }
}

TEST(ValueTest, NumericConversions) {
  struct Case {
    const char* name;
    Value value;
    bool numeric;
    int32_t integer;
    double number;
  };
  // Text must parse whole: "5x" is not numeric and converts to 0, while hex is accepted. ToInt
  // truncates toward zero (-3.7 gives -3), and 1e10 gives INT32_MIN as TruncateToInt32 does. An
  // item converts to 1 although it is not numeric.
  const Case cases[] = {
      {"DecimalText", Text("12.9"), true, 12, 12.9},
      {"NegativeText", Text("-12.9"), true, -12, -12.9},
      {"HexText", Text("0x10"), true, 16, 16},
      {"Word", Text("abc"), false, 0, 0},
      {"NumberPrefix", Text("5x"), false, 0, 0},
      {"Empty", Text(""), false, 0, 0},
      {"Integer", Int(-3), true, -3, -3},
      {"Number", Num(-3.7), true, -3, -3.7},
      {"HugeNumber", Num(1e10), true, INT32_MIN, 1e10},
      {"Item", Value::FromItem(5), false, 1, 1},
      {"Point", Value::FromPoint({4, 5}), false, 0, 0},
      {"List", Value::NewList(), false, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bk::IsNumeric(c.value), c.numeric) << c.name;
    EXPECT_EQ(bk::ToInt(c.value), c.integer) << c.name;
    EXPECT_DOUBLE_EQ(bk::ToNumber(c.value), c.number) << c.name;
  }
}

TEST(ValueTest, TruncationOutsideTheIntegerRange) {
  // A value that fits once truncated toward zero keeps that value, so 2147483647.9 gives
  // INT32_MAX. Anything that does not fit, including +infinity and NaN, gives INT32_MIN, even on
  // the positive side.
  EXPECT_EQ(bk::TruncateToInt32(2147483647.9), INT32_MAX);
  EXPECT_EQ(bk::TruncateToInt32(-2147483648.9), INT32_MIN);
  EXPECT_EQ(bk::TruncateToInt32(2147483648.0), INT32_MIN);
  EXPECT_EQ(bk::TruncateToInt32(std::numeric_limits<double>::infinity()), INT32_MIN);
  EXPECT_EQ(bk::TruncateToInt32(std::nan("")), INT32_MIN);
  EXPECT_EQ(bk::TruncateToInt32(-0.9), 0);
}

TEST(ValueTest, PointAndRectConversions) {
  struct Case {
    const char* name;
    Value value;
    bk::Point point;
    bk::Rect rect;
  };
  // Text is read as comma-separated numbers, with blanks and signs allowed and missing coordinates
  // left 0. Reading stops at the first thing that is not a number, so "1 2" yields only 1 and a
  // leading word yields all zeros. An oversized number in text saturates to INT32_MAX. An integer
  // fills every coordinate, a number gives a truncated point but a zero rect, and a point repeats
  // x and y as right and bottom.
  const Case cases[] = {
      {"TwoNumbers", Text("12,34"), {12, 34}, {12, 34, 0, 0}},
      {"OneNumber", Text("12"), {12, 0}, {12, 0, 0, 0}},
      {"BlanksAndSigns", Text(" 12 , -34 ,+5,6"), {12, -34}, {12, -34, 5, 6}},
      {"MissingComma", Text("1 2"), {1, 0}, {1, 0, 0, 0}},
      {"WordFirst", Text("a,3"), {0, 0}, {0, 0, 0, 0}},
      {"HugeNumberSaturates", Text("99999999999,1"), {INT32_MAX, 1}, {INT32_MAX, 1, 0, 0}},
      {"Integer", Int(5), {5, 5}, {5, 5, 5, 5}},
      {"Number", Num(2.9), {2, 2}, {0, 0, 0, 0}},
      {"Point", Value::FromPoint({3, 4}), {3, 4}, {3, 4, 3, 4}},
      {"Rect", Value::FromRect({1, 2, 3, 4}), {1, 2}, {1, 2, 3, 4}},
      {"Item", Value::FromItem(3), {0, 0}, {0, 0, 0, 0}},
      {"List", Value::NewList(), {0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    bk::Point p = bk::ToPoint(c.value);
    bk::Rect r = bk::ToRect(c.value);
    EXPECT_EQ(p.x, c.point.x) << c.name;
    EXPECT_EQ(p.y, c.point.y) << c.name;
    EXPECT_EQ(r.left, c.rect.left) << c.name;
    EXPECT_EQ(r.top, c.rect.top) << c.name;
    EXPECT_EQ(r.right, c.rect.right) << c.name;
    EXPECT_EQ(r.bottom, c.rect.bottom) << c.name;
  }
}

TEST(ValueTest, TextForms) {
  OneItem items;
  Value itemWithText = Value::FromItem(99);
  itemWithText.text = "kept";
  struct Case {
    const char* name;
    Value value;
    const char* text;
    const char* engineText;
  };
  // Numbers take their shortest form (0.5, 1e+20), and points and rects join with ", ". Plain
  // ToText shows an item's text field, empty unless set. The item-aware form shows the live item's
  // name, or empty text for an item the lookup does not find, even when its text is set.
  const Case cases[] = {
      {"Text", Text("a b"), "a b", "a b"},
      {"Integer", Int(-42), "-42", "-42"},
      {"Half", Num(0.5), "0.5", "0.5"},
      {"LargeNumber", Num(1e20), "1e+20", "1e+20"},
      {"Point", Value::FromPoint({3, -4}), "3, -4", "3, -4"},
      {"Rect", Value::FromRect({1, 2, 3, 4}), "1, 2, 3, 4", "1, 2, 3, 4"},
      {"LiveItem", Value::FromItem(7), "", "Door"},
      {"GoneItemShowsNoName", itemWithText, "kept", ""},
      {"List", Value::NewList(), "", ""},
      {"UnknownType", OtherType(), "member", "member"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bk::ToText(c.value), c.text) << c.name;
    EXPECT_EQ(bk::ValueToText(c.value, items), c.engineText) << c.name;
  }
}

TEST(ValueTest, RectOfNamedItem) {
  OneItem items;
  // RectOf uses the found item's rect for a handle or a name and otherwise falls back to the plain
  // rect conversion. Integer 12 is Door's id, but OneItem does not find by id, so it becomes {12,
  // 12, 12, 12}.
  auto left = [&](const Value& v) { return bk::RectOf(v, items).left; };
  EXPECT_EQ(left(Text("Door")), 1);
  EXPECT_EQ(left(Value::FromItem(7)), 1);
  EXPECT_EQ(left(Text("9,9,9,9")), 9);
  EXPECT_EQ(left(Int(12)), 12) << "an integer is not an item id here";
}

TEST(ValueTest, EqualsRules) {
  OneItem items;
  auto list = Value::NewList();
  struct Case {
    const char* name;
    Value a;
    Value b;
    bool equal;
  };
  // An integer equals text only when the text is wholly numeric. Two texts always compare as text,
  // ignoring case, so "5.0" differs from "5". Integers and numbers compare numerically, and lists
  // compare by identity. A point converts to integer 0 against an integer and to its "1, 2" text
  // against text. A live item equals its id and its name in any case. Item 8, which the lookup
  // does not know, equals 0 but not 12 or empty text, and an item never equals a number.
  const Case cases[] = {
      {"IntegerAndNumericText", Int(5), Text("5"), true},
      {"IntegerAndTextWithSuffix", Int(5), Text("5x"), false},
      {"TextsDifferingInCase", Text("Door"), Text("dOOR"), true},
      {"NumericTextsCompareAsTexts", Text("5.0"), Text("5"), false},
      {"NumberAndNumericText", Num(0.5), Text("0.50"), true},
      {"IntegerAndNumber", Int(5), Num(5.0), true},
      {"NumberAndWord", Num(0.5), Text("0.5x"), false},
      {"SamePoints", Value::FromPoint({1, 2}), Value::FromPoint({1, 2}), true},
      {"DifferentPoints", Value::FromPoint({1, 2}), Value::FromPoint({2, 1}), false},
      {"SameRects", Value::FromRect({1, 2, 3, 4}), Value::FromRect({1, 2, 3, 4}), true},
      {"DifferentRects", Value::FromRect({1, 2, 3, 4}), Value::FromRect({1, 2, 3, 5}), false},
      {"SameList", list, list, true},
      {"EqualButDistinctLists", Value::NewList(), Value::NewList(), false},
      {"PointAndZeroCompareAsIntegers", Value::FromPoint({1, 2}), Int(0), true},
      {"PointAndText", Value::FromPoint({1, 2}), Text("1, 2"), true},
      {"SameItems", Value::FromItem(7), Value::FromItem(7), true},
      {"DifferentItems", Value::FromItem(7), Value::FromItem(8), false},
      {"ItemAndItsId", Value::FromItem(7), Int(12), true},
      {"IdAndItem", Int(12), Value::FromItem(7), true},
      {"ItemAndOtherId", Value::FromItem(7), Int(13), false},
      {"GoneItemAndZero", Value::FromItem(8), Int(0), true},
      {"GoneItemAndId", Value::FromItem(8), Int(12), false},
      {"ItemAndItsNameInOtherCase", Value::FromItem(7), Text("DOOR"), true},
      {"GoneItemAndName", Value::FromItem(8), Text(""), false},
      {"ItemAndNumber", Value::FromItem(7), Num(12), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bk::Equals(c.a, c.b, items), c.equal) << c.name;
}

TEST(ListTest, CopiesShareTheList) {
  Value a = Value::NewList();
  // Copying a Value copies the list handle, so a push through b is seen through a.
  Value b = a;
  b.list->elements.push_back(Int(4));
  ASSERT_EQ(a.list->elements.size(), 1u);
  EXPECT_EQ(a.list->elements[0].integer, 4);
}

TEST(ListTest, CycleDetection) {
  Value outer = Value::NewList();
  Value inner = Value::NewList();
  outer.list->elements.push_back(inner);
  // WouldCycle is true when the value is the list or holds it at any depth; inner does not hold
  // outer, and a non-list value never cycles.
  EXPECT_TRUE(bk::WouldCycle(outer, outer.list.get()));
  EXPECT_TRUE(bk::WouldCycle(outer, inner.list.get()));
  EXPECT_FALSE(bk::WouldCycle(inner, outer.list.get()));
  EXPECT_FALSE(bk::WouldCycle(Int(1), outer.list.get()));
}

TEST(ListTest, DeepNestingIsReleasedWithoutRecursion) {
  // On the Windows main thread's stack: releasing level by level recursively would overflow it.
  testing_support::RunOnStack(testing_support::kSmallStack, [] {
    Value v = Value::NewList();
    const std::weak_ptr<bk::List> innermost = v.list;
    // A million nested levels; the weak pointer to the innermost list shows whether releasing the
    // outermost value reaches the bottom.
    for (int i = 0; i < 1'000'000; ++i) {
      Value outer = Value::NewList();
      outer.list->elements.push_back(std::move(v));
      v = std::move(outer);
    }
    // Before the reassignment, the chain of outer lists still keeps the innermost one alive.
    ASSERT_FALSE(innermost.expired());
    v = Int(0);
    EXPECT_TRUE(innermost.expired()) << "every level is released, down to the innermost";
  });
}

TEST(CodeModuleTest, NewStringsTakeTheLowestFreeOffsetFromF000) {
  bk::CodeModule module;
  // Offset 0 and 0xF001 are taken on load, so the first new string gets 0xF000 and the next skips
  // to 0xF002.
  module.Load(std::vector<uint8_t>{1, 2}, {{0, "page"}, {0xF001, "taken"}});
  EXPECT_EQ(module.code, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(module.AddString("a"), 0xF000);
  EXPECT_EQ(module.AddString("a"), 0xF002) << "identical strings are not shared";
  ASSERT_NE(module.FindString(0), nullptr);
  EXPECT_EQ(*module.FindString(0), "page");
  // An offset with no string gives null rather than an empty string.
  EXPECT_EQ(module.FindString(5), nullptr);
}

TEST(CodeModuleTest, FullCompiledRangeFallsBackToLowOffsets) {
  bk::CodeModule module;
  // All 4096 offsets from 0xF000 to 0xFFFF get filled; the counter is 32-bit so that it can pass
  // 0xFFFF and end the loop.
  for (uint32_t offset = 0xF000; offset <= 0xFFFF; ++offset)
    module.strings[static_cast<uint16_t>(offset)] = "x";
  module.strings[0] = "first";
  // With that range full, the lowest free offset is searched from 0; 0 holds "first", so the new
  // string gets 1 and "first" stays.
  EXPECT_EQ(module.AddString("new"), 1);
  EXPECT_EQ(*module.FindString(0), "first");
}

}  // namespace

#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bk {

class BKXObject;
struct List;

// The type numbers are part of the book's data (saved values, tool output), so they are fixed.
// A Value may carry a number above 7 when it comes from elsewhere; the conversions treat such
// values as "other".
enum class ValueType : int32_t {
  String = 0,
  Integer = 1,
  Number = 2,
  Point = 3,
  Rect = 4,
  Item = 5,
  Object = 6,
  List = 7,
};

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// Right and bottom are exclusive.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const Rect&) const = default;
  [[nodiscard]] bool Contains(int64_t x, int64_t y) const {
    return left <= x && x < right && top <= y && y < bottom;
  }
};

// The smallest rectangle that holds both.
inline Rect Union(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Two's-complement arithmetic: the book's integers wrap instead of overflowing.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapNeg(int32_t v) {
  return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
}

// The script's dynamically typed value. Every member exists side by side and only the one that
// belongs to `type` is meaningful; a copy copies all of them, and shares the list and the
// extension object with the original. A default Value is the integer 0.
struct Value {
  ValueType type = ValueType::Integer;
  int32_t integer = 0;
  double number = 0;
  std::string text;
  Point point;
  Rect rect;
  uint64_t item = 0;  // engine handle of an item; 0 = none
  std::shared_ptr<BKXObject> object;
  std::shared_ptr<List> list;

  // Provided, not defaulted: a value-initialised Value (every new stack slot) then sets its
  // members one by one instead of first clearing the whole object, padding included.
  Value() noexcept {}

  static Value FromInt(int32_t v);
  static Value FromBool(bool v) { return FromInt(v ? 1 : 0); }
  static Value FromNumber(double v);
  static Value FromText(std::string v);
  static Value FromPoint(Point v);
  static Value FromRect(Rect v);
  static Value FromItem(uint64_t handle);
  static Value FromObject(std::shared_ptr<BKXObject> v);
  static Value FromList(std::shared_ptr<List> v);
  // A value holding a new empty list.
  static Value NewList();

  [[nodiscard]] bool IsList() const { return type == ValueType::List && list != nullptr; }
};

// The arguments of a built-in call as the built-in tables read them: one past the last reads as
// the integer 0. A view: the values must outlive it.
class Args {
 public:
  explicit Args(std::span<const Value> values) : values_(values) {}
  const Value& operator[](size_t i) const { return i < values_.size() ? values_[i] : Missing(); }
  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  const Value& back() const { return values_.empty() ? Missing() : values_.back(); }

 private:
  static const Value& Missing();

  std::span<const Value> values_;
};

// A growable sequence of values, always held through a shared pointer; lists nest.
struct List {
  std::vector<Value> elements;

  List() = default;
  explicit List(std::vector<Value> values) : elements(std::move(values)) {}
  List(const List&) = default;
  List& operator=(const List&) = default;
  // Releases nested lists without recursion, so a deeply nested list cannot exhaust the stack.
  ~List();
};

// True when storing `v` into `container` would make a list contain itself (directly or
// through nested lists). `visited` counts the elements looked at, for callers that meter work.
[[nodiscard]] bool WouldCycle(const Value& v, const List* container, uint64_t* visited = nullptr);

// Conversions of the script language. A numeric string is a non-empty text that the C
// function strtod reads completely.
[[nodiscard]] bool IsNumeric(const Value& v);
[[nodiscard]] bool IsFalse(const Value& v);
[[nodiscard]] inline bool IsTrue(const Value& v) {
  return !IsFalse(v);
}
int32_t ToInt(const Value& v);
double ToNumber(const Value& v);
Point ToPoint(const Value& v);
Rect ToRect(const Value& v);
std::string ToText(const Value& v);

// Truncates toward zero; NaN and values outside the 32-bit range give INT32_MIN, as the x86
// conversion the book's scripts were written against does.
int32_t TruncateToInt32(double v);

// The item facts that the engine-aware conversions need.
struct ItemFacts {
  uint64_t handle = 0;
  int32_t id = 0;
  std::string name;
  Rect rect;
};

// Finds the live item a value names, the way the engine's ItemFromValue does: an integer above
// 0 is an id, an item reference a handle, a non-empty string a name (ignoring case). Nothing for
// any other value or when no live item matches.
class ItemLookup {
 public:
  virtual ~ItemLookup() = default;
  [[nodiscard]] virtual std::optional<ItemFacts> FindItem(const Value& v) const = 0;
};

// ToText, except that an item reference becomes the name of its item (empty when it is gone).
std::string ValueToText(const Value& v, const ItemLookup& items);
// The rect of the item named by a string or an item reference; ToRect otherwise (also for a
// string that names no item).
Rect RectOf(const Value& v, const ItemLookup& items);
// The comparison of ==, != and the list search.
[[nodiscard]] bool Equals(const Value& a, const Value& b, const ItemLookup& items);

}  // namespace bk

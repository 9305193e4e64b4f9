/*
 * Builds the script's dynamic Values and converts them between the language's types. Each
 * constructor sets the type tag and the one member that tag selects. The conversions switch on the
 * tag, reading strings through a whole-text strtod or a comma-separated integer scanner. Lists are
 * shared by pointer, so their destructor releases nesting level by level, and WouldCycle keeps a
 * store from making a list reach itself. ValueToText, RectOf and Equals ask an ItemLookup about
 * item references and names, and otherwise fall back to the plain conversions.
 */
#include "script/value.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <unordered_set>
#include <utility>

#include "base/print.h"
#include "base/text.h"

namespace bk {

// A function-local static, so a read past the last argument gets a reference that stays valid for
// the whole run; being default-constructed, it is the integer 0.
const Value& Args::Missing() {
  static const Value kMissing;
  return kMissing;
}

Value Value::FromInt(int32_t v) {
  Value out;
  out.integer = v;
  return out;
}

Value Value::FromNumber(double v) {
  Value out;
  out.type = ValueType::Number;
  out.number = v;
  return out;
}

Value Value::FromText(std::string v) {
  Value out;
  out.type = ValueType::String;
  out.text = std::move(v);
  return out;
}

Value Value::FromPoint(Point v) {
  Value out;
  out.type = ValueType::Point;
  out.point = v;
  return out;
}

Value Value::FromRect(Rect v) {
  Value out;
  out.type = ValueType::Rect;
  out.rect = v;
  return out;
}

Value Value::FromItem(uint64_t handle) {
  Value out;
  out.type = ValueType::Item;
  out.item = handle;
  return out;
}

Value Value::FromObject(std::shared_ptr<BKXObject> v) {
  Value out;
  out.type = ValueType::Object;
  out.object = std::move(v);
  return out;
}

Value Value::FromList(std::shared_ptr<List> v) {
  Value out;
  out.type = ValueType::List;
  out.list = std::move(v);
  return out;
}

Value Value::NewList() {
  return FromList(std::make_shared<List>());
}

List::~List() {
  // Nested lists that only this one holds are detached and destroyed here, one level at a
  // time, instead of through a chain of destructor calls as deep as the nesting.
  std::vector<std::shared_ptr<List>> pending;
  auto detach = [&pending](std::vector<Value>& values) {
    for (Value& v : values) {
      // Moving the pointer out leaves the element null, so destroying `elements` later no longer
      // releases that child from inside this destructor. A list also held elsewhere (use count
      // above 1) stays put and only loses one owner.
      if (v.list && v.list.use_count() == 1) pending.push_back(std::move(v.list));
    }
  };
  detach(elements);
  while (!pending.empty()) {
    // `next` is destroyed at the end of this pass with its sole-owned children already moved out,
    // so its own destructor meets only null or shared lists and goes one level deep.
    std::shared_ptr<List> next = std::move(pending.back());
    pending.pop_back();
    detach(next->elements);
  }
}

// Walks depth first through every list reachable from `v`, each list once thanks to `seen`, and
// returns true as soon as it meets `container`. Example: if A holds B, storing B into A is fine,
// but storing A into B finds B among A's elements and returns true. A non-list value or a null
// container never counts as a cycle.
bool WouldCycle(const Value& v, const List* container, uint64_t* visited) {
  if (!v.IsList() || container == nullptr) return false;
  std::vector<const List*> todo{v.list.get()};
  std::unordered_set<const List*> seen{v.list.get()};
  while (!todo.empty()) {
    const List* list = todo.back();
    todo.pop_back();
    if (list == container) return true;
    if (visited) *visited += list->elements.size();
    for (const Value& e : list->elements) {
      if (e.IsList() && seen.insert(e.list.get()).second) todo.push_back(e.list.get());
    }
  }
  return false;
}

namespace {

// strtod over the whole text; nothing when the text is empty or has anything after the number.
std::optional<double> ParseWholeNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const char* begin = text.c_str();
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  if (end != begin + text.size()) return std::nullopt;
  return v;
}

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Reads the fields of a scanf format made of " %d" and " , %d" parts: blanks, an optional sign
// and at least one digit per field, a comma between fields. Fields after the first failure
// stay 0; values beyond 32 bits saturate.
void ScanInts(const std::string& text, int32_t* fields, size_t count) {
  size_t i = 0;
  for (size_t f = 0; f < count; ++f) {
    while (i < text.size() && IsBlank(text[i]))
      ++i;
    if (f > 0) {
      if (i >= text.size() || text[i] != ',') return;
      ++i;
      while (i < text.size() && IsBlank(text[i]))
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return;
    int64_t v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      // Digits stop accumulating once the value passes INT32_MAX, which keeps it well inside int64
      // for any length of digit run; "-2147483648" reaches 2147483648, is negated and lands
      // exactly on INT32_MIN.
      if (v <= INT32_MAX) v = v * 10 + (text[i] - '0');
      ++i;
    }
    if (negative) v = -v;
    fields[f] = static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
  }
}

}  // namespace

int32_t TruncateToInt32(double v) {
  // The range test is negated so that NaN, which fails every comparison, also returns INT32_MIN;
  // both bounds are exclusive, so -2147483648.9 still truncates to INT32_MIN and 2147483647.9 to
  // 2147483647.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool IsNumeric(const Value& v) {
  switch (v.type) {
    case ValueType::String:
      return ParseWholeNumber(v.text).has_value();
    case ValueType::Integer:
    case ValueType::Number:
      return true;
    default:
      return false;
  }
}

bool IsFalse(const Value& v) {
  switch (v.type) {
    case ValueType::String: {
      if (v.text.empty()) return true;
      // A numeric string is false only when it reads as zero. "0", "0.0" and " 0" are false
      // because strtod skips leading blanks; "abc" and "0 " are true because they do not parse
      // whole.
      std::optional<double> n = ParseWholeNumber(v.text);
      return n && *n == 0;
    }
    case ValueType::Integer:
      return v.integer == 0;
    case ValueType::Number:
      return v.number == 0;
    case ValueType::Point:
    case ValueType::Rect:
      return false;
    case ValueType::Item:
      return v.item == 0;
    case ValueType::Object:
      return v.object == nullptr;
    case ValueType::List:
      return v.list == nullptr;
  }
  return false;
}

int32_t ToInt(const Value& v) {
  switch (v.type) {
    case ValueType::String: {
      std::optional<double> n = ParseWholeNumber(v.text);
      return n ? TruncateToInt32(*n) : 0;
    }
    case ValueType::Integer:
      return v.integer;
    case ValueType::Number:
      return TruncateToInt32(v.number);
    case ValueType::Item:
      // An item reference becomes 1 or 0 depending on whether it holds a handle, not the item's
      // id.
      return v.item != 0 ? 1 : 0;
    default:
      return 0;
  }
}

double ToNumber(const Value& v) {
  if (v.type == ValueType::Number) return v.number;
  if (v.type == ValueType::String) {
    if (std::optional<double> n = ParseWholeNumber(v.text)) return *n;
  }
  // Integers, items and every other type go through ToInt, so an item reference gives 1.0 and a
  // point gives 0.0.
  return ToInt(v);
}

Point ToPoint(const Value& v) {
  switch (v.type) {
    case ValueType::String: {
      int32_t f[2] = {0, 0};
      // Missing or unreadable fields stay 0: "3, 4" gives {3, 4}, "3" gives {3, 0} and "x" gives
      // {0, 0}.
      ScanInts(v.text, f, 2);
      return {f[0], f[1]};
    }
    case ValueType::Integer:
      return {v.integer, v.integer};
    case ValueType::Number: {
      int32_t t = TruncateToInt32(v.number);
      return {t, t};
    }
    case ValueType::Point:
      return v.point;
    case ValueType::Rect:
      return {v.rect.left, v.rect.top};
    default:
      return {};
  }
}

Rect ToRect(const Value& v) {
  switch (v.type) {
    case ValueType::String: {
      int32_t f[4] = {0, 0, 0, 0};
      ScanInts(v.text, f, 4);
      return {f[0], f[1], f[2], f[3]};
    }
    case ValueType::Integer:
      return {v.integer, v.integer, v.integer, v.integer};
    case ValueType::Point:
      return {v.point.x, v.point.y, v.point.x, v.point.y};
    case ValueType::Rect:
      return v.rect;
    default:
      return {};
  }
}

std::string ToText(const Value& v) {
  switch (v.type) {
    case ValueType::String:
      return v.text;
    case ValueType::Integer:
      return std::to_string(v.integer);
    case ValueType::Number:
      return port::Format("%g", v.number);
    case ValueType::Point:
      return port::Format("%d, %d", v.point.x, v.point.y);
    case ValueType::Rect:
      return port::Format("%d, %d, %d, %d", v.rect.left, v.rect.top, v.rect.right, v.rect.bottom);
    default:
      return v.text;
  }
}

std::string ValueToText(const Value& v, const ItemLookup& items) {
  if (v.type != ValueType::Item) return ToText(v);
  std::optional<ItemFacts> facts = items.FindItem(v);
  return facts ? facts->name : std::string();
}

Rect RectOf(const Value& v, const ItemLookup& items) {
  if (v.type == ValueType::String || v.type == ValueType::Item) {
    // A string that names no item falls through to ToRect, so "1, 2, 3, 4" still reads as a
    // rectangle.
    if (std::optional<ItemFacts> facts = items.FindItem(v)) return facts->rect;
  }
  return ToRect(v);
}

bool Equals(const Value& a, const Value& b, const ItemLookup& items) {
  // The checks run in order and the first matching pair decides. Two item references are equal
  // only when their handles match.
  if (a.type == ValueType::Item && b.type == ValueType::Item) return a.item == b.item;
  if (a.type == ValueType::Item || b.type == ValueType::Item) {
    const Value& ref = a.type == ValueType::Item ? a : b;
    const Value& other = a.type == ValueType::Item ? b : a;
    if (other.type == ValueType::Integer) {
      std::optional<ItemFacts> facts = items.FindItem(ref);
      // An item reference equals an integer holding its item's id; once the lookup no longer finds
      // the item, it equals only 0.
      return facts ? other.integer == facts->id : other.integer == 0;
    }
    if (other.type == ValueType::String) {
      std::optional<ItemFacts> facts = items.FindItem(ref);
      return facts && port::EqualsNoCase(other.text, facts->name);
    }
    return false;
  }
  // Two strings compare as text, ignoring case, before any numeric test. So "1.0" and "1" differ
  // here, while the integer 1 and the string "1.0" are equal by the numeric test below.
  if (a.type == ValueType::String && b.type == ValueType::String) {
    return port::EqualsNoCase(a.text, b.text);
  }
  if (IsNumeric(a) && IsNumeric(b)) return ToNumber(a) == ToNumber(b);
  // A string against a non-numeric value compares as text, so "3, 4" equals the point {3, 4}.
  if (a.type == ValueType::String || b.type == ValueType::String) {
    return port::EqualsNoCase(ValueToText(a, items), ValueToText(b, items));
  }
  if (a.type == ValueType::Point && b.type == ValueType::Point) {
    return a.point == b.point;
  }
  if (a.type == ValueType::Rect && b.type == ValueType::Rect) {
    return a.rect == b.rect;
  }
  // Two lists are equal only when they are the same shared list; their contents are not compared.
  if (a.type == ValueType::List && b.type == ValueType::List) return a.list == b.list;
  // Everything left compares by ToInt, which gives 0 for objects, points, rects and lists, so a
  // point equals the integer 0.
  return ToInt(a) == ToInt(b);
}

}  // namespace bk

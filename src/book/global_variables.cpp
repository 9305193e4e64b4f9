/*
 * Keeps the book's global script variables under lower-case names: each lookup folds ASCII
 * capitals before reaching the Globals table. NameItems rewrites item references as names before
 * the items go.
 */
#include "book/global_variables.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "book/item.h"
#include "book/item_registry.h"

namespace bk {
namespace {

bool HasUpper(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

Value& GlobalVariables::Variable(std::string_view name) {
  std::string lowered;
  // Folds only when a capital is present, so a lower-case name reaches the table without a copy.
  // `name` then views `lowered`, which lives until Get returns.
  if (HasUpper(name)) {
    lowered = port::AsciiLower(name);
    name = lowered;
  }
  return table_.Get(name);
}

bool GlobalVariables::VariableExists(std::string_view name) const {
  if (HasUpper(name)) return table_.Contains(port::AsciiLower(name));
  return table_.Contains(name);
}

void GlobalVariables::EraseVariable(std::string_view name) {
  table_.Erase(port::AsciiLower(name));
}

void GlobalVariables::NameItems(const ItemRegistry& registry) {
  auto nameOf = [&registry](uint64_t handle) -> std::string {
    const Item* item = registry.FindOwned(handle);
    return item ? item->name : std::string();
  };
  // The lambda passes itself so it can recurse. With depth 8, lists nested eight deep are still
  // entered, but a list found at depth 8 is kept as it is.
  auto convert = [&](auto& self, Value& v, int depth) -> void {
    if (v.type == ValueType::Item) {
      v = Value::FromText(nameOf(v.item));
    } else if (v.IsList() && depth < kUnloadListDepth) {
      for (Value& element : v.list->elements)
        self(self, element, depth + 1);
    }
  };
  table_.ForEach([&](const std::string&, Value& value) { convert(convert, value, 0); });
}

}  // namespace bk

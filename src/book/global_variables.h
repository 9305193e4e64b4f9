#pragma once

#include <string_view>

#include "script/globals.h"
#include "script/value.h"

namespace bk {

class ItemRegistry;

// Item references inside globals become names down to this list depth when a page unloads.
inline constexpr int kUnloadListDepth = 8;

// The book's global script variables, by lower-case name: every name is folded on the way in.
// The interpreter reaches the same table by slot (Table()).
class GlobalVariables {
 public:
  // Reading a missing one creates the integer 0.
  Value& Variable(std::string_view name);
  [[nodiscard]] bool VariableExists(std::string_view name) const;
  void EraseVariable(std::string_view name);

  Globals& Table() { return table_; }
  const Globals& Table() const { return table_; }

  // Turns every item reference into its item's name (empty when the registry no longer holds
  // the item), inside lists down to kUnloadListDepth: the items are about to go.
  void NameItems(const ItemRegistry& registry);

 private:
  Globals table_;
};

}  // namespace bk

#pragma once

#include <cstdint>
#include <vector>

#include "script/value.h"

namespace bk {

// A script extension object, held by values of type 6 through a shared pointer; it lives as
// long as a value refers to it.
class BKXObject {
 public:
  virtual ~BKXObject() = default;

  // Runs the numbered function with the arguments. Returns true when it produced `result`;
  // false leaves `result` untouched and the caller pushes nothing.
  [[nodiscard]] virtual bool Call(int32_t function, std::vector<Value>& args, Value& result) = 0;
};

}  // namespace bk

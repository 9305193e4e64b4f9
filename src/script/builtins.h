#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "script/script_host.h"
#include "script/value.h"

namespace bk {

class Item;

// The run that calls a general built-in, as the built-ins see it.
class BuiltinRun {
 public:
  virtual ~BuiltinRun() = default;
  virtual ScriptHost& Host() = 0;
  virtual Item* Self() = 0;
  // The run's value stack (the "return" built-in works on its top).
  virtual std::vector<Value>& Stack() = 0;
  // Runs the page code from `offset` for self in a nested run and returns its value; fails with
  // "exec too deep" when the nesting would pass kMaxExecDepth.
  virtual Value Exec(int32_t offset) = 0;
  // Ends the current run as if it had reached the end of script.
  virtual void EndRun() = 0;
  // Counts work against the host's step budget; may fail.
  virtual void Charge(uint64_t units) = 0;
  // Raises a script error with the message; does not return.
  [[noreturn]] virtual void Fail(const char* message) = 0;
};

// Runs general built-in `number` with the evaluated arguments. The built-ins that need no item,
// page or world are done here; every other number goes to the host's GeneralCommand hook, and
// when the host does not handle it either, "general command %d not implemented" is logged and
// NotHandled returned. `result` is meaningful when Produced is returned. `args` must stay
// unchanged while the call runs: the run's value stack (Stack()) is another vector, which a
// built-in may change.
HookResult CallGeneral(BuiltinRun& run, int32_t number, std::span<const Value> args, Value& result);

}  // namespace bk

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/stack_scale.h"
#include "script/code_module.h"
#include "script/script_host.h"
#include "script/value.h"

namespace bk {

class Item;

// Nested exec runs allowed below an outermost run; one more fails with "exec too deep".
inline constexpr int kMaxExecDepth = 64;
// Indexed writes reach at most this element; beyond it they are ignored.
inline constexpr int32_t kMaxListIndex = 4096;
// Nested expressions and runs on one host (parentheses, operands of "!", exec, eval and runs
// started by hooks). Deeper token streams fail with "nesting too deep" instead of exhausting
// the native stack.
inline constexpr int kMaxNesting = 512;
// The native stack those levels may take, from where the outermost began; more also fails with
// "nesting too deep". A level's frames differ by build type (about 2.5 KB optimised, about 8 KB
// unoptimised, more under sanitizers), so the count alone cannot keep a 1 MiB stack (the Windows
// main thread's) safe. An optimised build leaves half of it to the game and to what a hook runs
// at the deepest level; other builds scale both figures by the padding of their frames, so 64
// nested exec runs fit in each.
inline constexpr size_t kMaxNestingStack = 512 * 1024 * port::kStackScale;
// Longest text that concatenation may build; longer fails with "text too long", so that a
// doubling loop cannot exhaust memory.
inline constexpr size_t kMaxTextLength = size_t{1} << 20;

// One outermost piece of script work on the host for as long as it lives: a dispatched event
// with the blocks and runs it starts, or a run on its own. Everything inside it shares one step
// budget (ScriptHost::StepBudget); once that is spent, every run inside it fails at once and
// blocks stop, so the work ends and the game goes on. Nested activities join the outermost.
class ScriptActivity {
 public:
  explicit ScriptActivity(ScriptHost& host);
  ~ScriptActivity();
  ScriptActivity(const ScriptActivity&) = delete;
  ScriptActivity& operator=(const ScriptActivity&) = delete;

  // Counts work; false once the budget is spent.
  [[nodiscard]] bool Charge(uint64_t units);
  [[nodiscard]] bool Spent() const { return host_.budgetSpent_; }
  // True the first time it is asked after the budget was spent, so that one line is logged.
  [[nodiscard]] bool TakeReport();

 private:
  ScriptHost& host_;
};

// Runs the module's code from `offset` for `self` (may be null) against `module.engine`, as an
// outermost run: returns the value of the last expression that left one (the integer 0 when
// none did, when the offset is not inside the code or when the module has no engine). A script
// error ends the run; it is logged through the engine as the error text + " in {" + the
// printout of the code from `offset` + "}", and the result is what the run had reached. A run
// that spends the step budget logs the item's name (or "(no item)") + ": " before that line,
// once per activity; runs started after it fail silently.
// Variables and items keep every change made before the error. Never throws.
Value Run(const CodeModule& module, Item* self, size_t offset);

// Compiles the text into a temporary module bound to the host and runs it from its start for
// `self`; the module is discarded afterwards.
Value RunText(ScriptHost& host, Item* self, std::string_view text);

// IsTrue of RunText (the condition texts of script entries).
[[nodiscard]] bool RunCondition(ScriptHost& host, Item* self, std::string_view text);

// The printout of the code from `offset` that error lines carry: names, quoted strings,
// numbers, "#n" constants and "g/i/n" command numbers, every other byte as " %02x ", up to the
// end of script or until it holds 200 characters or more.
std::string CodePrintout(const CodeModule& module, size_t offset);

// The number of tokens from `offset` up to the end of script (the end token not counted).
size_t TokenCount(const CodeModule& module, size_t offset);

}  // namespace bk

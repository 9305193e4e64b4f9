#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "script/globals.h"
#include "script/value.h"

namespace bk {

class BKXObject;
class Item;
struct CodeModule;
class Interpreter;
class ScriptActivity;

// What a built-in hook did with the number it was given.
enum class HookResult {
  NotHandled,  // unknown number: the interpreter logs its "not implemented" line
  Done,        // handled, nothing to push
  Produced,    // handled, `result` is pushed
};

// The engine as the interpreter sees it. The book engine implements it; the script library
// never sees items or pages, only the opaque `Item*` of the item a script runs for ("self",
// which may be null) and the facts below. All calls happen on the engine's thread, and any of
// them may run scripts again (a hook may dispatch events), so none may keep references into the
// engine's containers across a call.
class ScriptHost : public ItemLookup {
 public:
  // The book's global variables (names in lower case). The same table for the host's whole
  // life: runs keep the slots they resolve from it.
  virtual Globals& GlobalVariables() = 0;

  // The facts of the item a script runs for: its handle (for "self"), id ("myid") and rect
  // (the no-argument rectangle of the rectangle built-ins); also for a dead item. Nothing when
  // `self` is null.
  [[nodiscard]] virtual std::optional<ItemFacts> SelfFacts(const Item* self) const = 0;

  // A uniform integer between min(a, b) and max(a, b) inclusive from the engine's generator.
  virtual int32_t RandomBetween(int32_t a, int32_t b) = 0;
  // The engine's current time in ms.
  virtual uint32_t Now() const = 0;
  // One log line, through the host's log callback.
  virtual void Log(std::string_view text) = 0;

  // The current page's code module, where "exec" runs and whose strings "eval" starts from;
  // null without a page. The module must stay alive while a run uses it.
  virtual const CodeModule* PageCode() const = 0;

  // A new extension object of the type, or null for an unknown type (the host logs that).
  virtual std::shared_ptr<BKXObject> CreateExtension(int32_t type) = 0;

  // The most work one outermost script activity (a run, or a dispatched event with the blocks
  // and runs it starts, see ScriptActivity) may do before it is stopped with "step budget
  // exhausted"; 0 for no limit. Work is one unit per token read, per block entry stepped, and
  // per element or 64 bytes of text that a built-in copies or walks. Exec nests 64 deep and can
  // branch and block jumps can loop, so without it a hostile book could run for ever.
  virtual uint64_t StepBudget() const = 0;

  // General built-ins (token 0x4D) that need items, the page, the world and view or engine
  // flags: 12, 19, 20, 23, 25, 26, 29, 35 to 41, 54 to 56, 61 to 67, 80, 81, 89, 91 to 95.
  // The interpreter handles every other number itself and offers only these and unknown numbers
  // here. `args` are the evaluated arguments in order (a missing one reads as the integer 0).
  virtual HookResult GeneralCommand(int32_t number, Item* self, std::span<const Value> args,
                                    Value& result) = 0;
  // Item commands (token 0x4E), all of them.
  virtual HookResult ItemCommand(int32_t number, Item* self, std::span<const Value> args,
                                 Value& result) = 0;
  // Notification commands (token 0x4F): queue the notification, or do nothing for an unknown
  // number. They never produce a value.
  virtual void NotifyCommand(int32_t number, Item* self, std::span<const Value> args) = 0;

 private:
  // The interpreter's own bookkeeping across every run active on this host, including runs
  // that hooks start while another run is active.
  friend class Interpreter;
  friend class ScriptActivity;
  int runNesting_ = 0;
  uintptr_t stackBase_ = 0;  // where the outermost nesting level began
  uint64_t runWork_ = 0;
  int activities_ = 0;
  bool budgetSpent_ = false;
  bool budgetReported_ = false;
  // Emptied value stacks of finished runs, kept with their capacity: the engine starts
  // thousands of short runs per second, and each would otherwise allocate its stacks anew.
  std::vector<std::vector<Value>> spareStacks_;
};

}  // namespace bk

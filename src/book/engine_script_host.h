#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "script/globals.h"
#include "script/script_host.h"
#include "script/value.h"

namespace bk {

class Engine;
class Item;
struct CodeModule;

// The step budget of one script activity: far above what any event of a real book does (a few
// thousand steps), low enough that a script that never ends stops within about a second.
inline constexpr uint64_t kScriptStepBudget = 10'000'000;

// The book engine as its scripts see it: the interpreter's ScriptHost over one engine, and the
// home of the built-ins that act on items, the page, the world and view or the engine's flags
// (engine_builtins.cpp). The engine owns one and binds its pages' code and condition texts to
// it; a tool or test may make another over the same engine to answer some facts itself. Holds
// no book state of its own beyond the code modules running through it and the step budget:
// everything else is the engine's, which must outlive it.
class EngineScriptHost : public ScriptHost {
 public:
  explicit EngineScriptHost(Engine& engine) : engine_(engine) {}
  EngineScriptHost(const EngineScriptHost&) = delete;
  EngineScriptHost& operator=(const EngineScriptHost&) = delete;

  // Runs a module's code for the item (may be null) with PageCode() answering that module
  // meanwhile, so that "exec" and "eval" inside it use its own code.
  Value RunModule(const CodeModule& module, Item* item, size_t offset);
  // Compiles the text and runs it for the item (may be null): RunText on this host.
  Value RunText(Item* item, std::string_view text);

  // GlobalVariables::Variable and EraseVariable of the engine, for tools and tests.
  Value& Variable(std::string_view name);
  void EraseVariable(std::string_view name);

  // ScriptHost.
  // The engine's variables.
  Globals& GlobalVariables() override;
  [[nodiscard]] std::optional<ItemFacts> FindItem(const Value& v) const override;
  [[nodiscard]] std::optional<ItemFacts> SelfFacts(const Item* self) const override;
  int32_t RandomBetween(int32_t a, int32_t b) override;
  uint32_t Now() const override;
  void Log(std::string_view text) override;
  // The module of the innermost RunModule, else the current page's code.
  const CodeModule* PageCode() const override;
  // 1001 is the data file (BKXDataFile); any other type is logged and answers null.
  std::shared_ptr<BKXObject> CreateExtension(int32_t type) override;
  // kScriptStepBudget unless set.
  uint64_t StepBudget() const override;
  // Limits the work of each outermost script activity (0 for none). A run or block that spends
  // it is stopped with one log line and the game goes on.
  void SetStepBudget(uint64_t units) { stepBudget_ = units; }
  HookResult GeneralCommand(int32_t number, Item* self, std::span<const Value> args,
                            Value& result) override;
  HookResult ItemCommand(int32_t number, Item* self, std::span<const Value> args,
                         Value& result) override;
  void NotifyCommand(int32_t number, Item* self, std::span<const Value> args) override;

 private:
  // Built-ins with more than a line or two of their own (engine_builtins.cpp).
  HookResult Move(Item* self, std::span<const Value> args);
  HookResult SetTiming(std::span<const Value> args);
  HookResult Hover(Item* self, std::span<const Value> args);
  void SetAnchor(Item& target, const Value& value);

  Engine& engine_;
  std::vector<const CodeModule*> codeStack_;
  uint64_t stepBudget_ = kScriptStepBudget;
};

}  // namespace bk

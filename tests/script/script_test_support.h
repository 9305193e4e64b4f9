#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "script/code_module.h"
#include "script/globals.h"
#include "script/script_host.h"
#include "script/value.h"
#include "support/script_assembler.h"

namespace script_test {

using testing_support::Assemble;

// The step budget a TestEngine starts with (the engine's own default).
inline constexpr uint64_t kTestStepBudget = 10'000'000;

// A small ScriptHost of its own, so that the interpreter's tests need no book: globals, a
// generator, a log, the items and self the test supplies, and hooks that only record their
// calls (with `handleHooks` each general and item hook answers with the integer 42; otherwise
// none is handled, as for a number no host knows).
class TestEngine : public bk::ScriptHost {
 public:
  TestEngine();

  void Seed(uint32_t seed) { random_.seed(seed); }
  void SetScriptStepBudget(uint64_t units) { budget_ = units; }
  // The global of the name (lower-cased), created as the integer 0 when missing.
  bk::Value& Variable(std::string_view name) { return variables_.Get(port::AsciiLower(name)); }
  bool VariableExists(std::string_view name) const;
  const bk::Globals& Variables() const { return variables_; }
  // The item-aware text form, with the items the test supplies.
  std::string ValueToText(const bk::Value& v) const { return bk::ValueToText(v, *this); }

  std::vector<std::string> log;
  // The page's code module, when the test gives the engine a page.
  std::optional<bk::CodeModule> page;
  // Live items the lookups find.
  std::vector<bk::ItemFacts> items;
  // The facts of the item a script runs for (the item pointer itself is never looked at).
  std::optional<bk::ItemFacts> self;
  // Recorded hook calls, "g12(1, 2)" style.
  std::vector<std::string> hookCalls;
  bool handleHooks = false;

  // Sets a page made of assembled text and returns the offset of each part.
  std::vector<size_t> SetPage(std::span<const std::string_view> parts);

  bk::Globals& GlobalVariables() override { return variables_; }
  std::optional<bk::ItemFacts> FindItem(const bk::Value& v) const override;
  std::optional<bk::ItemFacts> SelfFacts(const bk::Item* item) const override;
  int32_t RandomBetween(int32_t a, int32_t b) override;
  uint32_t Now() const override { return 0; }
  void Log(std::string_view text) override { log.emplace_back(text); }
  const bk::CodeModule* PageCode() const override { return page ? &*page : nullptr; }
  std::shared_ptr<bk::BKXObject> CreateExtension(int32_t type) override;
  uint64_t StepBudget() const override { return budget_; }
  bk::HookResult GeneralCommand(int32_t number, bk::Item* item, std::span<const bk::Value> args,
                                bk::Value& result) override;
  bk::HookResult ItemCommand(int32_t number, bk::Item* item, std::span<const bk::Value> args,
                             bk::Value& result) override;
  void NotifyCommand(int32_t number, bk::Item* item, std::span<const bk::Value> args) override;

 private:
  bk::Globals variables_;
  std::mt19937 random_;
  uint64_t budget_ = kTestStepBudget;
};

// An item pointer for scripts that run "for an item"; only its identity matters.
bk::Item* FakeSelf();

// Assembles the text into a module bound to the engine and runs it from its start.
bk::Value Eval(TestEngine& engine, std::string_view text, bk::Item* self = nullptr);

struct Global {
  std::string name;
  bk::ValueType type;
  std::string text;
};

// A script and what running it must leave: the result, every global variable and every log
// line, so that stray variables or log lines fail too.
struct ScriptCase {
  const char* name;
  const char* text;
  bk::ValueType type;
  const char* result;
  std::vector<Global> globals = {};
  std::vector<std::string> log = {};
};

void PrintTo(const ScriptCase& c, std::ostream* os);

// Runs the case's text (assembled) on a fresh engine and checks everything it lists.
void CheckCase(const ScriptCase& c);

}  // namespace script_test

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "book/engine.h"
#include "book/engine_script_host.h"
#include "script/code_module.h"
#include "script/value.h"
#include "support/script_assembler.h"

namespace script_test {

using testing_support::Assemble;

// The engine under a TestEngine; a base, so that it is built before the host over it.
struct TestEngineBook {
  explicit TestEngineBook(bk::BookHost host) : book(std::move(host)) {}
  bk::Engine book;
};

// A real engine's script host whose log lines are kept, with the few host facts the engine
// cannot have yet (a page, items, self) supplied by the test.
class TestEngine : private TestEngineBook, public bk::EngineScriptHost {
 public:
  TestEngine();

  // The engine's own operations, for the checks.
  void Seed(uint32_t seed) { book.Random().Seed(seed); }
  void SetScriptStepBudget(uint64_t units) { SetStepBudget(units); }
  bool VariableExists(std::string_view name) const { return book.Variables().VariableExists(name); }
  const bk::Globals& Variables() const { return book.Variables().Table(); }
  // The item-aware text form, with the items the test supplies.
  std::string ValueToText(const bk::Value& v) const { return bk::ValueToText(v, *this); }

  std::vector<std::string> log;
  // The page's code module, when the test gives the engine a page.
  std::optional<bk::CodeModule> page;
  // Live items the lookups find.
  std::vector<bk::ItemFacts> items;
  // The facts of the item a script runs for (the item pointer itself is never looked at).
  std::optional<bk::ItemFacts> self;
  // Recorded hook calls, "g12(1, 2)" style; with `handleHooks` each general and item hook
  // answers with the integer 42.
  std::vector<std::string> hookCalls;
  bool handleHooks = false;

  // Sets a page made of assembled text and returns the offset of each part.
  std::vector<size_t> SetPage(std::span<const std::string_view> parts);

  std::optional<bk::ItemFacts> FindItem(const bk::Value& v) const override;
  std::optional<bk::ItemFacts> SelfFacts(const bk::Item* item) const override;
  const bk::CodeModule* PageCode() const override { return page ? &*page : nullptr; }
  bk::HookResult GeneralCommand(int32_t number, bk::Item* item, std::span<const bk::Value> args,
                                bk::Value& result) override;
  bk::HookResult ItemCommand(int32_t number, bk::Item* item, std::span<const bk::Value> args,
                             bk::Value& result) override;
  void NotifyCommand(int32_t number, bk::Item* item, std::span<const bk::Value> args) override;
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

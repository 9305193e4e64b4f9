/*
 * Connects the interpreter to the engine: variable, item, random, time and log requests are passed
 * to the engine's parts. Running modules are kept on a stack, so PageCode reports the module being
 * run and falls back to the current page's code when none is.
 */
#include "book/engine_script_host.h"

#include "base/print.h"
#include "book/bkx_data_file.h"
#include "book/engine.h"
#include "book/item.h"
#include "book/page.h"
#include "script/interpreter.h"

namespace bk {

Value EngineScriptHost::RunModule(const CodeModule& module, Item* item, size_t offset) {
  // The push and pop around the run make nested runs report the innermost module, then restore the
  // outer one.
  codeStack_.push_back(&module);
  Value result = bk::Run(module, item, offset);
  codeStack_.pop_back();
  return result;
}

Value EngineScriptHost::RunText(Item* item, std::string_view text) {
  return bk::RunText(*this, item, text);
}

Value& EngineScriptHost::Variable(std::string_view name) {
  return engine_.Variables().Variable(name);
}

void EngineScriptHost::EraseVariable(std::string_view name) {
  engine_.Variables().EraseVariable(name);
}

Globals& EngineScriptHost::GlobalVariables() {
  return engine_.Variables().Table();
}

// Gives the interpreter an item's handle, id, name and rectangle, or nothing when the value names
// no item.
std::optional<ItemFacts> EngineScriptHost::FindItem(const Value& v) const {
  const Item* item = engine_.Registry().ItemFromValue(v);
  if (!item) return std::nullopt;
  return ItemFacts{item->handle, item->id, item->name, item->rect};
}

std::optional<ItemFacts> EngineScriptHost::SelfFacts(const Item* self) const {
  if (!self) return std::nullopt;
  return ItemFacts{self->handle, self->id, self->name, self->rect};
}

int32_t EngineScriptHost::RandomBetween(int32_t a, int32_t b) {
  return engine_.Random().Between(a, b);
}

uint32_t EngineScriptHost::Now() const {
  return engine_.Now();
}

void EngineScriptHost::Log(std::string_view text) {
  engine_.Channel().Log(text);
}

const CodeModule* EngineScriptHost::PageCode() const {
  if (!codeStack_.empty()) return codeStack_.back();
  const Page* page = engine_.Pages().Current();
  return page ? &page->code : nullptr;
}

// Only the BKX data file type can be created; any other type is logged and yields null.
std::shared_ptr<BKXObject> EngineScriptHost::CreateExtension(int32_t type) {
  if (type == BKXDataFile::kType) return std::make_shared<BKXDataFile>(engine_);
  Log(port::Format("bkxcreate(%d): unknown BKX type", type));
  return nullptr;
}

uint64_t EngineScriptHost::StepBudget() const {
  return stepBudget_;
}

}  // namespace bk

#include "book/engine.h"

#include <algorithm>
#include <utility>

#include "base/print.h"
#include "base/text.h"
#include "book/bkx_data_file.h"

namespace bk {
namespace {

bool HasUpper(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

Engine::Engine(BookHost host) : host_(std::move(host)) {
  // Seeded once per engine from the system's non-deterministic source; Seed() replaces it.
  std::random_device device("default");
  random_.seed(device());
}

Value& Engine::Variable(std::string_view name) {
  std::string lowered;
  if (HasUpper(name)) {
    lowered = port::AsciiLower(name);
    name = lowered;
  }
  auto it = variables_.find(name);
  if (it == variables_.end()) it = variables_.emplace(std::string(name), Value()).first;
  return it->second;
}

bool Engine::VariableExists(std::string_view name) const {
  if (HasUpper(name)) return variables_.count(port::AsciiLower(name)) != 0;
  return variables_.find(name) != variables_.end();
}

void Engine::EraseVariable(std::string_view name) {
  auto it = variables_.find(port::AsciiLower(name));
  if (it != variables_.end()) variables_.erase(it);
}

std::string Engine::ValueToText(const Value& v) const {
  return bk::ValueToText(v, *this);
}

Rect Engine::RectOf(const Value& v) const {
  return bk::RectOf(v, *this);
}

int32_t Engine::RandomBetween(int32_t a, int32_t b) {
  if (a == b) return a;
  std::uniform_int_distribution<int32_t> range(std::min(a, b), std::max(a, b));
  return range(random_);
}

std::string Engine::ResolveScriptFile(const std::string& fileName) const {
  return host_.resolveScriptFile ? host_.resolveScriptFile(fileName) : fileName;
}

void Engine::Log(std::string_view text) {
  if (host_.log) host_.log(std::string(text));
}

// The engine has no items and no pages yet: lookups find nothing and the built-ins that need
// them are not handled, so scripts log them as not implemented.
std::optional<ItemFacts> Engine::FindItem(const Value&) const {
  return std::nullopt;
}

std::optional<ItemFacts> Engine::SelfFacts(const Item*) const {
  return std::nullopt;
}

const CodeModule* Engine::PageCode() const {
  return nullptr;
}

std::shared_ptr<BKXObject> Engine::CreateExtension(int32_t type) {
  if (type == BKXDataFile::kType) return std::make_shared<BKXDataFile>(*this);
  Log(port::Format("bkxcreate(%d): unknown BKX type", type));
  return nullptr;
}

HookResult Engine::GeneralCommand(int32_t, Item*, std::span<const Value>, Value&) {
  return HookResult::NotHandled;
}

HookResult Engine::ItemCommand(int32_t, Item*, std::span<const Value>, Value&) {
  return HookResult::NotHandled;
}

void Engine::NotifyCommand(int32_t, Item*, std::span<const Value>) {
}

}  // namespace bk

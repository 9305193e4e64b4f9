#include "book/bkx_data_file.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "base/file_io.h"
#include "base/print.h"
#include "base/text.h"
#include "book/engine.h"
#include "platform/safe_save.h"
#include "script/code_module.h"
#include "script/compile.h"
#include "script/tokens.h"

namespace bk {

std::vector<DataSection> ParseDataFile(std::string_view text) {
  std::vector<DataSection> sections;
  // Reopening looks sections up by lower-case name, so a file of many sections parses in
  // n log n rather than n squared.
  std::map<std::string, size_t, std::less<>> byName;
  DataSection* current = nullptr;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line = port::TrimBlanks(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string_view name = line.substr(1, line.size() - 2);
      auto [it, added] = byName.try_emplace(port::AsciiLower(name), sections.size());
      if (added) sections.push_back({std::string(name), {}});
      current = &sections[it->second];
      continue;
    }
    size_t equals = line.find('=');
    if (!current || equals == std::string_view::npos) continue;
    std::string_view value = port::TrimBlanks(line.substr(equals + 1));
    if (!value.empty() && value.back() == ';') value.remove_suffix(1);
    current->entries.push_back(
        {std::string(port::TrimBlanks(line.substr(0, equals))), std::string(value)});
  }
  return sections;
}

std::string FormatDataFile(std::span<const DataSection> sections) {
  std::string out;
  for (const DataSection& section : sections) {
    out += '[';
    out += section.name;
    out += "]\r\n";
    for (const DataEntry& entry : section.entries) {
      out += entry.key;
      out += '=';
      out += entry.value;
      out += ";\r\n";
    }
    out += "\r\n";
  }
  return out;
}

namespace {

// Script strings have no escapes, and a loaded value runs as script: a text with both quote
// kinds is written as pieces joined by the script's concatenation, each piece closed by the
// quote kind it does not contain, so no text can end its literal early.
void AppendQuotedText(std::string& out, std::string_view text) {
  bool hasDouble = false;
  bool hasSingle = false;
  std::string piece;
  bool first = true;
  auto flush = [&] {
    char quote = hasDouble ? '\'' : '"';
    if (!first) out += " & ";
    out += quote;
    out += piece;
    out += quote;
    piece.clear();
    hasDouble = hasSingle = false;
    first = false;
  };
  for (char c : text) {
    // A line feed would end the entry's line; no script literal can hold one.
    if (c == '\n') continue;
    if ((c == '"' && hasSingle) || (c == '\'' && hasDouble)) flush();
    hasDouble = hasDouble || c == '"';
    hasSingle = hasSingle || c == '\'';
    piece += c;
  }
  flush();
}

// Number literals of script text keep 16 bits, so an integer beyond them is written as
// hi * 256 * 256 + lo with hi = v >> 16 and 0 <= lo < 65536: every literal fits, every partial
// result stays inside 32 bits, and the arithmetic gives back exactly v.
void AppendIntegerText(std::string& out, int32_t v) {
  constexpr int32_t kLiteralMax = 0xFFFF;
  if (v >= -kLiteralMax && v <= kLiteralMax) {
    out += std::to_string(v);
    return;
  }
  out += std::to_string(v >> 16);
  out += " * 256 * 256 + ";
  out += std::to_string(v & kLiteralMax);
}

void AppendScalarText(std::string& out, const Value& v, const ItemLookup& items) {
  if (v.type == ValueType::Integer) {
    AppendIntegerText(out, v.integer);
    return;
  }
  if (v.type == ValueType::Number) {
    out += ToText(v);
    return;
  }
  AppendQuotedText(out, ValueToText(v, items));
}

}  // namespace

bool IsPlainName(std::string_view key) {
  auto nameChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  if (key.empty() || (key.front() >= '0' && key.front() <= '9')) return false;
  if (!std::all_of(key.begin(), key.end(), nameChar)) return false;
  // Words of the language (true, false, the named built-ins) do not compile to a name, and
  // self names the running item.
  CodeModule module;
  Compile(module, key);
  return module.code.size() == 4 && module.code[0] == token::kIdentifier &&
         module.code[3] == token::kEnd && !port::EqualsNoCase(key, "self");
}

std::optional<std::string> ValueText(const Value& v, const ItemLookup& items) {
  // Lists nest without limit, so they are walked with a stack of our own rather than by
  // recursion.
  struct Open {
    const List* list;
    size_t next;
  };
  std::vector<Open> open;
  std::string out;
  const Value* pending = &v;
  for (;;) {
    if (pending) {
      if (pending->IsList()) {
        out += '[';
        open.push_back({pending->list.get(), 0});
      } else {
        AppendScalarText(out, *pending, items);
      }
      pending = nullptr;
      if (out.size() > kMaxValueText) return std::nullopt;
    }
    if (open.empty()) return out;
    Open& top = open.back();
    if (top.next == top.list->elements.size()) {
      out += ']';
      open.pop_back();
      continue;
    }
    if (top.next > 0) out += ", ";
    pending = &top.list->elements[top.next++];
  }
}

BKXDataFile::BKXDataFile(Engine& engine) : engine_(&engine) {
}

bool BKXDataFile::Call(int32_t function, std::vector<Value>& values, Value& result) {
  const Args args(values);
  switch (function) {
    case 1:
      Open(bk::ValueToText(args[0], engine_->Script()));
      return false;
    case 3:
      currentSection_ = bk::ValueToText(args[0], engine_->Script());
      CurrentOrNewSection();
      Save();
      return false;
    case 4: {
      auto names = std::make_shared<List>();
      for (const DataSection& section : sections_)
        names->elements.push_back(Value::FromText(section.name));
      result = Value::FromList(std::move(names));
      return true;
    }
    case 5:
      currentSection_ = bk::ValueToText(args[0], engine_->Script());
      return false;
    case 7:
      SetEntry(bk::ValueToText(args[0], engine_->Script()), args[1]);
      return false;
    case 8:
      LoadCurrentSection();
      RepairProgress();
      return false;
    case 10:
      std::erase_if(sections_, [this](const DataSection& section) {
        return port::EqualsNoCase(section.name, currentSection_);
      });
      Save();
      return false;
    case 14:
      result = Value::FromBool(FindSection(currentSection_) != nullptr);
      return true;
    default:
      engine_->Channel().Log(port::Format("BKX data file call %d not implemented", function));
      return false;
  }
}

void BKXDataFile::Open(const std::string& name) {
  path_ = engine_->Channel().ResolveScriptFile(name);
  sections_.clear();
  unreadable_ = false;
  if (path_.empty()) return;
  std::filesystem::path path = port::PathFromUtf8(path_);
  std::error_code ec;
  if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found) return;
  std::optional<std::string> text = port::ReadTextFile(path);
  if (!text) {
    unreadable_ = true;
    engine_->Channel().Log(port::Format("BKX data file: cannot read %s", path_.c_str()));
    return;
  }
  sections_ = ParseDataFile(*text);
}

void BKXDataFile::SetEntry(const std::string& key, const Value& value) {
  if (!IsPlainName(key)) {
    std::string shown = key;
    // One log line, whatever the key holds.
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return c == '\n' || c == '\r'; }, '?');
    engine_->Channel().Log(
        port::Format("BKX data file: key \"%s\" is not a name, not stored", shown.c_str()));
    return;
  }
  std::optional<std::string> text = ValueText(value, engine_->Script());
  if (!text) {
    engine_->Channel().Log(
        port::Format("BKX data file: value of %s too long to store", key.c_str()));
    return;
  }
  DataSection& section = CurrentOrNewSection();
  bool found = false;
  for (DataEntry& entry : section.entries) {
    if (port::EqualsNoCase(entry.key, key)) {
      entry.value = *text;
      found = true;
    }
  }
  if (!found) section.entries.push_back({key, std::move(*text)});
  Save();
}

void BKXDataFile::LoadCurrentSection() {
  // The statements are collected first: running them can dispatch item events whose scripts
  // call this object again and change its sections.
  std::vector<std::string> statements;
  for (const DataSection& section : sections_) {
    if (!port::EqualsNoCase(section.name, currentSection_)) continue;
    for (const DataEntry& entry : section.entries)
      statements.push_back(entry.key + " = " + entry.value);
  }
  for (const std::string& statement : statements)
    engine_->Script().RunText(nullptr, statement);
}

// Saves taken at the third puzzle of chapter two can lack the chew count that the book needs
// there to go on.
void BKXDataFile::RepairProgress() {
  Engine& engine = *engine_;
  if (!engine.Variables().VariableExists("xvcallback") ||
      !engine.Variables().VariableExists("xncurpuzzle"))
    return;
  if (!port::EqualsNoCase(
          bk::ValueToText(engine.Variables().Variable("xvcallback"), engine.Script()),
          "e1chapter2")) {
    return;
  }
  if (ToInt(engine.Variables().Variable("xncurpuzzle")) != 3) return;
  if (engine.Variables().VariableExists("xnoskchewcount") &&
      ToInt(engine.Variables().Variable("xnoskchewcount")) >= 1) {
    return;
  }
  engine.Variables().Variable("xnoskchewcount") = Value::FromInt(1);
}

void BKXDataFile::Save() {
  if (path_.empty()) return;
  if (unreadable_) {
    engine_->Channel().Log(port::Format("BKX data file: cannot save %s", path_.c_str()));
    return;
  }
  port::DiskSaveSteps disk;
  if (!port::SaveSafely(path_, FormatDataFile(sections_), disk)) {
    // Logged whether or not the engine's own log is shown: a player must learn that progress
    // was not kept.
    port::Print("BKX data file: cannot save %s: %s\n", path_.c_str(), disk.FirstError().c_str());
    engine_->Channel().Log(port::Format("BKX data file: cannot save %s", path_.c_str()));
  }
}

DataSection* BKXDataFile::FindSection(std::string_view name) {
  auto it = std::find_if(sections_.begin(), sections_.end(), [name](const DataSection& section) {
    return port::EqualsNoCase(section.name, name);
  });
  return it == sections_.end() ? nullptr : &*it;
}

DataSection& BKXDataFile::CurrentOrNewSection() {
  if (DataSection* section = FindSection(currentSection_)) return *section;
  sections_.push_back({currentSection_, {}});
  return sections_.back();
}

}  // namespace bk

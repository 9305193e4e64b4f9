#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "script/globals.h"

namespace bk {

class ScriptHost;

// A module's string table: texts by 16-bit offset, read like a map. Every change is counted,
// so that what a module derives from its texts (the names it has resolved) knows when to work
// them out again.
class StringTable {
 public:
  using Map = std::map<uint16_t, std::string>;

  StringTable() = default;
  StringTable(std::initializer_list<Map::value_type> entries) : map_(entries) {}
  StringTable& operator=(std::initializer_list<Map::value_type> entries) {
    map_ = entries;
    ++version_;
    return *this;
  }
  // Counts as a change: the text may be written through the reference.
  std::string& operator[](uint16_t offset) {
    ++version_;
    return map_[offset];
  }

  const Map& AsMap() const { return map_; }
  Map::const_iterator begin() const { return map_.begin(); }
  Map::const_iterator end() const { return map_.end(); }
  Map::const_iterator find(uint16_t offset) const { return map_.find(offset); }
  Map::const_iterator lower_bound(uint16_t offset) const { return map_.lower_bound(offset); }
  const std::string& at(uint16_t offset) const { return map_.at(offset); }
  size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  // Changes since the table was made; equal counts mean equal contents for one table.
  uint64_t Version() const { return version_; }

  bool operator==(const StringTable& other) const { return map_ == other.map_; }
  bool operator==(const Map& other) const { return map_ == other; }

 private:
  Map map_;
  uint64_t version_ = 0;
};

// A token stream with its string table: the page code of a BCOD resource, or text compiled by
// Compile. Tokens address strings by their 16-bit offset in the table.
struct CodeModule {
  std::vector<uint8_t> code;
  StringTable strings;
  ScriptHost* engine = nullptr;  // not owned; the engine the module's code runs against

  // Offsets from here up are free for strings that Compile adds; BCOD tables start at 0.
  static constexpr uint16_t kFirstCompiledString = 0xF000;

  // Replaces the code with a BCOD's code bytes and enters each of its strings under its offset.
  void Load(std::span<const uint8_t> codeBytes, const std::map<uint16_t, std::string>& table);

  // Adds a string under the lowest free offset at or above 0xF000 (an identical string is not
  // looked for) and returns the offset. When that range is full the lowest free offset below it
  // is taken, and when the whole table is full the string replaces the one at 0xFFFF.
  uint16_t AddString(std::string text);

  // The string at the offset, or null when there is none.
  const std::string* FindString(uint16_t offset) const;

  // A name as identifier tokens use it: the string at an offset folded to lower case (empty
  // when there is none), with the slot of its global variable in `globals`.
  struct Name {
    const std::string* raw = nullptr;  // the string as the table holds it; null: none
    std::string text;
    uint32_t slot = 0;
    bool hasSlot = false;
    bool self = false;  // the name "self", which stands for the item the script runs for
  };
  // The name at the offset, worked out on first use and kept while the string table and the
  // variable table stay the same. The reference is valid until the next call.
  const Name& NameAt(uint16_t offset, Globals& globals) const;
  // FindString through the same index (a string literal's text; no slot is made for it).
  const std::string* TextAt(uint16_t offset, Globals& globals) const;
  // What the interpreter needs of NameAt's answer, read from one entry once the name has a slot.
  struct NameSlot {
    uint32_t slot = 0;
    bool self = false;
  };
  NameSlot SlotAt(uint16_t offset, Globals& globals) const;

 private:
  // Where an offset's name is in `names` (-1: none yet), with copies of its slot and flags, so
  // that a resolved name costs one read. Sixteen bytes: the table's size is then a shift.
  struct alignas(16) Place {
    int32_t name = -1;
    uint32_t slot = 0;
    bool hasSlot = false;
    bool self = false;
  };
  // The names worked out so far, by offset from `base`.
  struct NameIndex {
    uint64_t version = 0;
    // The identity of the table the slots belong to; `owner` keeps its memory from being reused.
    const char* globals = nullptr;
    std::weak_ptr<const char> owner;
    uint32_t base = 0;
    std::vector<Place> at;
    std::vector<Name> names;
  };
  Name& Entry(uint16_t offset, Globals& globals) const;
  const Name& ResolveName(uint16_t offset, Globals& globals) const;

  mutable NameIndex nameIndex_;
};

inline const CodeModule::Name& CodeModule::NameAt(uint16_t offset, Globals& globals) const {
  const NameIndex& index = nameIndex_;
  if (index.version == strings.Version() && index.globals == globals.Identity().get()) {
    const uint32_t i = offset - index.base;  // wraps for offsets below the base
    if (i < index.at.size() && index.at[i].hasSlot) return index.names[index.at[i].name];
  }
  return ResolveName(offset, globals);
}

inline CodeModule::NameSlot CodeModule::SlotAt(uint16_t offset, Globals& globals) const {
  const NameIndex& index = nameIndex_;
  if (index.version == strings.Version() && index.globals == globals.Identity().get()) {
    const uint32_t i = offset - index.base;
    if (i < index.at.size() && index.at[i].hasSlot) return {index.at[i].slot, index.at[i].self};
  }
  const Name& name = ResolveName(offset, globals);
  return {name.slot, name.self};
}

inline const std::string* CodeModule::TextAt(uint16_t offset, Globals& globals) const {
  const NameIndex& index = nameIndex_;
  if (index.version == strings.Version() && index.globals == globals.Identity().get()) {
    const uint32_t i = offset - index.base;
    if (i < index.at.size() && index.at[i].name >= 0) return index.names[index.at[i].name].raw;
  }
  return Entry(offset, globals).raw;
}

}  // namespace bk

#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace bk {

class ScriptHost;

// A token stream with its string table: the page code of a BCOD resource, or text compiled by
// Compile. Tokens address strings by their 16-bit offset in the table.
struct CodeModule {
  std::vector<uint8_t> code;
  std::map<uint16_t, std::string> strings;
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
};

}  // namespace bk

#include "script/code_module.h"

#include <utility>

namespace bk {

void CodeModule::Load(std::span<const uint8_t> codeBytes,
                      const std::map<uint16_t, std::string>& table) {
  code.assign(codeBytes.begin(), codeBytes.end());
  for (const auto& [offset, text] : table)
    strings[offset] = text;
}

uint16_t CodeModule::AddString(std::string text) {
  // Scanning the ordered keys from 0xF000 finds the first gap without probing every offset.
  uint32_t candidate = kFirstCompiledString;
  for (auto it = strings.lower_bound(kFirstCompiledString);
       it != strings.end() && it->first == candidate; ++it) {
    ++candidate;
  }
  if (candidate > 0xFFFF) {
    // More than 4096 compiled strings in one module: fall back to the lowest free offset so
    // that no earlier string is lost while any offset is left.
    candidate = 0;
    for (auto it = strings.begin(); it != strings.end() && it->first == candidate; ++it)
      ++candidate;
    if (candidate > 0xFFFF) candidate = 0xFFFF;
  }
  uint16_t offset = static_cast<uint16_t>(candidate);
  strings[offset] = std::move(text);
  return offset;
}

const std::string* CodeModule::FindString(uint16_t offset) const {
  auto it = strings.find(offset);
  return it == strings.end() ? nullptr : &it->second;
}

}  // namespace bk

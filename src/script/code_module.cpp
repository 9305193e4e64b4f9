#include "script/code_module.h"

#include <algorithm>
#include <utility>

#include "base/text.h"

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

CodeModule::Name& CodeModule::Entry(uint16_t offset, Globals& globals) const {
  NameIndex& index = nameIndex_;
  if (index.version != strings.Version() || index.globals != globals.Identity().get()) {
    // A changed table may give an offset another text, and slots belong to one variable table.
    index =
        NameIndex{strings.Version(), globals.Identity().get(), globals.Identity(), offset, {}, {}};
  }
  if (index.at.empty()) {
    index.base = offset;
  } else if (offset < index.base) {
    // Grown downwards at least by its size, so that names met in falling order (as page code
    // may list them) cost no more than in rising order.
    const uint32_t grow =
        std::max<uint32_t>(index.base - offset, static_cast<uint32_t>(index.at.size()));
    const uint32_t base = index.base > grow ? index.base - grow : 0;
    index.at.insert(index.at.begin(), index.base - base, Place{});
    index.base = base;
  }
  const uint32_t i = offset - index.base;
  if (i >= index.at.size()) index.at.resize(i + 1);
  if (index.at[i].name < 0) {
    Name name;
    name.raw = FindString(offset);
    name.text = port::AsciiLower(name.raw ? std::string_view(*name.raw) : std::string_view());
    name.self = name.text == "self";
    index.at[i].name = static_cast<int32_t>(index.names.size());
    index.at[i].self = name.self;
    index.names.push_back(std::move(name));
  }
  return index.names[static_cast<size_t>(index.at[i].name)];
}

const CodeModule::Name& CodeModule::ResolveName(uint16_t offset, Globals& globals) const {
  Name& name = Entry(offset, globals);
  if (!name.hasSlot) {
    // Only names get slots: a string literal's text never names a variable by itself.
    name.slot = globals.SlotOf(name.text);
    name.hasSlot = true;
    Place& place = nameIndex_.at[offset - nameIndex_.base];
    place.slot = name.slot;
    place.hasSlot = true;
  }
  return name;
}

}  // namespace bk

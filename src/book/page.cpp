/*
 * Builds pages and packs a compiled module into BCOD form. PackPageCode places each string where
 * the previous one's text plus the per-entry overhead ends, then rewrites every identifier and
 * string token to point at its string's new offset.
 */
#include "book/page.h"

#include <map>

#include "book/engine.h"
#include "script/tokens.h"

namespace bk {

Page::Page(Engine& owner, varrok::Archive* pageArchive, uint16_t id, Item* proxyItem)
    : engine(&owner), archive(pageArchive), pageId(id), proxy(proxyItem) {
  code.engine = &owner.Script();
}

std::optional<varrok::PageCode> PackPageCode(const CodeModule& module) {
  varrok::PageCode packed;
  std::map<uint16_t, uint16_t> moved;
  size_t next = 0;
  // The map iterates in offset order, so strings at 0xF000 "ab" and 0xF001 "xyz" become offsets 0
  // and 2 plus the overhead.
  for (const auto& [offset, text] : module.strings) {
    // This is checked before a string is placed, so the last string may start at 0xFFFF.
    if (next > 0xFFFF) return std::nullopt;
    moved[offset] = static_cast<uint16_t>(next);
    packed.strings[static_cast<uint16_t>(next)] = text;
    next += text.size() + varrok::kStringEntryOverhead;
  }
  packed.code = module.code;
  std::vector<uint8_t>& code = packed.code;
  for (size_t at = 0; at < code.size();) {
    const std::optional<Token> t = ReadToken(code, at);
    if (!t) return std::nullopt;
    if (t->code == token::kIdentifier || t->code == token::kString) {
      auto it = moved.find(static_cast<uint16_t>(t->operand));
      if (it == moved.end()) return std::nullopt;
      // The new offset is written high byte first into the two bytes after the token code.
      code[at + 1] = static_cast<uint8_t>(it->second >> 8);
      code[at + 2] = static_cast<uint8_t>(it->second);
    }
    at += t->length;
  }
  return packed;
}

}  // namespace bk

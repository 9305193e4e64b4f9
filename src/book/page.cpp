#include "book/page.h"

#include <map>

#include "base/bytes.h"
#include "book/engine.h"
#include "script/tokens.h"

namespace bk {

Page::Page(Engine& owner, varrok::Archive* pageArchive, uint16_t id, Item* proxyItem)
    : engine(&owner), archive(pageArchive), pageId(id), proxy(proxyItem) {
  code.engine = &owner;
}

}  // namespace bk

namespace bk {
namespace {

// The operand bytes after a token code, or nothing when they run past the end.
std::optional<size_t> OperandSize(const std::vector<uint8_t>& code, size_t at) {
  const uint8_t t = code[at];
  const size_t left = code.size() - at - 1;
  size_t size = 0;
  if (t == token::kIdentifier || t == token::kString || token::IsIntegerConstant(t) ||
      token::IsCommand(t)) {
    size = 2;
  } else if (t == token::kNumber) {
    if (left < 1) return std::nullopt;
    size = code[at + 1] == token::kNumberTenThousandths ? 5 : 3;
  }
  if (size > left) return std::nullopt;
  return size;
}

}  // namespace

std::optional<varrok::PageCode> PackPageCode(const CodeModule& module) {
  varrok::PageCode packed;
  std::map<uint16_t, uint16_t> moved;
  size_t next = 0;
  for (const auto& [offset, text] : module.strings) {
    if (next > 0xFFFF) return std::nullopt;
    moved[offset] = static_cast<uint16_t>(next);
    packed.strings[static_cast<uint16_t>(next)] = text;
    next += text.size() + varrok::kStringEntryOverhead;
  }
  packed.code = module.code;
  std::vector<uint8_t>& code = packed.code;
  for (size_t at = 0; at < code.size();) {
    std::optional<size_t> operands = OperandSize(code, at);
    if (!operands) return std::nullopt;
    if (code[at] == token::kIdentifier || code[at] == token::kString) {
      auto it = moved.find(port::LoadU16BE(&code[at + 1]));
      if (it == moved.end()) return std::nullopt;
      code[at + 1] = static_cast<uint8_t>(it->second >> 8);
      code[at + 2] = static_cast<uint8_t>(it->second);
    }
    at += 1 + *operands;
  }
  return packed;
}

}  // namespace bk

/*
 * Reads one token through DecodeToken and, for commands, takes the following argument count byte
 * into the token, yielding nothing when the operands are cut short.
 */
#include "script/tokens.h"

namespace bk {

std::optional<Token> ReadToken(std::span<const uint8_t> code, size_t at) {
  Token t;
  if (DecodeToken(code, at, t)) return std::nullopt;
  if (token::IsCommand(t.code)) {
    // The count byte sits at at + length, so at least one byte must remain after the decoded
    // operands.
    if (code.size() - at <= t.length) return std::nullopt;
    t.argumentCount = code[at + t.length];
    ++t.length;
  }
  return t;
}

}  // namespace bk

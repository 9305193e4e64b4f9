#include "script/tokens.h"

#include "base/bytes.h"

namespace bk {

std::optional<Token> ReadToken(std::span<const uint8_t> code, size_t at) {
  Token t;
  t.code = code[at];
  const uint8_t* operands = code.data() + at + 1;
  const size_t left = code.size() - at - 1;
  if (t.code == token::kIdentifier || t.code == token::kString ||
      token::IsIntegerConstant(t.code)) {
    if (left < 2) return std::nullopt;
    t.operand = port::LoadU16BE(operands);
    t.length = 3;
  } else if (token::IsCommand(t.code)) {
    if (left < 2) return std::nullopt;
    t.operand = operands[0];
    t.argumentCount = operands[1];
    t.length = 3;
  } else if (t.code == token::kNumber) {
    if (left < 1) return std::nullopt;
    t.numberKind = operands[0];
    if (t.numberKind == token::kNumberTenThousandths) {
      if (left < 5) return std::nullopt;
      t.operand = static_cast<int32_t>(port::LoadU32BE(operands + 1));
      t.length = 6;
    } else {
      if (left < 3) return std::nullopt;
      t.operand = t.numberKind == token::kNumberLittleEndian ? operands[1] | operands[2] << 8
                                                             : port::LoadU16BE(operands + 1);
      t.length = 4;
    }
  }
  return t;
}

}  // namespace bk

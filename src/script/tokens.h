#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/bytes.h"

namespace bk {

// Token codes of the script's byte stream.
namespace token {
inline constexpr uint8_t kIdentifier = 0x01;
inline constexpr uint8_t kZero = 0x04;
inline constexpr uint8_t kNumber = 0x05;
inline constexpr uint8_t kString = 0x06;
inline constexpr uint8_t kEndStatement = 0x07;
inline constexpr uint8_t kEnd = 0x08;
inline constexpr uint8_t kConcat = 0x0B;
inline constexpr uint8_t kMultiply = 0x0E;
inline constexpr uint8_t kOpenParen = 0x0F;
inline constexpr uint8_t kCloseParen = 0x10;
inline constexpr uint8_t kMinus = 0x11;
inline constexpr uint8_t kDecrement = 0x12;
inline constexpr uint8_t kAddAssign = 0x13;
inline constexpr uint8_t kPlus = 0x14;
inline constexpr uint8_t kIncrement = 0x15;
inline constexpr uint8_t kEqual = 0x16;
inline constexpr uint8_t kSubtractAssign = 0x17;
inline constexpr uint8_t kMultiplyAssign = 0x18;
inline constexpr uint8_t kDivideAssign = 0x19;
inline constexpr uint8_t kOpenBracket = 0x1A;
inline constexpr uint8_t kCloseBracket = 0x1B;
inline constexpr uint8_t kLess = 0x1D;
inline constexpr uint8_t kGreater = 0x1E;
inline constexpr uint8_t kConcatAssign = 0x1F;
inline constexpr uint8_t kDivide = 0x21;
inline constexpr uint8_t kAssign = 0x22;
inline constexpr uint8_t kLessEqual = 0x23;
inline constexpr uint8_t kGreaterEqual = 0x24;
inline constexpr uint8_t kNotEqual = 0x25;
inline constexpr uint8_t kAnd = 0x2A;
inline constexpr uint8_t kComma = 0x2C;
inline constexpr uint8_t kConstant31 = 0x31;
inline constexpr uint8_t kIntDivide = 0x32;
inline constexpr uint8_t kRemainder = 0x34;
inline constexpr uint8_t kNot = 0x35;
inline constexpr uint8_t kOr = 0x37;
inline constexpr uint8_t kTrue = 0x39;
inline constexpr uint8_t kFalse = 0x3A;
inline constexpr uint8_t kConstant42 = 0x42;
inline constexpr uint8_t kNameExpression = 0x4B;
inline constexpr uint8_t kGeneral = 0x4D;
inline constexpr uint8_t kItemCommand = 0x4E;
inline constexpr uint8_t kNotify = 0x4F;
inline constexpr uint8_t kConstant5E = 0x5E;
inline constexpr uint8_t kConstant5F = 0x5F;
// Codes from here up are invalid.
inline constexpr uint8_t kFirstInvalid = 0x60;

// Number literal kinds (the byte after kNumber).
inline constexpr uint8_t kNumberTenThousandths = 0x02;  // 4 bytes, signed, big-endian
inline constexpr uint8_t kNumberLittleEndian = 0x11;    // 2 bytes, unsigned, little-endian
inline constexpr uint8_t kNumberInteger = 0x01;         // 2 bytes, unsigned, big-endian

[[nodiscard]] inline bool IsIntegerConstant(uint8_t code) {
  return code == kConstant31 || code == kConstant42 || code == kConstant5E || code == kConstant5F;
}
[[nodiscard]] inline bool IsCommand(uint8_t code) {
  return code == kGeneral || code == kItemCommand || code == kNotify;
}
// Whether operand bytes follow the code (DecodeToken reads them); every other code stands alone.
inline constexpr std::array<bool, 256> kHasOperands = [] {
  std::array<bool, 256> table{};
  for (uint8_t code : {kIdentifier, kNumber, kString, kConstant31, kConstant42, kConstant5E,
                       kConstant5F, kGeneral, kItemCommand, kNotify}) {
    table[code] = true;
  }
  return table;
}();
[[nodiscard]] inline bool HasOperands(uint8_t code) {
  return kHasOperands[code];
}
}  // namespace token

// One token of a stream with its operands decoded.
struct Token {
  uint8_t code = 0;
  size_t length = 1;  // the code byte and its operand bytes
  // kIdentifier, kString: the string offset. kNumber: the value (in ten-thousandths for that
  // kind). Integer constants: the value. Commands: the command number.
  int32_t operand = 0;
  uint8_t numberKind = 0;     // kNumber: the kind byte
  uint8_t argumentCount = 0;  // commands, from ReadToken: the argument count byte

  [[nodiscard]] bool IsTenThousandths() const {
    return code == token::kNumber && numberKind == token::kNumberTenThousandths;
  }
};

// Decodes the token at `at` (which must lie inside the code) into `t`: names, strings and
// integer constants carry a 2-byte big-endian operand; commands their number byte (the
// argument count byte after it opens the argument list and is left to the caller); numbers a
// kind byte and then 4 bytes for ten-thousandths, else 2 (little-endian for
// kNumberLittleEndian). Every other code stands alone. When the operands run past the end of
// the code, returns the message of that cut ("ran off the end" for names, strings and
// constants, "literal" for numbers, "command" for commands) with `t.length` counting the bytes
// read before it; null otherwise. The interpreter's lexer and ReadToken both read through it.
inline const char* DecodeToken(std::span<const uint8_t> code, size_t at, Token& t) {
  t.code = code[at];
  t.length = 1;
  const uint8_t* operands = code.data() + at + 1;
  const size_t left = code.size() - at - 1;
  switch (t.code) {
    case token::kIdentifier:
    case token::kString:
    case token::kConstant31:
    case token::kConstant42:
    case token::kConstant5E:
    case token::kConstant5F:
      if (left < 2) return "ran off the end";
      t.operand = port::LoadU16BE(operands);
      t.length = 3;
      return nullptr;
    case token::kGeneral:
    case token::kItemCommand:
    case token::kNotify:
      if (left < 1) return "command";
      t.operand = operands[0];
      t.length = 2;
      return nullptr;
    case token::kNumber:
      if (left < 1) return "literal";
      t.numberKind = operands[0];
      t.length = 2;
      if (t.numberKind == token::kNumberTenThousandths) {
        if (left < 5) return "literal";
        t.operand = static_cast<int32_t>(port::LoadU32BE(operands + 1));
        t.length = 6;
      } else {
        if (left < 3) return "literal";
        t.operand = t.numberKind == token::kNumberLittleEndian ? operands[1] | operands[2] << 8
                                                               : port::LoadU16BE(operands + 1);
        t.length = 4;
      }
      return nullptr;
    default:
      return nullptr;
  }
}

// The token at `at` (which must lie inside the code) as DecodeToken reads it, with a
// command's argument count byte as part of the token. Nothing when the operands run past the
// end of the code.
[[nodiscard]] std::optional<Token> ReadToken(std::span<const uint8_t> code, size_t at);

}  // namespace bk

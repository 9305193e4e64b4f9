/*
 * Turns script text into the module's token stream in one left-to-right pass. Run looks at each
 * character and hands it to the identifier, number, string or punctuation reader, and each of
 * these appends tokens to module.code and adds names and literals to the string table through
 * AddString. A command name sets a pending flag, so the next parenthesis writes an argument-count
 * byte before its open-paren token. Commas then raise that byte through the position kept in
 * parens_. Compile appends after any code already in the module and returns where the new tokens
 * begin.
 */
#include "script/compile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "script/builtin_ids.h"
#include "script/tokens.h"

namespace bk {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

class Tokenizer {
 public:
  Tokenizer(CodeModule& module, std::string_view text, std::span<const CommandName> extraNames)
      : module_(module), text_(text), extraNames_(extraNames) {}

  void Run() {
    size_t i = 0;
    const size_t n = text_.size();
    while (i < n) {
      char c = text_[i];
      char d = i + 1 < n ? text_[i + 1] : '\0';
      if (IsBlank(c)) {
        ++i;
      } else if (c == '/' && d == '/') {
        // A line comment stops the whole compilation, not just its line: text on the lines after
        // it yields no tokens.
        break;
      } else if (IsLetter(c) || c == '_') {
        i = Identifier(i);
      } else if (IsDigit(c)) {
        i = Number(i);
      } else if (c == '"' || c == '\'') {
        // A literal ends at the next quote of the same kind and has no escapes; an unclosed one
        // takes the rest of the text.
        size_t close = text_.find(c, i + 1);
        size_t end = close == std::string_view::npos ? n : close;
        EmitString(token::kString, std::string(text_.substr(i + 1, end - i - 1)));
        i = close == std::string_view::npos ? n : close + 1;
      } else {
        i = Punctuation(i, c, d);
      }
    }
    Emit(token::kEnd);
  }

 private:
  void Emit(uint8_t byte) { module_.code.push_back(byte); }

  // The offset is written high byte first. Each call adds a new table entry, so a name used twice
  // gets two different offsets.
  void EmitString(uint8_t code, std::string text) {
    uint16_t offset = module_.AddString(std::move(text));
    Emit(code);
    Emit(static_cast<uint8_t>(offset >> 8));
    Emit(static_cast<uint8_t>(offset));
  }

  size_t Identifier(size_t i) {
    size_t end = i;
    while (end < text_.size() &&
           (IsLetter(text_[end]) || IsDigit(text_[end]) || text_[end] == '_')) {
      ++end;
    }
    // Folded to lower case before matching, so keywords and command names ignore case; the
    // script-text names are tried before extraNames.
    std::string name = port::AsciiLower(text_.substr(i, end - i));
    if (name == "true") {
      Emit(token::kTrue);
    } else if (name == "false") {
      Emit(token::kFalse);
    } else if (std::optional<uint8_t> number = BuiltinNumber(name)) {
      Emit(token::kGeneral);
      Emit(*number);
      // Makes the next '(' open this command's argument list.
      callPending_ = true;
    } else if (const CommandName* extra = ExtraName(name)) {
      Emit(extra->token);
      Emit(extra->number);
      callPending_ = true;
    } else {
      EmitString(token::kIdentifier, std::move(name));
    }
    return end;
  }

  const CommandName* ExtraName(std::string_view name) const {
    for (const CommandName& extra : extraNames_) {
      if (extra.name == name) return &extra;
    }
    return nullptr;
  }

  static std::optional<uint8_t> BuiltinNumber(std::string_view name) {
    for (const CommandName& b : ScriptTextNames()) {
      if (b.name == name) return b.number;
    }
    return std::nullopt;
  }

  size_t Number(size_t i) {
    // strtol and strtod need a terminated string; the copy is made once per compilation.
    if (terminated_.empty()) terminated_.assign(text_);
    const char* begin = terminated_.c_str() + i;
    char* end = nullptr;
    errno = 0;
    // Base 0 also accepts the 0x hex and leading-zero octal forms.
    long long value = std::strtoll(begin, &end, 0);
    // The game's long is 32 bits, so its strtol saturates there.
    if (value > INT32_MAX) value = INT32_MAX;
    size_t after = static_cast<size_t>(end - terminated_.c_str());
    // A '.' followed by a digit makes a decimal literal, parsed again with strtod and stored as a
    // 32-bit count of ten-thousandths: 1.25 becomes 12500. A '.' with no digit after it leaves an
    // integer, and the dot is then skipped as punctuation.
    if (after + 1 < text_.size() && text_[after] == '.' && IsDigit(text_[after + 1])) {
      double d = std::strtod(begin, &end);
      double scaled = std::round(d * 10000.0);  // halves away from zero
      int32_t stored = scaled >= 2147483647.0    ? INT32_MAX
                       : scaled <= -2147483648.0 ? INT32_MIN
                       : std::isnan(scaled)      ? 0
                                                 : static_cast<int32_t>(scaled);
      uint32_t bits = static_cast<uint32_t>(stored);
      Emit(token::kNumber);
      Emit(token::kNumberTenThousandths);
      Emit(static_cast<uint8_t>(bits >> 24));
      Emit(static_cast<uint8_t>(bits >> 16));
      Emit(static_cast<uint8_t>(bits >> 8));
      Emit(static_cast<uint8_t>(bits));
      return static_cast<size_t>(end - terminated_.c_str());
    }
    // An integer literal keeps only its low 16 bits: 70000 is stored as 4464, and a saturated
    // value as 0xFFFF.
    uint16_t low = static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFF);
    Emit(token::kNumber);
    Emit(token::kNumberInteger);
    Emit(static_cast<uint8_t>(low >> 8));
    Emit(static_cast<uint8_t>(low));
    return after;
  }

  size_t Punctuation(size_t i, char c, char d) {
    // Two-character operators win over their one-character prefixes.
    auto two = [&](char second, uint8_t both, uint8_t one) {
      if (d == second) {
        Emit(both);
        return i + 2;
      }
      Emit(one);
      return i + 1;
    };
    switch (c) {
      case '+':
        // The two-character branch is always taken here, so the zero single-character token is
        // never emitted.
        if (d == '+') return two('+', token::kIncrement, 0);
        return two('=', token::kAddAssign, token::kPlus);
      case '-':
        if (d == '-') return two('-', token::kDecrement, 0);
        return two('=', token::kSubtractAssign, token::kMinus);
      case '*':
        return two('=', token::kMultiplyAssign, token::kMultiply);
      case '/':
        return two('=', token::kDivideAssign, token::kDivide);
      case '=':
        return two('=', token::kEqual, token::kAssign);
      case '<':
        return two('=', token::kLessEqual, token::kLess);
      case '>':
        return two('=', token::kGreaterEqual, token::kGreater);
      case '!':
        return two('=', token::kNotEqual, token::kNot);
      case '&':
        if (d == '&') return two('&', token::kAnd, 0);
        return two('=', token::kConcatAssign, token::kConcat);
      case '|':
        if (d == '|') return two('|', token::kOr, 0);
        return i + 1;  // a single bar means nothing
      case ';':
        Emit(token::kEndStatement);
        return i + 1;
      case '(':
        OpenParen(i);
        return i + 1;
      case ')':
        Emit(token::kCloseParen);
        // An unmatched ')' is still emitted, but nothing is popped.
        if (!parens_.empty()) parens_.pop_back();
        return i + 1;
      case ',':
        Emit(token::kComma);
        // Each comma directly inside a call's parentheses raises the count byte that OpenParen
        // wrote.
        if (!parens_.empty() && parens_.back()) ++module_.code[*parens_.back()];
        return i + 1;
      case '[':
        Emit(token::kOpenBracket);
        return i + 1;
      case ']':
        Emit(token::kCloseBracket);
        return i + 1;
      default:
        return i + 1;
    }
  }

  void OpenParen(size_t i) {
    if (!callPending_) {
      parens_.push_back(std::nullopt);
      Emit(token::kOpenParen);
      return;
    }
    callPending_ = false;
    size_t next = i + 1;
    while (next < text_.size() && IsBlank(text_[next]))
      ++next;
    // Only a ')' after optional blanks makes an empty list. Otherwise the count starts at 1 and
    // commas add the rest, so f(a, b) stores 2.
    bool empty = next < text_.size() && text_[next] == ')';
    // Records the position of the count byte before it is emitted, so commas can find it.
    parens_.push_back(module_.code.size());
    Emit(empty ? 0 : 1);
    Emit(token::kOpenParen);
  }

  CodeModule& module_;
  std::string_view text_;
  std::string terminated_;
  std::span<const CommandName> extraNames_;
  bool callPending_ = false;
  // For each open parenthesis, the position of its argument count when it opened a call.
  std::vector<std::optional<size_t>> parens_;
};

}  // namespace

size_t Compile(CodeModule& module, std::string_view text) {
  return Compile(module, text, {});
}

size_t Compile(CodeModule& module, std::string_view text, std::span<const CommandName> extraNames) {
  size_t start = module.code.size();
  Tokenizer(module, text, extraNames).Run();
  return start;
}

}  // namespace bk

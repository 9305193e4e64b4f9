#include "script/interpreter.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

#include "base/print.h"
#include "base/text.h"
#include "script/builtins.h"
#include "script/compile.h"
#include "script/tokens.h"

namespace bk {
namespace {

// Longest error text; the log line adds the printout after it.
constexpr size_t kMaxErrorText = 159;
// The printout stops once it holds this many characters.
constexpr size_t kPrintoutLimit = 200;

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An address inside or just below the calling function's native stack frame, never that of a
// local: under AddressSanitizer's fake stacks locals live on the heap. On x86-64 the stack
// pointer itself. Elsewhere the frame address, taken out of line: asking for it forces a frame
// pointer on the function, and for a function that also saves xmm registers GCC's 64-bit
// Windows unwind tables name the wrong save slots (a script error unwinding through it handed
// the caller garbage in xmm6).
#if defined(_MSC_VER)
__declspec(noinline) uintptr_t StackMark() {
  return reinterpret_cast<uintptr_t>(_AddressOfReturnAddress());
}
#elif defined(__x86_64__)
inline uintptr_t StackMark() {
  uintptr_t sp = 0;
  __asm__ volatile("mov %%rsp, %0" : "=r"(sp));
  return sp;
}
#else
__attribute__((noinline)) uintptr_t StackMark() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}
#endif

// Truncating division and remainder; INT32_MIN / -1 wraps instead of trapping.
int32_t IntQuotient(int32_t a, int32_t b) {
  return b == -1 ? WrapNeg(a) : a / b;
}
int32_t IntRemainder(int32_t a, int32_t b) {
  return b == -1 ? 0 : a % b;
}

// The index an index value addresses: integers, numbers and numeric strings; nothing else.
std::optional<int32_t> IndexOf(const Value& v) {
  if (v.type == ValueType::Integer || v.type == ValueType::Number ||
      (v.type == ValueType::String && IsNumeric(v))) {
    return ToInt(v);
  }
  return std::nullopt;
}

// Makes `v` the value Value::FromInt (and its kin) would make, reusing its storage: results are
// computed into the stack slot of their left operand instead of being built and moved there.
void Reset(Value& v, ValueType type) {
  v.type = type;
  v.integer = 0;
  v.number = 0;
  v.text.clear();
  v.point = {};
  v.rect = {};
  v.item = 0;
  if (v.object) v.object.reset();
  if (v.list) v.list.reset();
}
void SetInt(Value& v, int32_t i) {
  Reset(v, ValueType::Integer);
  v.integer = i;
}
void SetNumber(Value& v, double d) {
  Reset(v, ValueType::Number);
  v.number = d;
}
void SetPoint(Value& v, Point p) {
  Reset(v, ValueType::Point);
  v.point = p;
}

// Stacks kept for reuse at most, and the largest capacity worth keeping.
constexpr size_t kSpareStacks = 8;
constexpr size_t kSpareStackCapacity = 256;

}  // namespace

// One run of a token stream: an outermost run or a nested exec. It evaluates while it reads,
// leaving each expression's value on its own value stack.
class Interpreter final : public BuiltinRun {
 public:
  Interpreter(ScriptHost& host, const CodeModule& module, Item* self, int depth)
      : host_(host),
        module_(module),
        globals_(host.GlobalVariables()),
        self_(self),
        depth_(depth),
        limit_(host.StepBudget() != 0 ? host.StepBudget() : UINT64_MAX),
        stack_(TakeStack()),
        args_(TakeStack()) {}
  ~Interpreter() override {
    GiveBack(std::move(args_));
    GiveBack(std::move(stack_));
  }
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Runs statements from the offset; script errors propagate as exceptions.
  Value Statements(size_t offset);
  const Value& Result() const { return result_; }

  ScriptHost& Host() override { return host_; }
  Item* Self() override { return self_; }
  std::vector<Value>& Stack() override { return stack_; }
  Value Exec(int32_t offset) override;
  void EndRun() override { pos_ = module_.code.size(); }
  void Charge(uint64_t units) override {
    host_.runWork_ += units;
    if (host_.runWork_ > limit_ || host_.budgetSpent_) {
      host_.budgetSpent_ = true;
      Fail("step budget exhausted");
    }
  }
  [[noreturn]] void Fail(const char* message) override {
    std::string text = port::Format("script error at %zu (token %02x): %s", pos_, token_, message);
    if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
    throw ScriptError(text);
  }

  // Counts one more level of native nesting on the host for as long as it lives.
  class Nesting {
   public:
    explicit Nesting(Interpreter& in) : host_(in.host_) {
      const uintptr_t mark = StackMark();
      if (host_.runNesting_ == 0) host_.stackBase_ = mark;
      // The stack grows down on every supported target; the distance is taken either way.
      const uintptr_t used =
          mark < host_.stackBase_ ? host_.stackBase_ - mark : mark - host_.stackBase_;
      if (++host_.runNesting_ > kMaxNesting || used > kMaxNestingStack) {
        --host_.runNesting_;
        in.Fail("nesting too deep");
      }
    }
    ~Nesting() { --host_.runNesting_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    ScriptHost& host_;
  };

 private:
  std::vector<Value> TakeStack() {
    if (host_.spareStacks_.empty()) return {};
    std::vector<Value> spare = std::move(host_.spareStacks_.back());
    host_.spareStacks_.pop_back();
    return spare;
  }
  void GiveBack(std::vector<Value>&& stack) {
    if (stack.capacity() == 0 || stack.capacity() > kSpareStackCapacity ||
        host_.spareStacks_.size() >= kSpareStacks) {
      return;
    }
    stack.clear();
    host_.spareStacks_.push_back(std::move(stack));
  }

  // Reads the next token. Operators, most of a stream, are read here; the end and the tokens
  // with operands in NextWithOperands.
  void Next() {
    Charge(1);
    const std::vector<uint8_t>& code = module_.code;
    if (pos_ < code.size() && !token::HasOperands(code[pos_])) {
      token_ = code[pos_++];
      return;
    }
    NextWithOperands();
  }
  void NextWithOperands();
  bool Has(size_t n) const { return module_.code.size() - pos_ >= n; }

  // A new value on the stack, the integer 0, after charging for the text it will hold.
  Value& PushSlot(size_t textSize = 0) {
    Charge(textSize >> 6);
    return stack_.emplace_back();
  }
  void PushCopy(const Value& v) {
    Charge(v.text.size() >> 6);
    stack_.push_back(v);
  }
  void Push(Value v) {
    Charge(v.text.size() >> 6);
    stack_.push_back(std::move(v));
  }
  // The top value, charged as a value pushed again: the operators replace their operands
  // with their result in place.
  Value& Top() {
    if (stack_.empty()) Fail("stack empty");
    return stack_.back();
  }
  void Drop() { stack_.pop_back(); }
  // The two operands of a binary operator, as the two top values; fails as popping them would.
  void NeedTwo() {
    if (stack_.size() < 2) Fail("stack empty");
  }
  Value Pop() {
    if (stack_.empty()) Fail("stack empty");
    Value v = std::move(stack_.back());
    stack_.pop_back();
    return v;
  }
  Value Concatenate(std::string a, const std::string& b) {
    if (a.size() + b.size() > kMaxTextLength) Fail("text too long");
    a += b;
    return Value::FromText(std::move(a));
  }
  std::string Text(const Value& v) const { return ValueToText(v, host_); }

  // A variable an identifier addresses: a slot the module resolved, or a name worked out while
  // the script runs (those stay out of the slots, which last as long as the table).
  struct VariableRef {
    uint32_t slot = 0;
    const std::string* name = nullptr;
  };
  Value& Reach(const VariableRef& v) {
    return v.name ? globals_.Get(*v.name) : globals_.At(v.slot);
  }

  void Expression();
  void Comparison();
  void Operands(int level);
  void JoinTexts();
  void AddOrSubtract(bool add);
  void MultiplyOrDivide(uint8_t op);
  void Sign();
  void Primary();
  void Leaf();
  void RarePrimary();
  void PushSelf();
  void Identifier(const VariableRef& variable);
  void Command(uint8_t kind, int32_t number);
  size_t Arguments();

  const Value& Load(const VariableRef& variable, const std::vector<Value>& indices);
  void Store(const VariableRef& variable, const std::vector<Value>& indices, const Value& v);
  Value CompoundResult(uint8_t op, const Value& t, const Value& v);

  ScriptHost& host_;
  const CodeModule& module_;
  Globals& globals_;
  Item* self_;
  int depth_;
  uint64_t limit_;  // the step budget; no budget (0) never runs out
  size_t pos_ = 0;
  uint8_t token_ = 0;
  // What the current token carries: the number of a number literal, an integer constant or a
  // command (`literalIsNumber` tells which of the two members holds it), the string offset of
  // a name, and the text of a string token (null: empty), which stays in the module's table.
  bool literalIsNumber_ = false;
  uint16_t literalOffset_ = 0;
  int32_t literalInt_ = 0;
  double literalNumber_ = 0;
  const std::string* literalText_ = nullptr;
  std::vector<Value> stack_;
  // The arguments of the calls being collected, innermost last. A built-in sees its own as a
  // span; nothing else changes this stack while the call runs, as the runs a built-in starts
  // have their own.
  std::vector<Value> args_;
  Value result_;
};

void Interpreter::NextWithOperands() {
  const std::vector<uint8_t>& code = module_.code;
  if (pos_ >= code.size()) {
    token_ = token::kEnd;
    return;
  }
  Token t;
  const char* cut = DecodeToken(code, pos_, t);
  token_ = t.code;
  pos_ += t.length;
  if (cut) Fail(cut);
  switch (token_) {
    case token::kIdentifier:
      literalOffset_ = static_cast<uint16_t>(t.operand);
      break;
    case token::kString:
      // The text stays in the module's table (a run never changes it) until it is pushed.
      literalText_ = module_.TextAt(static_cast<uint16_t>(t.operand), globals_);
      break;
    case token::kNumber:
      literalIsNumber_ = t.numberKind == token::kNumberTenThousandths;
      if (literalIsNumber_) {
        literalNumber_ = t.operand / 10000.0;
      } else {
        literalInt_ = t.operand;
      }
      break;
    case token::kConstant31:
    case token::kConstant42:
    case token::kConstant5E:
    case token::kConstant5F:
    case token::kGeneral:
    case token::kItemCommand:
    case token::kNotify:
      literalIsNumber_ = false;
      literalInt_ = t.operand;
      break;
    default:
      break;
  }
}

Value Interpreter::Statements(size_t offset) {
  Nesting nesting(*this);
  pos_ = offset;
  for (;;) {
    Next();
    if (token_ == token::kEnd) break;
    Expression();
    if (!stack_.empty()) {
      result_ = std::move(stack_.back());
      stack_.pop_back();
    }
    if (token_ == token::kEnd) break;
    if (token_ != token::kEndStatement) Fail("missing end of statement");
  }
  return std::move(result_);
}

// Both operands of && and || are always evaluated: scripts rely on the side effects.
void Interpreter::Expression() {
  Comparison();
  while (token_ == token::kAnd || token_ == token::kOr) {
    uint8_t op = token_;
    Next();
    Comparison();
    NeedTwo();
    Value& a = stack_[stack_.size() - 2];
    const bool r =
        op == token::kAnd ? IsTrue(a) && IsTrue(stack_.back()) : IsTrue(a) || IsTrue(stack_.back());
    Drop();
    Charge(0);
    SetInt(a, r ? 1 : 0);
  }
}

// At most one comparison per level: a second operator ends the expression.
void Interpreter::Comparison() {
  Operands(1);
  uint8_t op = token_;
  if (op != token::kEqual && op != token::kNotEqual && op != token::kLess &&
      op != token::kGreater && op != token::kLessEqual && op != token::kGreaterEqual) {
    return;
  }
  Next();
  Operands(1);
  NeedTwo();
  Value& a = stack_[stack_.size() - 2];
  const Value& b = stack_.back();
  bool r = false;
  switch (op) {
    case token::kEqual:
      r = Equals(a, b, host_);
      break;
    case token::kNotEqual:
      r = !Equals(a, b, host_);
      break;
    case token::kLess:
      r = ToNumber(a) < ToNumber(b);
      break;
    case token::kGreater:
      r = ToNumber(a) > ToNumber(b);
      break;
    case token::kLessEqual:
      r = ToNumber(a) <= ToNumber(b);
      break;
    default:
      r = ToNumber(a) >= ToNumber(b);
      break;
  }
  Drop();
  Charge(0);
  SetInt(a, r ? 1 : 0);
}

namespace {

// Concatenation (1), additive (2) and multiplicative (3) operators by how tightly they bind;
// 0 for every other token.
int Binding(uint8_t code) {
  switch (code) {
    case token::kConcat:
      return 1;
    case token::kPlus:
    case token::kMinus:
      return 2;
    case token::kMultiply:
    case token::kDivide:
    case token::kIntDivide:
    case token::kRemainder:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

// The operands of a comparison: signed primaries joined by the operators that bind at `level`
// or tighter, each level left-associative. One loop climbs all three levels, so a primary is
// not reached through a call per level.
void Interpreter::Operands(int level) {
  if (token_ == token::kPlus || token_ == token::kMinus) {
    Sign();
  } else {
    Primary();
  }
  for (;;) {
    const int binding = Binding(token_);
    if (binding < level) return;
    const uint8_t op = token_;
    Next();
    Operands(binding + 1);
    if (binding == 1) {
      JoinTexts();
    } else if (binding == 2) {
      AddOrSubtract(op == token::kPlus);
    } else {
      MultiplyOrDivide(op);
    }
  }
}

void Interpreter::JoinTexts() {
  NeedTwo();
  // Joined into the left operand's text: a chain of & appends to one string.
  Value& a = stack_[stack_.size() - 2];
  const Value& b = stack_.back();
  std::string joined = a.type == ValueType::String ? std::move(a.text) : Text(a);
  if (b.type == ValueType::String) {
    if (joined.size() + b.text.size() > kMaxTextLength) Fail("text too long");
    joined += b.text;
  } else {
    const std::string right = Text(b);
    if (joined.size() + right.size() > kMaxTextLength) Fail("text too long");
    joined += right;
  }
  Drop();
  Charge(joined.size() >> 6);
  Reset(a, ValueType::String);
  a.text = std::move(joined);
}

void Interpreter::AddOrSubtract(bool add) {
  NeedTwo();
  Value& a = stack_[stack_.size() - 2];
  const Value& b = stack_.back();
  if (a.type == ValueType::Point || b.type == ValueType::Point) {
    Point p = ToPoint(a);
    Point q = ToPoint(b);
    if (!add) q = {WrapNeg(q.x), WrapNeg(q.y)};
    Drop();
    Charge(0);
    SetPoint(a, {WrapAdd(p.x, q.x), WrapAdd(p.y, q.y)});
    return;
  }
  const double r = add ? ToNumber(a) + ToNumber(b) : ToNumber(a) - ToNumber(b);
  const bool number = a.type == ValueType::Number || b.type == ValueType::Number;
  Drop();
  Charge(0);
  if (number) {
    SetNumber(a, r);
  } else {
    SetInt(a, TruncateToInt32(r));
  }
}

void Interpreter::MultiplyOrDivide(uint8_t op) {
  NeedTwo();
  Value& a = stack_[stack_.size() - 2];
  const Value& b = stack_.back();
  const bool number = a.type == ValueType::Number || b.type == ValueType::Number;
  bool isNumber = false;
  int32_t i = 0;
  double d = 0;
  if (op == token::kMultiply) {
    const double r = ToNumber(a) * ToNumber(b);
    isNumber = number;
    if (number) {
      d = r;
    } else {
      i = TruncateToInt32(r);
    }
  } else if (op == token::kDivide) {
    // A zero divisor gives 1 rather than failing; so does a divisor such as "0.5" whose
    // integer part is 0 when the division is an integer one.
    const double divisor = ToNumber(b);
    if (divisor == 0) {
      i = 1;
    } else if (number) {
      isNumber = true;
      d = ToNumber(a) / divisor;
    } else {
      const int32_t div = ToInt(b);
      i = div == 0 ? 1 : IntQuotient(ToInt(a), div);
    }
  } else {
    const int32_t div = ToInt(b);
    const int32_t n = ToInt(a);
    if (div == 0) {
      i = 1;
    } else {
      i = op == token::kIntDivide ? IntQuotient(n, div) : IntRemainder(n, div);
    }
  }
  Drop();
  Charge(0);
  if (isNumber) {
    SetNumber(a, d);
  } else {
    SetInt(a, i);
  }
}

void Interpreter::Sign() {
  if (token_ == token::kPlus) {
    Next();
    Primary();
  } else if (token_ == token::kMinus) {
    Next();
    Primary();
    Value& v = Top();
    Charge(0);
    if (v.type == ValueType::Number) {
      SetNumber(v, -v.number);
    } else if (v.type == ValueType::Point) {
      SetPoint(v, {WrapNeg(v.point.x), WrapNeg(v.point.y)});
    } else {
      SetInt(v, WrapNeg(ToInt(v)));
    }
  } else {
    Primary();
  }
}

// A literal: its value pushed.
void Interpreter::Leaf() {
  switch (token_) {
    case token::kString: {
      const std::string* text = literalText_;
      Value& v = PushSlot(text ? text->size() : 0);
      v.type = ValueType::String;
      if (text) v.text = *text;
      break;
    }
    case token::kZero:
    case token::kFalse:
      PushSlot();
      break;
    case token::kTrue:
      PushSlot().integer = 1;
      break;
    default: {
      Value& v = PushSlot();
      if (literalIsNumber_) {
        v.type = ValueType::Number;
        v.number = literalNumber_;
      } else {
        v.integer = literalInt_;
      }
      break;
    }
  }
  Next();
}

void Interpreter::Primary() {
  // The primaries that start nothing below them count as a level without measuring the stack:
  // they add no frame that could overflow it.
  switch (token_) {
    case token::kString:
    case token::kNumber:
    case token::kConstant31:
    case token::kConstant42:
    case token::kConstant5E:
    case token::kConstant5F:
    case token::kZero:
    case token::kFalse:
    case token::kTrue:
      if (host_.runNesting_ >= kMaxNesting) Fail("nesting too deep");
      Leaf();
      return;
    default:
      break;
  }
  Nesting nesting(*this);
  switch (token_) {
    case token::kOpenParen:
      Next();
      Expression();
      if (token_ != token::kCloseParen) Fail("expected )");
      Next();
      return;
    case token::kNot: {
      // "!" applies to a whole comparison, not only to the next primary.
      Next();
      Comparison();
      Value& v = Top();
      Charge(0);
      SetInt(v, IsFalse(v) ? 1 : 0);
      return;
    }
    case token::kIncrement:
    case token::kDecrement:
    case token::kOpenBracket:
    case token::kNameExpression:
      RarePrimary();
      return;
    case token::kGeneral:
    case token::kItemCommand:
    case token::kNotify:
      Command(token_, literalInt_);
      return;
    case token::kIdentifier: {
      const CodeModule::NameSlot name = module_.SlotAt(literalOffset_, globals_);
      const bool isSelf = name.self;
      const VariableRef variable{name.slot, nullptr};
      Next();
      if (isSelf) {
        PushSelf();
        return;
      }
      Identifier(variable);
      return;
    }
    default:
      Fail("unknown token");
  }
}

// The primaries scripts seldom use, kept apart so that Primary stays small.
void Interpreter::RarePrimary() {
  switch (token_) {
    case token::kIncrement:
    case token::kDecrement: {
      int32_t delta = token_ == token::kIncrement ? 1 : -1;
      Next();
      if (token_ != token::kIdentifier) Fail("expected identifier after ++/--");
      Value& variable = globals_.At(module_.SlotAt(literalOffset_, globals_).slot);
      SetInt(variable, WrapAdd(ToInt(variable), delta));
      PushCopy(variable);
      Next();
      return;
    }
    case token::kOpenBracket: {
      size_t mark = stack_.size();
      Next();
      if (token_ != token::kCloseBracket) {
        for (;;) {
          Expression();
          if (token_ == token::kCloseBracket) break;
          if (token_ != token::kComma) Fail("bad list literal");
          Next();
        }
      }
      // The values the elements left; an element that left none adds nothing.
      size_t from = std::min(mark, stack_.size());
      auto list = std::make_shared<List>(std::vector<Value>(
          std::make_move_iterator(stack_.begin() + static_cast<std::ptrdiff_t>(from)),
          std::make_move_iterator(stack_.end())));
      stack_.resize(from);
      Push(Value::FromList(std::move(list)));
      Next();
      return;
    }
    case token::kNameExpression: {
      Next();
      if (token_ == token::kOpenParen) {
        Next();
        Expression();
        if (token_ != token::kCloseParen) Fail("expected )");
        Next();
      } else {
        Primary();
      }
      const std::string name = port::AsciiLower(Text(Pop()));
      Identifier({0, &name});
      return;
    }
    default:
      Fail("unknown token");
  }
}

void Interpreter::PushSelf() {
  std::optional<ItemFacts> self = host_.SelfFacts(self_);
  Value& v = PushSlot();
  if (self) {
    v.type = ValueType::Item;
    v.item = self->handle;
  }
}

void Interpreter::Identifier(const VariableRef& name) {
  std::vector<Value> indices;
  while (token_ == token::kOpenBracket) {
    Next();
    Expression();
    Value index = Pop();
    if (token_ != token::kCloseBracket) Fail("expected ]");
    Next();
    indices.push_back(std::move(index));
  }
  switch (token_) {
    case token::kAssign: {
      Next();
      Expression();
      // The value stays on the stack as the expression's own.
      Value& v = Top();
      Store(name, indices, v);
      Charge(v.text.size() >> 6);
      break;
    }
    case token::kAddAssign:
    case token::kSubtractAssign:
    case token::kMultiplyAssign:
    case token::kDivideAssign:
    case token::kConcatAssign: {
      uint8_t op = token_;
      Next();
      Expression();
      Value& v = Top();
      v = CompoundResult(op, Load(name, indices), v);
      Store(name, indices, v);
      Charge(v.text.size() >> 6);
      break;
    }
    default:
      PushCopy(Load(name, indices));
      break;
  }
  if (token_ == token::kIncrement || token_ == token::kDecrement) {
    int32_t delta = token_ == token::kIncrement ? 1 : -1;
    Next();
    Store(name, indices, Value::FromInt(WrapAdd(ToInt(Load(name, indices)), delta)));
  }
}

Value Interpreter::CompoundResult(uint8_t op, const Value& t, const Value& v) {
  if (op == token::kConcatAssign) return Concatenate(Text(t), Text(v));
  double a = ToNumber(t);
  double b = ToNumber(v);
  const bool number = t.type == ValueType::Number || v.type == ValueType::Number;
  double r = 0;
  switch (op) {
    case token::kAddAssign:
      r = a + b;
      break;
    case token::kSubtractAssign:
      r = a - b;
      break;
    case token::kMultiplyAssign:
      r = a * b;
      break;
    default:
      // A zero divisor gives 1, of the type the division would have had.
      if (b == 0) return number ? Value::FromNumber(1) : Value::FromInt(1);
      r = a / b;
      break;
  }
  return number ? Value::FromNumber(r) : Value::FromInt(TruncateToInt32(r));
}

// The variable's value, or the element the indices address; what a missing element reads as
// otherwise. Valid until the variables or lists change.
const Value& Interpreter::Load(const VariableRef& variable, const std::vector<Value>& indices) {
  static const Value kNoElement = Value::FromText("");
  const Value* at = &Reach(variable);
  for (const Value& index : indices) {
    std::optional<int32_t> i = IndexOf(index);
    if (!i || !at->IsList() || *i < 1 || static_cast<size_t>(*i) > at->list->elements.size()) {
      return kNoElement;
    }
    at = &at->list->elements[static_cast<size_t>(*i) - 1];
  }
  return *at;
}

void Interpreter::Store(const VariableRef& variable, const std::vector<Value>& indices,
                        const Value& v) {
  if (indices.empty()) {
    Reach(variable) = v;
    return;
  }
  // Every index is checked before anything changes, so an ignored write leaves no trace.
  std::vector<size_t> path;
  path.reserve(indices.size());
  for (const Value& index : indices) {
    std::optional<int32_t> i = IndexOf(index);
    if (!i || *i < 1 || *i > kMaxListIndex) return;
    path.push_back(static_cast<size_t>(*i));
  }
  Value* at = &Reach(variable);
  if (v.IsList()) {
    // A list stored below one of the lists on the way would contain itself; such a write is
    // ignored like one out of range.
    const Value* walk = at;
    uint64_t walked = 0;
    for (size_t i : path) {
      if (!walk->IsList()) break;
      if (WouldCycle(v, walk->list.get(), &walked)) {
        Charge(walked);
        return;
      }
      if (i > walk->list->elements.size()) break;
      walk = &walk->list->elements[i - 1];
    }
    Charge(walked);
  }
  for (size_t i : path) {
    if (!at->IsList()) *at = Value::NewList();
    std::vector<Value>& elements = at->list->elements;
    if (elements.size() < i) {
      Charge(i - elements.size());
      elements.resize(i);
    }
    at = &elements[i - 1];
  }
  *at = v;
}

// Collects the call's arguments on top of `args_` and returns where they start.
size_t Interpreter::Arguments() {
  const std::vector<uint8_t>& code = module_.code;
  const size_t base = args_.size();
  if (!Has(1)) Fail("command");
  uint8_t count = code[pos_++];
  if (count == 0) {
    if (Has(2) && code[pos_] == token::kOpenParen && code[pos_ + 1] == token::kCloseParen) {
      pos_ += 2;
    }
    return base;
  }
  Next();
  if (token_ != token::kOpenParen) Fail("expected ( before parameters");
  Next();
  for (uint8_t i = 0; i < count; ++i) {
    size_t mark = stack_.size();
    Expression();
    if (stack_.size() <= mark) Fail("empty parameter");
    args_.push_back(std::move(stack_.back()));
    stack_.pop_back();
    if (token_ == token::kComma) Next();
  }
  if (token_ != token::kCloseParen) Fail("expected )");
  return base;
}

void Interpreter::Command(uint8_t kind, int32_t number) {
  const size_t base = Arguments();
  // Dropped however the call ends; a failure ends the whole run, so only the normal path
  // needs them gone, but nested calls must never see their caller's arguments as their own.
  struct Release {
    std::vector<Value>& args;
    size_t base;
    ~Release() { args.resize(base); }
  } release{args_, base};
  const std::span<const Value> args(args_.data() + base, args_.size() - base);
  // The command runs before the token after it is read, so that "return" can end the run.
  Value result;
  if (kind == token::kGeneral) {
    if (CallGeneral(*this, number, args, result) == HookResult::Produced) Push(std::move(result));
  } else if (kind == token::kItemCommand) {
    HookResult outcome = host_.ItemCommand(number, self_, args, result);
    if (outcome == HookResult::NotHandled) {
      host_.Log(port::Format("item command %d not implemented", number));
    } else if (outcome == HookResult::Produced) {
      Push(std::move(result));
    }
  } else {
    host_.NotifyCommand(number, self_, args);
  }
  Next();
}

Value Interpreter::Exec(int32_t offset) {
  if (depth_ + 1 > kMaxExecDepth) Fail("exec too deep");
  const CodeModule* page = host_.PageCode();
  if (!page || offset < 0 || static_cast<size_t>(offset) >= page->code.size()) {
    return Value::FromInt(0);
  }
  Interpreter nested(host_, *page, self_, depth_ + 1);
  return nested.Statements(static_cast<size_t>(offset));
}

ScriptActivity::ScriptActivity(ScriptHost& host) : host_(host) {
  if (host_.activities_++ == 0) {
    host_.runWork_ = 0;
    host_.budgetSpent_ = false;
    host_.budgetReported_ = false;
  }
}

ScriptActivity::~ScriptActivity() {
  --host_.activities_;
}

bool ScriptActivity::Charge(uint64_t units) {
  host_.runWork_ += units;
  const uint64_t budget = host_.StepBudget();
  if (budget != 0 && host_.runWork_ > budget) host_.budgetSpent_ = true;
  return !host_.budgetSpent_;
}

bool ScriptActivity::TakeReport() {
  if (!host_.budgetSpent_ || host_.budgetReported_) return false;
  host_.budgetReported_ = true;
  return true;
}

Value Run(const CodeModule& module, Item* self, size_t offset) {
  if (!module.engine || offset >= module.code.size()) return Value::FromInt(0);
  ScriptHost& host = *module.engine;
  ScriptActivity activity(host);
  Interpreter run(host, module, self, 0);
  std::string failure;
  try {
    return run.Statements(offset);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  std::string line = failure + " in {" + CodePrintout(module, offset) + "}";
  if (activity.Spent()) {
    // One line for the whole activity, naming the item; the runs after it stop quietly.
    if (!activity.TakeReport()) return run.Result();
    const std::optional<ItemFacts> facts = host.SelfFacts(self);
    line = (facts ? facts->name : std::string("(no item)")) + ": " + line;
  }
  host.Log(line);
  return run.Result();
}

Value RunText(ScriptHost& host, Item* self, std::string_view text) {
  CodeModule module;
  module.engine = &host;
  size_t start = Compile(module, text);
  return Run(module, self, start);
}

bool RunCondition(ScriptHost& host, Item* self, std::string_view text) {
  return IsTrue(RunText(host, self, text));
}

namespace {

// Walks the tokens of a module for the printout and the token count. Each call reads one
// token; `text` gets its printout form.
class TokenWalker {
 public:
  TokenWalker(const CodeModule& module, size_t offset) : module_(module), pos_(offset) {}

  // False at the end of script or of the code.
  bool Step(std::string& text) {
    const std::vector<uint8_t>& code = module_.code;
    if (done_ || pos_ >= code.size()) return false;
    text.clear();
    if (code[pos_] == token::kEnd) return false;
    const std::optional<Token> t = ReadToken(code, pos_);
    if (!t) {
      // The operands run past the end: the code byte alone, and nothing after it.
      text = port::Format(" %02x ", code[pos_]);
      done_ = true;
      return true;
    }
    pos_ += t->length;
    if (t->code == token::kIdentifier || t->code == token::kString) {
      const std::string* s = module_.FindString(static_cast<uint16_t>(t->operand));
      std::string name = s ? *s : "?";
      text = t->code == token::kString ? "\"" + name + "\"" : name;
    } else if (t->IsTenThousandths()) {
      text = port::Format("%g", t->operand / 10000.0);
    } else if (t->code == token::kNumber) {
      text = port::Format("%d", static_cast<int>(t->operand));
    } else if (token::IsIntegerConstant(t->code)) {
      text = port::Format("#%d", static_cast<int>(t->operand));
    } else if (token::IsCommand(t->code)) {
      const char letter = t->code == token::kGeneral       ? 'g'
                          : t->code == token::kItemCommand ? 'i'
                                                           : 'n';
      text = port::Format("%c%d", letter, static_cast<int>(t->operand));
    } else {
      text = port::Format(" %02x ", t->code);
    }
    return true;
  }

 private:
  const CodeModule& module_;
  size_t pos_;
  bool done_ = false;
};

}  // namespace

std::string CodePrintout(const CodeModule& module, size_t offset) {
  std::string out;
  std::string piece;
  TokenWalker walker(module, offset);
  while (out.size() < kPrintoutLimit && walker.Step(piece))
    out += piece;
  return out;
}

size_t TokenCount(const CodeModule& module, size_t offset) {
  size_t count = 0;
  std::string piece;
  TokenWalker walker(module, offset);
  while (walker.Step(piece))
    ++count;
  return count;
}

}  // namespace bk

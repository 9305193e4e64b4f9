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

#include "base/bytes.h"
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

// An address inside the calling function's native stack frame. The frame address, not that of a
// local: under AddressSanitizer's fake stacks locals live on the heap.
uintptr_t StackMark() {
#if defined(_MSC_VER)
  return reinterpret_cast<uintptr_t>(_AddressOfReturnAddress());
#else
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
}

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

}  // namespace

// One run of a token stream: an outermost run or a nested exec. It evaluates while it reads,
// leaving each expression's value on its own value stack.
class Interpreter final : public BuiltinRun {
 public:
  Interpreter(ScriptHost& host, const CodeModule& module, Item* self, int depth)
      : host_(host), module_(module), self_(self), depth_(depth), budget_(host.StepBudget()) {}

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
    if (host_.budgetSpent_ || (budget_ != 0 && host_.runWork_ > budget_)) {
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
  void Next();
  bool Has(size_t n) const { return module_.code.size() - pos_ >= n; }

  void Push(Value v) {
    Charge(v.text.size() >> 6);
    stack_.push_back(std::move(v));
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

  std::string_view LiteralText() const {
    return literalText_ ? std::string_view(*literalText_) : std::string_view();
  }

  void Expression();
  void Comparison();
  void Concatenation();
  void Additive();
  void Multiplicative();
  void Sign();
  void Primary();
  void Identifier(std::string name);
  void Command(uint8_t kind, int32_t number);
  void Arguments(std::vector<Value>& args);

  Value Load(const std::string& name, const std::vector<Value>& indices);
  void Store(const std::string& name, const std::vector<Value>& indices, const Value& v);
  Value CompoundResult(uint8_t op, const Value& t, const Value& v);

  ScriptHost& host_;
  const CodeModule& module_;
  Item* self_;
  int depth_;
  uint64_t budget_;
  size_t pos_ = 0;
  uint8_t token_ = 0;
  Value literal_;  // the number a number, constant or command token carries
  const std::string* literalText_ = nullptr;  // a name or string token's text; null: empty
  std::vector<Value> stack_;
  Value result_;
};

void Interpreter::Next() {
  Charge(1);
  const std::vector<uint8_t>& code = module_.code;
  if (pos_ >= code.size()) {
    token_ = token::kEnd;
    return;
  }
  token_ = code[pos_++];
  switch (token_) {
    case token::kIdentifier:
    case token::kString: {
      if (!Has(2)) Fail("ran off the end");
      // The text stays in the module's table (a run never changes it) until a string
      // literal is pushed or a name is looked up.
      literalText_ = module_.FindString(port::LoadU16BE(&code[pos_]));
      pos_ += 2;
      literal_.type = ValueType::String;
      break;
    }
    case token::kNumber: {
      if (!Has(1)) Fail("literal");
      uint8_t kind = code[pos_++];
      if (kind == token::kNumberTenThousandths) {
        if (!Has(4)) Fail("literal");
        int32_t raw = static_cast<int32_t>(port::LoadU32BE(&code[pos_]));
        pos_ += 4;
        literal_.type = ValueType::Number;
        literal_.number = raw / 10000.0;
      } else {
        if (!Has(2)) Fail("literal");
        uint16_t raw = kind == token::kNumberLittleEndian
                           ? static_cast<uint16_t>(code[pos_] | code[pos_ + 1] << 8)
                           : port::LoadU16BE(&code[pos_]);
        pos_ += 2;
        literal_.type = ValueType::Integer;
        literal_.integer = raw;
      }
      break;
    }
    case token::kConstant31:
    case token::kConstant42:
    case token::kConstant5E:
    case token::kConstant5F:
      if (!Has(2)) Fail("ran off the end");
      literal_.type = ValueType::Integer;
      literal_.integer = port::LoadU16BE(&code[pos_]);
      pos_ += 2;
      break;
    case token::kGeneral:
    case token::kItemCommand:
    case token::kNotify:
      if (!Has(1)) Fail("command");
      literal_.type = ValueType::Integer;
      literal_.integer = code[pos_++];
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
  return result_;
}

// Both operands of && and || are always evaluated: scripts rely on the side effects.
void Interpreter::Expression() {
  Comparison();
  while (token_ == token::kAnd || token_ == token::kOr) {
    uint8_t op = token_;
    Next();
    Comparison();
    Value b = Pop();
    Value a = Pop();
    bool r = op == token::kAnd ? IsTrue(a) && IsTrue(b) : IsTrue(a) || IsTrue(b);
    Push(Value::FromBool(r));
  }
}

// At most one comparison per level: a second operator ends the expression.
void Interpreter::Comparison() {
  Concatenation();
  uint8_t op = token_;
  if (op != token::kEqual && op != token::kNotEqual && op != token::kLess &&
      op != token::kGreater && op != token::kLessEqual && op != token::kGreaterEqual) {
    return;
  }
  Next();
  Concatenation();
  Value b = Pop();
  Value a = Pop();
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
  Push(Value::FromBool(r));
}

void Interpreter::Concatenation() {
  Additive();
  while (token_ == token::kConcat) {
    Next();
    Additive();
    Value b = Pop();
    Value a = Pop();
    Push(Concatenate(Text(a), Text(b)));
  }
}

void Interpreter::Additive() {
  Multiplicative();
  while (token_ == token::kPlus || token_ == token::kMinus) {
    bool add = token_ == token::kPlus;
    Next();
    Multiplicative();
    Value b = Pop();
    Value a = Pop();
    if (a.type == ValueType::Point || b.type == ValueType::Point) {
      Point p = ToPoint(a);
      Point q = ToPoint(b);
      if (!add) q = {WrapNeg(q.x), WrapNeg(q.y)};
      Push(Value::FromPoint({WrapAdd(p.x, q.x), WrapAdd(p.y, q.y)}));
      continue;
    }
    double r = add ? ToNumber(a) + ToNumber(b) : ToNumber(a) - ToNumber(b);
    bool number = a.type == ValueType::Number || b.type == ValueType::Number;
    Push(number ? Value::FromNumber(r) : Value::FromInt(TruncateToInt32(r)));
  }
}

void Interpreter::Multiplicative() {
  Sign();
  while (token_ == token::kMultiply || token_ == token::kDivide || token_ == token::kIntDivide ||
         token_ == token::kRemainder) {
    uint8_t op = token_;
    Next();
    Sign();
    Value b = Pop();
    Value a = Pop();
    bool number = a.type == ValueType::Number || b.type == ValueType::Number;
    if (op == token::kMultiply) {
      double r = ToNumber(a) * ToNumber(b);
      Push(number ? Value::FromNumber(r) : Value::FromInt(TruncateToInt32(r)));
    } else if (op == token::kDivide) {
      // A zero divisor gives 1 rather than failing; so does a divisor such as "0.5" whose
      // integer part is 0 when the division is an integer one.
      double divisor = ToNumber(b);
      if (divisor == 0) {
        Push(Value::FromInt(1));
      } else if (number) {
        Push(Value::FromNumber(ToNumber(a) / divisor));
      } else {
        int32_t d = ToInt(b);
        Push(Value::FromInt(d == 0 ? 1 : IntQuotient(ToInt(a), d)));
      }
    } else {
      int32_t d = ToInt(b);
      int32_t n = ToInt(a);
      if (d == 0) {
        Push(Value::FromInt(1));
      } else {
        Push(Value::FromInt(op == token::kIntDivide ? IntQuotient(n, d) : IntRemainder(n, d)));
      }
    }
  }
}

void Interpreter::Sign() {
  if (token_ == token::kPlus) {
    Next();
    Primary();
  } else if (token_ == token::kMinus) {
    Next();
    Primary();
    Value v = Pop();
    if (v.type == ValueType::Number) {
      Push(Value::FromNumber(-v.number));
    } else if (v.type == ValueType::Point) {
      Push(Value::FromPoint({WrapNeg(v.point.x), WrapNeg(v.point.y)}));
    } else {
      Push(Value::FromInt(WrapNeg(ToInt(v))));
    }
  } else {
    Primary();
  }
}

void Interpreter::Primary() {
  Nesting nesting(*this);
  switch (token_) {
    case token::kString:
      Push(Value::FromText(literalText_ ? *literalText_ : std::string()));
      Next();
      return;
    case token::kNumber:
    case token::kConstant31:
    case token::kConstant42:
    case token::kConstant5E:
    case token::kConstant5F:
      Push(literal_.type == ValueType::Number ? Value::FromNumber(literal_.number)
                                              : Value::FromInt(literal_.integer));
      Next();
      return;
    case token::kZero:
    case token::kFalse:
      Push(Value::FromInt(0));
      Next();
      return;
    case token::kTrue:
      Push(Value::FromInt(1));
      Next();
      return;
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
      Push(Value::FromBool(IsFalse(Pop())));
      return;
    }
    case token::kIncrement:
    case token::kDecrement: {
      int32_t delta = token_ == token::kIncrement ? 1 : -1;
      Next();
      if (token_ != token::kIdentifier) Fail("expected identifier after ++/--");
      const std::string name = port::AsciiLower(LiteralText());
      Value updated = Value::FromInt(WrapAdd(ToInt(host_.Variable(name)), delta));
      host_.Variable(name) = updated;
      Push(std::move(updated));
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
      Identifier(port::AsciiLower(Text(Pop())));
      return;
    }
    case token::kGeneral:
    case token::kItemCommand:
    case token::kNotify:
      Command(token_, literal_.integer);
      return;
    case token::kIdentifier: {
      std::string name = port::AsciiLower(LiteralText());
      Next();
      if (name == "self") {
        std::optional<ItemFacts> self = host_.SelfFacts(self_);
        Push(self ? Value::FromItem(self->handle) : Value::FromInt(0));
        return;
      }
      Identifier(std::move(name));
      return;
    }
    default:
      Fail("unknown token");
  }
}

void Interpreter::Identifier(std::string name) {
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
      Value v = Pop();
      Store(name, indices, v);
      Push(std::move(v));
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
      Value v = Pop();
      Value r = CompoundResult(op, Load(name, indices), v);
      Store(name, indices, r);
      Push(std::move(r));
      break;
    }
    default:
      Push(Load(name, indices));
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

Value Interpreter::Load(const std::string& name, const std::vector<Value>& indices) {
  const Value* at = &host_.Variable(name);
  for (const Value& index : indices) {
    std::optional<int32_t> i = IndexOf(index);
    if (!i || !at->IsList() || *i < 1 || static_cast<size_t>(*i) > at->list->elements.size()) {
      return Value::FromText("");
    }
    at = &at->list->elements[static_cast<size_t>(*i) - 1];
  }
  return *at;
}

void Interpreter::Store(const std::string& name, const std::vector<Value>& indices,
                        const Value& v) {
  if (indices.empty()) {
    host_.Variable(name) = v;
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
  Value* at = &host_.Variable(name);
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

void Interpreter::Arguments(std::vector<Value>& args) {
  const std::vector<uint8_t>& code = module_.code;
  if (!Has(1)) Fail("command");
  uint8_t count = code[pos_++];
  if (count == 0) {
    if (Has(2) && code[pos_] == token::kOpenParen && code[pos_ + 1] == token::kCloseParen) {
      pos_ += 2;
    }
    return;
  }
  Next();
  if (token_ != token::kOpenParen) Fail("expected ( before parameters");
  Next();
  args.reserve(count);
  for (uint8_t i = 0; i < count; ++i) {
    size_t mark = stack_.size();
    Expression();
    if (stack_.size() <= mark) Fail("empty parameter");
    args.push_back(Pop());
    if (token_ == token::kComma) Next();
  }
  if (token_ != token::kCloseParen) Fail("expected )");
}

void Interpreter::Command(uint8_t kind, int32_t number) {
  std::vector<Value> args;
  Arguments(args);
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

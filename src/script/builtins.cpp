/*
 * Runs the general built-ins that need no item, page or world. CallGeneral wraps one call's run,
 * arguments and result slot in a Call, whose Dispatch picks the case by number; a case either
 * stores a value through Produce and returns Produced, or returns Done leaving the result
 * untouched, and other numbers go to the host's GeneralCommand. List built-ins charge the run's
 * step budget in proportion to the elements they walk, shift or pad, and drop a value that
 * WouldCycle reports would let a list reach itself.
 */
#include "script/builtins.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/print.h"
#include "base/text.h"
#include "script/bkx_object.h"
#include "script/builtin_ids.h"
#include "script/code_module.h"
#include "script/compile.h"
#include "script/globals.h"
#include "script/interpreter.h"

namespace bk {
namespace {

// Lives for one Dispatch only: it keeps references to the run, host, arguments and result slot, so
// none of them may go away before the call returns.
class Call {
 public:
  Call(BuiltinRun& run, std::span<const Value> args, Value& result)
      : run_(run), host_(run.Host()), args_(args), result_(result) {}

  HookResult Dispatch(int32_t number);

 private:
  // Indexes through Args rather than args_ itself; RectArg and GetRect read args_ directly where
  // the count of given arguments matters.
  const Value& Arg(size_t i) const { return Args(args_)[i]; }
  std::string Text(size_t i) const { return ValueToText(Arg(i), host_); }

  HookResult Produce(Value v) {
    result_ = std::move(v);
    return HookResult::Produced;
  }
  HookResult Int(int32_t v) { return Produce(Value::FromInt(v)); }

  // Rect(a0), or self's rect when the call has no arguments at all.
  Rect RectArg() const {
    // A first argument is converted with RectOf; with no arguments and no facts for self the rect
    // is all zero.
    if (!args_.empty()) return RectOf(args_[0], host_);
    std::optional<ItemFacts> self = host_.SelfFacts(run_.Self());
    return self ? self->rect : Rect{};
  }

  // The list a0 holds, or null when a0 is not a list.
  List* ListArg() const { return Arg(0).IsList() ? Arg(0).list.get() : nullptr; }

  HookResult Eval();
  HookResult Random();
  HookResult Substring();
  HookResult GetRect();
  HookResult Insert();
  HookResult SetItem();
  HookResult Find();
  HookResult Return();
  HookResult BkxFunc();

  BuiltinRun& run_;
  ScriptHost& host_;
  std::span<const Value> args_;
  Value& result_;
};

HookResult Call::Dispatch(int32_t number) {
  switch (number) {
    case builtin::kEval:
      return Eval();
    case builtin::kRandom:
      return Random();
    case builtin::kStringLen:
      return Int(static_cast<int32_t>(Text(0).size()));
    case builtin::kSubstring:
      return Substring();
    case builtin::kMax:
      // Ties keep the first argument, and the chosen argument is returned as it is, not as the
      // number it was compared as.
      return Produce(ToNumber(Arg(0)) >= ToNumber(Arg(1)) ? Arg(0) : Arg(1));
    case builtin::kMin:
      return Produce(ToNumber(Arg(0)) <= ToNumber(Arg(1)) ? Arg(0) : Arg(1));
    case builtin::kAbs:
      if (Arg(0).type == ValueType::Number)
        return Produce(Value::FromNumber(std::fabs(Arg(0).number)));
      // Only a Number keeps its type; any other value goes through ToInt, so a negative is negated
      // with WrapNeg and the result is an integer.
      return Int(ToInt(Arg(0)) < 0 ? WrapNeg(ToInt(Arg(0))) : ToInt(Arg(0)));
    case builtin::kGetRect:
      return GetRect();
    case builtin::kMakePt:
      return Produce(Value::FromPoint({ToInt(Arg(0)), ToInt(Arg(1))}));
    case builtin::kTopLeft: {
      Rect r = RectArg();
      return Produce(Value::FromPoint({r.left, r.top}));
    }
    case builtin::kBottomRight: {
      Rect r = RectArg();
      return Produce(Value::FromPoint({r.right, r.bottom}));
    }
    case builtin::kTop:
      return Int(RectArg().top);
    case builtin::kLeft:
      return Int(RectArg().left);
    case builtin::kBottom:
      return Int(RectArg().bottom);
    case builtin::kRight:
      return Int(RectArg().right);
    case builtin::kXPos:
      return Int(ToPoint(Arg(0)).x);
    case builtin::kYPos:
      return Int(ToPoint(Arg(0)).y);
    case builtin::kInert24:
    case builtin::kInert43:
    case builtin::kInert83:
    case builtin::kInert84:
    case builtin::kInert90:
      return HookResult::Done;
    case builtin::kWidth: {
      Rect r = RectArg();
      return Int(WrapSub(r.right, r.left));
    }
    case builtin::kHeight: {
      Rect r = RectArg();
      return Int(WrapSub(r.bottom, r.top));
    }
    case builtin::kSqrt:
      return Produce(Value::FromNumber(std::sqrt(ToNumber(Arg(0)))));
    case builtin::kUnset:
      // The name is lower-cased first, so any spelling of a variable's name erases the same
      // global.
      host_.GlobalVariables().Erase(port::AsciiLower(Text(0)));
      return HookResult::Done;
    case builtin::kNewList:
      return Produce(Value::NewList());
    case builtin::kAppend:
      if (List* list = ListArg()) {
        uint64_t walked = 0;
        // The walk is charged even when a cycle is found; the value is then dropped without an
        // error.
        bool cycle = WouldCycle(Arg(1), list, &walked);
        run_.Charge(walked);
        if (!cycle) list->elements.push_back(Arg(1));
      }
      return HookResult::Done;
    case builtin::kInsert:
      return Insert();
    case builtin::kGetItem: {
      List* list = ListArg();
      int32_t index = ToInt(Arg(1));
      // Indexes are 1-based: on a list of three, index 3 gives the last element, while 0, 4 or a
      // non-list give the integer 0.
      if (list && index >= 1 && static_cast<size_t>(index) <= list->elements.size()) {
        return Produce(list->elements[static_cast<size_t>(index) - 1]);
      }
      return Int(0);
    }
    case builtin::kFind:
      return Find();
    case builtin::kSetItem:
      return SetItem();
    case builtin::kCount: {
      List* list = ListArg();
      return Int(list ? static_cast<int32_t>(list->elements.size()) : 0);
    }
    case builtin::kRemove: {
      List* list = ListArg();
      int32_t index = ToInt(Arg(1));
      if (list && index >= 1 && static_cast<size_t>(index) <= list->elements.size()) {
        run_.Charge(list->elements.size());
        list->elements.erase(list->elements.begin() + (index - 1));
      }
      return HookResult::Done;
    }
    case builtin::kClear:
      if (List* list = ListArg()) list->elements.clear();
      return HookResult::Done;
    case builtin::kCopyList: {
      auto copy = std::make_shared<List>();
      if (List* list = ListArg()) {
        uint64_t bytes = 0;
        for (const Value& v : list->elements)
          bytes += v.text.size();
        // One unit per element plus one per 64 text bytes: ten elements holding 640 bytes charge
        // 10 + 10 = 20. A non-list argument yields a new empty list.
        run_.Charge(list->elements.size() + (bytes >> 6));
        copy->elements = list->elements;
      }
      return Produce(Value::FromList(std::move(copy)));
    }
    case builtin::kExec: {
      // The result is pushed twice; a following "return" compares its key with the copy.
      Value value = run_.Exec(std::max(0, ToInt(Arg(0))));
      run_.Stack().push_back(value);
      return Produce(std::move(value));
    }
    case builtin::kReturn:
      return Return();
    case builtin::kMyId: {
      std::optional<ItemFacts> self = host_.SelfFacts(run_.Self());
      return Int(self ? self->id : 0);
    }
    case builtin::kTime:
      return Int(static_cast<int32_t>(host_.Now()));
    case builtin::kLog:
    case builtin::kLogAlias:
      host_.Log("script log: " + Text(0));
      return HookResult::Done;
    case builtin::kOne:
      return Int(1);
    case builtin::kKeyCode: {
      const Value& key = Arg(0);
      // A string gives its first byte, 0 when empty; the modifiers' low eight bits go to bits
      // 16-23. Example: "A" with modifiers 0x102 gives 0x41 | 0x02 << 16 = 0x20041.
      int32_t code = key.type == ValueType::String
                         ? (key.text.empty() ? 0 : static_cast<unsigned char>(key.text[0]))
                         : ToInt(key);
      uint32_t modifiers = static_cast<uint32_t>(ToInt(Arg(1))) & 0xFF;
      return Int(static_cast<int32_t>(static_cast<uint32_t>(code) | modifiers << 16));
    }
    case builtin::kZero:
      return Int(0);
    case builtin::kBkxCreate:
      return Produce(Value::FromObject(host_.CreateExtension(ToInt(Arg(0)))));
    case builtin::kBkxFunc:
      return BkxFunc();
    default:
      // Every other number is passed to the host with the original arguments and result slot.
      return host_.GeneralCommand(number, run_.Self(), args_, result_);
  }
}

HookResult Call::Eval() {
  std::string text = Text(0);
  // One unit per 64 characters: a 200-character text charges 3.
  run_.Charge(text.size() >> 6);
  CodeModule temp;
  temp.engine = &host_;
  // The text's tokens name only strings its own compiling adds, so the page's strings need not
  // be copied in.
  size_t start = Compile(temp, text);
  return Produce(Run(temp, run_.Self(), start));
}

HookResult Call::Random() {
  int32_t a = ToInt(Arg(0));
  int32_t b = ToInt(Arg(1));
  // Equal bounds skip the host; otherwise the bounds are ordered first, so random(9, 2) and
  // random(2, 9) ask for the same range.
  if (a == b) return Int(a);
  return Int(host_.RandomBetween(std::min(a, b), std::max(a, b)));
}

HookResult Call::Substring() {
  std::string text = Text(0);
  // Positions are 1-based and inclusive, clamped to the text: on "hello", 2 and 4 give "ell", 0
  // and 99 give the whole text, and a start past the end gives an empty string.
  int64_t from = std::max<int64_t>(1, ToInt(Arg(1)));
  int64_t to = std::min<int64_t>(static_cast<int64_t>(text.size()), ToInt(Arg(2)));
  if (to < from) return Produce(Value::FromText(""));
  return Produce(Value::FromText(
      text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1))));
}

HookResult Call::GetRect() {
  // Chosen by how many arguments were given: none or one takes a rect from self or a0, two take
  // corner points, and more read four integers.
  switch (args_.size()) {
    case 0:
    case 1:
      return Produce(Value::FromRect(RectArg()));
    case 2: {
      Point topLeft = ToPoint(Arg(0));
      Point bottomRight = ToPoint(Arg(1));
      return Produce(Value::FromRect({topLeft.x, topLeft.y, bottomRight.x, bottomRight.y}));
    }
    default:
      return Produce(Value::FromRect({ToInt(Arg(0)), ToInt(Arg(1)), ToInt(Arg(2)), ToInt(Arg(3))}));
  }
}

HookResult Call::Insert() {
  List* list = ListArg();
  if (!list) return HookResult::Done;
  size_t index = static_cast<size_t>(std::max(1, ToInt(Arg(1))));
  auto& elements = list->elements;
  // Padding is capped like indexed writes, so one call cannot allocate without bound.
  if (elements.size() < index - 1 && index > static_cast<size_t>(kMaxListIndex)) {
    return HookResult::Done;
  }
  uint64_t walked = 0;
  bool cycle = WouldCycle(Arg(2), list, &walked);
  run_.Charge(walked + std::max(elements.size(), index));
  if (cycle) return HookResult::Done;
  // Pads with default values so the new element lands at position index: on an empty list, index 3
  // gives two padding entries, then the value.
  if (elements.size() < index - 1) elements.resize(index - 1);
  elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(index - 1), Arg(2));
  return HookResult::Done;
}

HookResult Call::SetItem() {
  List* list = ListArg();
  int32_t index = ToInt(Arg(1));
  if (!list || index < 1) return HookResult::Done;
  auto& elements = list->elements;
  size_t at = static_cast<size_t>(index);
  // Growth past kMaxListIndex is refused, but an index inside the list is written whatever the
  // list's size; only the growth is charged.
  if (elements.size() < at && index > kMaxListIndex) return HookResult::Done;
  uint64_t walked = 0;
  bool cycle = WouldCycle(Arg(2), list, &walked);
  run_.Charge(walked + (elements.size() < at ? at - elements.size() : 0));
  if (cycle) return HookResult::Done;
  if (elements.size() < at) elements.resize(at);
  elements[at - 1] = Arg(2);
  return HookResult::Done;
}

HookResult Call::Find() {
  List* list = ListArg();
  if (!list) return Int(0);
  // Charged the full length up front, even when the match comes early; the result is the 1-based
  // position of the first equal element, or 0.
  run_.Charge(list->elements.size());
  for (size_t i = 0; i < list->elements.size(); ++i) {
    if (Equals(list->elements[i], Arg(1), host_)) return Int(static_cast<int32_t>(i + 1));
  }
  return Int(0);
}

HookResult Call::Return() {
  std::vector<Value>& stack = run_.Stack();
  // Fail does not return, so back() below only runs on a non-empty stack.
  if (stack.empty()) run_.Fail("return on empty stack");
  // A match with the top replaces it with a1 and ends the run; otherwise the top is duplicated.
  if (Equals(Arg(0), stack.back(), host_)) {
    stack.back() = Arg(1);
    run_.EndRun();
  } else {
    // Copied out first because push_back may reallocate and leave a reference to back() dangling.
    Value top = stack.back();
    stack.push_back(std::move(top));
  }
  return HookResult::Done;
}

HookResult Call::BkxFunc() {
  const Value& target = Arg(0);
  if (target.type != ValueType::Object || !target.object) {
    host_.Log("bkxfunc on a non-BKX value");
    return HookResult::Done;
  }
  // The object may drop the last value that refers to it while it runs; keep it alive.
  std::shared_ptr<BKXObject> object = target.object;
  // Built in one go: assigning into an empty vector makes GCC 12 at -O3 warn about destroying
  // elements it cannot prove absent.
  std::vector<Value> callArgs(args_.begin() + std::min<std::ptrdiff_t>(2, std::ssize(args_)),
                              args_.end());
  Value out;
  // Arguments from the third on are passed; with fewer than three given, the object gets an empty
  // list. A false return produces nothing.
  if (!object->Call(ToInt(Arg(1)), callArgs, out)) return HookResult::Done;
  return Produce(std::move(out));
}

}  // namespace

HookResult CallGeneral(BuiltinRun& run, int32_t number, std::span<const Value> args,
                       Value& result) {
  HookResult outcome = Call(run, args, result).Dispatch(number);
  if (outcome == HookResult::NotHandled) {
    run.Host().Log(port::Format("general command %d not implemented", number));
  }
  return outcome;
}

}  // namespace bk

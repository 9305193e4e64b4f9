#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string_view>

#include "book/engine.h"
#include "script/code_module.h"
#include "script/compile.h"
#include "script/interpreter.h"
#include "script/tokens.h"

namespace {

// Appends text to the module without its end token.
void Text(bk::CodeModule& module, std::string_view text) {
  bk::Compile(module, text);
  module.code.pop_back();
}

// Appends a call of a general built-in that script text cannot name, with compiled arguments.
void Call(bk::CodeModule& module, uint8_t number, std::initializer_list<std::string_view> args) {
  module.code.insert(module.code.end(), {bk::token::kGeneral, number,
                                         static_cast<uint8_t>(args.size()), bk::token::kOpenParen});
  bool first = true;
  for (std::string_view arg : args) {
    if (!first) module.code.push_back(bk::token::kComma);
    first = false;
    Text(module, arg);
  }
  module.code.push_back(bk::token::kCloseParen);
}

// A page script of the usual mix: assignments, arithmetic, concatenation, points and
// rectangles, list operations and built-in calls. It runs straight through, so every token
// is read once per run.
bk::CodeModule PageScript() {
  bk::CodeModule module;
  Text(module,
       "xnCount = xnCount + 1; xvName = \"Tottles\"; pos = makept(10, 20);"
       "xnScore += 10 * 3 - 4 / 2; label = xvName & \" scored \" & xnScore;"
       "pos = pos + makept(5, -5); r = getrect(pos, pos + makept(40, 30));"
       "w = right(r) - left(r); big = max(w, 25); small = min(abs(-7), 3);"
       "part = substring(label, 1, 7); n = stringlen(part); f = 2.5 * n;"
       "items = [1, 2, 3]; items[2] = items[1] + items[3]; items[1]++;"
       "ok = (xnCount >= 1 && n == 7) || !(w < 10);");
  Text(module, "stash = ");
  Call(module, 42, {});
  Text(module, ";");
  Call(module, 44, {"stash", "label"});
  Text(module, ";");
  Call(module, 46, {"stash", "1", "xnScore"});
  Text(module, "; found = ");
  Call(module, 49, {"stash", "\"tottles scored 28\""});
  Text(module, "; total = ");
  Call(module, 51, {"stash"});
  Text(module, " + ");
  Call(module, 47, {"items", "2"});
  Text(module, ";");
  Call(module, 32, {"\"stash\""});
  Text(module, "; roll = random(1, 6)");
  module.code.push_back(bk::token::kEnd);
  return module;
}

void BM_PageScript(benchmark::State& state) {
  bk::Engine engine({});
  engine.Random().Seed(1);
  bk::CodeModule module = PageScript();
  module.engine = &engine.Script();
  const size_t tokens = bk::TokenCount(module, 0);
  for (auto _ : state) {
    bk::Value v = bk::Run(module, nullptr, 0);
    benchmark::DoNotOptimize(v);
  }
  state.counters["tokens"] = static_cast<double>(tokens);
  // Reported as seconds per token (the "n" suffix is nanoseconds).
  state.counters["per_token"] = benchmark::Counter(
      static_cast<double>(tokens),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageScript);

void BM_CompilePageText(benchmark::State& state) {
  constexpr std::string_view kText =
      "xnCount = xnCount + 1; label = xvName & \" scored \" & xnScore; "
      "r = getrect(pos, pos + makept(40, 30)); ok = (xnCount >= 1 && n == 7) || !(w < 10);";
  for (auto _ : state) {
    bk::CodeModule module;
    bk::Compile(module, kText);
    benchmark::DoNotOptimize(module.code.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kText.size()));
}
BENCHMARK(BM_CompilePageText);

}  // namespace

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "book/engine.h"
#include "script/compile.h"
#include "script/interpreter.h"

namespace {

// Enough work for any sensible script; beyond it exec chains and doubling loops only burn time.
constexpr uint64_t kFuzzStepBudget = 20'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Tokenizes arbitrary text, checks what every module must satisfy, then runs it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bk::CodeModule module;
  size_t start = bk::Compile(module, text);
  if (start != 0 || module.code.empty() || module.code.back() != 0x08) __builtin_trap();
  bk::CodePrintout(module, start);
  bk::Engine engine({});
  engine.Random().Seed(1);
  engine.Script().SetStepBudget(kFuzzStepBudget);
  module.engine = &engine.Script();
  bk::Run(module, nullptr, start);
  return 0;
}

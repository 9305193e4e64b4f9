#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>

#include "base/bytes.h"
#include "book/engine.h"
#include "script/code_module.h"
#include "script/interpreter.h"

namespace {

constexpr uint64_t kFuzzStepBudget = 20'000;

// An engine whose page code is the module under test, so that exec reaches it too.
class PageEngine : public bk::Engine {
 public:
  explicit PageEngine(const bk::CodeModule& page) : bk::Engine({}), page_(page) {}
  const bk::CodeModule* PageCode() const override { return &page_; }

 private:
  const bk::CodeModule& page_;
};

// Input: a 2-byte big-endian code length, the code, then a string table laid out as in a BCOD
// resource (each entry 2 unused bytes and a zero-terminated string, addressed by its offset).
bk::CodeModule ModuleFrom(std::span<const uint8_t> input) {
  port::ByteReader reader(input);
  uint16_t codeLength = reader.U16BE();
  std::span<const uint8_t> code = reader.BytesUpTo(codeLength);
  std::map<uint16_t, std::string> strings;
  uint32_t offset = 0;
  while (reader.Remaining() > 2 && offset <= 0xFFFF) {
    reader.Skip(2);
    std::string text = reader.CString();
    uint32_t length = static_cast<uint32_t>(text.size());
    strings.emplace(static_cast<uint16_t>(offset), std::move(text));
    offset += length + 3;
  }
  bk::CodeModule module;
  module.Load(code, strings);
  return module;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Runs arbitrary token bytes from offset 0 with the module as the page's code.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bk::CodeModule module = ModuleFrom(std::span<const uint8_t>(data, size));
  PageEngine engine(module);
  engine.Seed(1);
  engine.SetScriptStepBudget(kFuzzStepBudget);
  module.engine = &engine;
  bk::Run(module, nullptr, 0);
  bk::CodePrintout(module, 0);
  return 0;
}

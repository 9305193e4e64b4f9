#include <cstddef>
#include <cstdint>
#include <span>

#include "book/engine.h"
#include "book/engine_script_host.h"
#include "formats/page_resources.h"
#include "script/code_module.h"
#include "script/interpreter.h"

namespace {

constexpr uint64_t kFuzzStepBudget = 20'000;

// An engine's script host whose page code is the module under test, so that exec reaches it too.
class PageHost : public bk::EngineScriptHost {
 public:
  PageHost(bk::Engine& engine, const bk::CodeModule& page)
      : bk::EngineScriptHost(engine), page_(page) {}
  const bk::CodeModule* PageCode() const override { return &page_; }

 private:
  const bk::CodeModule& page_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Reads the input as a BCOD resource and runs its code from offset 0 as the page's code, as the
// engine loads a page.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const varrok::PageCode page = varrok::ReadPageCode(std::span<const uint8_t>(data, size));
  bk::CodeModule module;
  module.Load(page.code, page.strings);
  bk::Engine engine({});
  engine.Random().Seed(1);
  engine.Script().SetStepBudget(kFuzzStepBudget);
  PageHost host(engine, module);
  module.engine = &host;
  bk::Run(module, nullptr, 0);
  bk::CodePrintout(module, 0);
  return 0;
}

/*
 * Runs one script text in a fresh engine and reports its result, the lines it logged, and every
 * global variable afterwards. The report is plain text, or with --json a single JSON object. The
 * random generator is seeded (1 unless --seed N is given) so that runs repeat. A step budget stops
 * a runaway script.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "book/engine.h"
#include "tools/commands.h"

namespace {

// Enough for any real script; a runaway one stops with "step budget exhausted" in the log.
constexpr uint64_t kEvalStepBudget = 10'000'000;

// Names for the plain listing; the JSON form gives the numeric type instead.
const char* TypeName(bk::ValueType type) {
  switch (type) {
    case bk::ValueType::String:
      return "string";
    case bk::ValueType::Integer:
      return "integer";
    case bk::ValueType::Number:
      return "number";
    case bk::ValueType::Point:
      return "point";
    case bk::ValueType::Rect:
      return "rectangle";
    case bk::ValueType::Item:
      return "item";
    case bk::ValueType::Object:
      return "object";
    case bk::ValueType::List:
      return "list";
  }
  // Reached only for a value outside the enumerators, since every case returns.
  return "unknown type";
}

int EvalUsage() {
  std::fprintf(stderr, "usage: vrk eval [--json] [--seed N] TEXT\n");
  return 2;
}

}  // namespace

int CmdEval(std::span<char*> args) {
  bool json = false;
  uint32_t seed = 1;
  const char* text = nullptr;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--json") {
      json = true;
    } else if (arg == "--seed") {
      // --seed needs a following value: a whole decimal number with nothing after it that fits in
      // 32 bits. For example, "--seed 4294967296" exceeds UINT32_MAX and gives the usage message.
      if (++i >= args.size()) return EvalUsage();
      char* end = nullptr;
      errno = 0;
      unsigned long long v = std::strtoull(args[i], &end, 10);
      if (end == args[i] || *end != '\0' || errno == ERANGE || v > UINT32_MAX) return EvalUsage();
      seed = static_cast<uint32_t>(v);
    } else if (text == nullptr) {
      text = args[i];
    } else {
      return EvalUsage();
    }
  }
  if (text == nullptr) return EvalUsage();

  std::vector<std::string> log;
  bk::BookHost host;
  // Log lines are collected rather than printed, so they can go into the JSON or be printed before
  // the result.
  host.log = [&log](const std::string& line) { log.push_back(line); };
  bk::Engine engine(std::move(host));
  engine.Random().Seed(seed);
  engine.Script().SetStepBudget(kEvalStepBudget);
  bk::Value result = engine.Script().RunText(nullptr, text);

  if (json) {
    nlohmann::ordered_json out;
    out["type"] = static_cast<int32_t>(result.type);
    out["text"] = bk::ValueToText(result, engine.Script());
    out["log"] = log;
    nlohmann::ordered_json globals = nlohmann::ordered_json::object();
    for (const auto& [name, value] : engine.Variables().Table()) {
      globals[name] = {{"type", static_cast<int32_t>(value.type)},
                       {"text", bk::ValueToText(value, engine.Script())}};
    }
    out["globals"] = std::move(globals);
    // Script texts are bytes; anything that is not UTF-8 is shown replaced, not refused.
    std::string dumped = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", dumped.c_str());
    return 0;
  }
  for (const std::string& line : log)
    std::printf("log: %s\n", line.c_str());
  std::printf("result (%s): %s\n", TypeName(result.type),
              bk::ValueToText(result, engine.Script()).c_str());
  for (const auto& [name, value] : engine.Variables().Table()) {
    std::printf("  %s (%s) = %s\n", name.c_str(), TypeName(value.type),
                bk::ValueToText(value, engine.Script()).c_str());
  }
  return 0;
}

/*
 * Runs the vrk executable's eval command as a child process, whose path is given by VRK_EXE, and
 * compares its standard output exactly. With --json it prints the result, log and globals as JSON,
 * and otherwise in a readable form. A script error still exits 0 with the error in the log, while
 * bad command-line arguments exit 2. --seed makes random draws repeat.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

using testing_support::RunProcess;

struct EvalCase {
  const char* name;
  std::vector<std::string> args;
  const char* out;
};

void PrintTo(const EvalCase& c, std::ostream* os) {
  *os << c.name;
}

class VrkEvalTest : public testing::TestWithParam<EvalCase> {};

TEST_P(VrkEvalTest, PrintsResultLogAndGlobals) {
  std::vector<std::string> argv = {VRK_EXE, "eval"};
  // The case's arguments follow "eval", so options such as --json come before the script text.
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  testing_support::ProcessResult r = RunProcess(argv);
  // On a nonzero exit, the child's error output is shown.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().out);
}

// Each expected text is the whole output, down to the final newline. In the failing case, x, which
// was set before the error, is kept as a global and is the result. Readable output prints any log
// line first, then the result, then each global indented.
const EvalCase kCases[] = {
    {"Json",
     {"--json", "a = 1; b = a + 2"},
     "{\"type\":1,\"text\":\"3\",\"log\":[],\"globals\":{\"a\":{\"type\":1,\"text\":\"1\"},"
     "\"b\":{\"type\":1,\"text\":\"3\"}}}\n"},
    {"JsonOfNumberAndText",
     {"--json", "s = \"x\" & 7.0 / 2"},
     "{\"type\":0,\"text\":\"x3.5\",\"log\":[],\"globals\":{\"s\":{\"type\":0,\"text\":\"x3.5\"}}}"
     "\n"},
    {"FailureExitsZeroWithLog",
     {"--json", "x = 1; y = (2"},
     "{\"type\":1,\"text\":\"1\",\"log\":[\"script error at 19 (token 08): expected ) in {x 22 1 "
     "07 y 22  0f 2}\"],\"globals\":{\"x\":{\"type\":1,\"text\":\"1\"}}}\n"},
    {"Readable", {"n = 2; \"a\" & n"}, "result (string): a2\n  n (integer) = 2\n"},
    {"ReadableWithLog",
     {"eval(\")\")"},
     "log: script error at 1 (token 10): unknown token in { 10 }\nresult (integer): 0\n"},
};

INSTANTIATE_TEST_SUITE_P(Eval, VrkEvalTest, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(VrkEvalSeedTest, SeedMakesDrawsRepeatable) {
  auto draw = [](const char* seed) {
    return RunProcess({VRK_EXE, "eval", "--seed", seed, "random(1, 1000000) & random(1, 9)"}).out;
  };
  // The same seed gives the same output, and different seeds give different output for these
  // seeds.
  EXPECT_EQ(draw("7"), draw("7"));
  EXPECT_NE(draw("7"), draw("8"));
  // Without --seed the generator is seeded with 1.
  EXPECT_EQ(RunProcess({VRK_EXE, "eval", "random(1, 1000000)"}).out,
            RunProcess({VRK_EXE, "eval", "--seed", "1", "random(1, 1000000)"}).out);
}

TEST(VrkEvalUsageTest, BadArgumentsExitTwo) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {}, {"--seed"}, {"--seed", "x", "1"}, {"--seed", "99999999999", "1"}, {"1", "2"}}) {
    args.insert(args.begin(), {VRK_EXE, "eval"});
    EXPECT_EQ(RunProcess(args).exitCode, 2) << args.size();
  }
}

}  // namespace

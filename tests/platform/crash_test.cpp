#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadText;
using testing_support::TempDir;

testing_support::ProcessResult Crash(const char* how, const TempDir& dir) {
  testing_support::ProcessOptions options;
  // The sanitizers install their own fault handlers; ours must win and still report.
  options.env["ASAN_OPTIONS"] = std::string("handle_segv=0:detect_leaks=0");
  return testing_support::RunProcess({PLATFORM_CHILD, how, dir.Str() + "/"}, options);
}

TEST(CrashHandler, ChildWritesReportAndDiesWithItsSignal) {
  TempDir dir;
  auto result = Crash("crash", dir);
  EXPECT_EQ(result.signal, SIGSEGV);

  std::string report = ReadText(dir / "tottles_crash.txt");
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.rfind("Tottles port crash\nexception 0x0000000b at\n", 0), 0u) << report;
  EXPECT_NE(report.find("writing address 0x10\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\nthread "), std::string::npos) << report;

  // Every frame line: two blanks, an address, two blanks, a module (or "?") and an offset.
  std::regex frame(R"(^  0x[0-9a-f]+  [^ ]+\+0x[0-9a-f]+$)");
  int frames = 0;
  bool sawChild = false;
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find('\n', start);
    std::string line = report.substr(start, end - start);
    start = end + 1;
    if (line.rfind("  ", 0) != 0) continue;
    EXPECT_TRUE(std::regex_match(line, frame)) << line;
    sawChild |= line.find("platform_child+0x") != std::string::npos;
    ++frames;
  }
  EXPECT_GE(frames, 3);
  EXPECT_LE(frames, 1 + 48);
  EXPECT_TRUE(sawChild) << report;
}

}  // namespace

namespace {

// The signal stack of the main thread is no use on another: each thread of the program's own has
// one, so a stack overflow there is reported too.
TEST(CrashHandler, StackOverflowOnAThreadOfTheProgramIsReported) {
  TempDir dir;
  auto result = Crash("overflow-thread", dir);
  EXPECT_EQ(result.signal, SIGSEGV) << "signal " << result.signal;
  EXPECT_EQ(
      ReadText(dir / "tottles_crash.txt").rfind("Tottles port crash\nexception 0x0000000b at\n", 0),
      0u);
}

// Someone who can write the report's folder (a shared portable install) may plant a link at its
// name: the report replaces the link and never writes through it.
TEST(CrashHandler, PlantedLinksAtTheReportNameAreNotFollowed) {
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
    TempDir dir;
    TempDir elsewhere;
    if (!dangling) testing_support::WriteText(elsewhere / "private", "keep");
    std::filesystem::create_symlink(elsewhere / "private", dir / "tottles_crash.txt");
    auto result = Crash("crash", dir);
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "tottles_crash.txt"));
    EXPECT_EQ(ReadText(dir / "tottles_crash.txt").rfind("Tottles port crash\n", 0), 0u);
    EXPECT_EQ(std::filesystem::exists(elsewhere / "private"), !dangling);
    if (!dangling) {
      EXPECT_EQ(ReadText(elsewhere / "private"), "keep");
    }
  }
}

// The handler must not wait for anything another thread may hold: here standard output's lock,
// which a flush inside the handler would wait for until the alarm ends the child.
TEST(CrashHandler, ReportsWhileAnotherThreadHoldsStandardOutput) {
  TempDir dir;
  auto result = Crash("crash-stdout-held", dir);
  EXPECT_EQ(result.signal, SIGSEGV) << "signal " << result.signal;
  EXPECT_EQ(ReadText(dir / "tottles_crash.txt").rfind("Tottles port crash\n", 0), 0u);
}

}  // namespace

// The game program started as a user would start it.
#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Process;
using testing_support::ProcessOptions;
using testing_support::RunProcess;
using testing_support::TempDir;

ProcessOptions Headless(const TempDir& runtime) {
  ProcessOptions options;
  options.env["XDG_RUNTIME_DIR"] = runtime.Str();
  options.env["DISPLAY"] = std::nullopt;  // the error box must not wait for a click
  options.env["WAYLAND_DISPLAY"] = std::nullopt;
  options.env["SDL_VIDEODRIVER"] = std::string("dummy");
  // The first-run preparation writes its cache there, not into the real user's folders.
  options.env["LOCALAPPDATA"] = runtime.Str();
  return options;
}

TEST(TottlesStart, MissingDataFolderFailsWithTheOutlineMessage) {
  TempDir runtime;
  TempDir user;
  auto result = RunProcess({TOTTLES_EXE, "--data", "/nonexistent", "--userdir", user.Str()},
                           Headless(runtime));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("Game initialization failed.\n"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("[ENGINE FATAL ERROR] assets: no PROGRAM/OUTLINE under /nonexistent\n"
                            "Please double-check that your 'PROGRAM' directory contains the "
                            "OUTLINE file!\n"),
            std::string::npos)
      << result.err;
}

TEST(TottlesStart, SecondCopyDefersToTheRunningOne) {
  TempDir runtime;
  ProcessOptions holder = Headless(runtime);
  holder.keepInput = true;
  Process first({PLATFORM_CHILD, "lock"}, holder);
  ASSERT_EQ(first.ReadLine(), "locked");

  auto second = RunProcess({TOTTLES_EXE}, Headless(runtime));
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.out, "already running: bringing that game to the front\n");
}

TEST(TottlesStart, PrepareWithoutArchivesFails) {
  TempDir runtime;
  TempDir data;
  auto result = RunProcess({TOTTLES_EXE, "--data", data.Str(), "--prepare"}, Headless(runtime));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "prepare: no .VRK archives under " + data.Str() + "\n");
}

}  // namespace

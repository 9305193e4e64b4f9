#include "platform/instance.h"

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_dir.h"

namespace port {
namespace {

using testing_support::Process;
using testing_support::ProcessOptions;
using testing_support::TempDir;

TEST(SingleInstance, LockFileNameIsDerivedFromTheMutexName) {
  TempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.Str().c_str(), 1);
  EXPECT_EQ(InstanceLockPath(kInstanceMutexName),
            runtime.Str() + "/Local_TottlesAdventureGame_x64_Quillworks.lock");
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(SingleInstance, SecondProcessIsRefusedUntilTheFirstEnds) {
  TempDir runtime;
  ProcessOptions options;
  options.env["XDG_RUNTIME_DIR"] = runtime.Str();
  options.keepInput = true;

  Process first({PLATFORM_CHILD, "lock"}, options);
  ASSERT_EQ(first.ReadLine(), "locked");

  ProcessOptions plain;
  plain.env["XDG_RUNTIME_DIR"] = runtime.Str();
  auto second = testing_support::RunProcess({PLATFORM_CHILD, "lock"}, plain);
  EXPECT_EQ(second.out, "busy\n");

  first.CloseInput();
  EXPECT_EQ(first.Wait().exitCode, 0);

  auto third = testing_support::RunProcess({PLATFORM_CHILD, "lock"}, plain);
  EXPECT_EQ(third.out, "locked\n");
}

}  // namespace
}  // namespace port

/*
 * Tests the POSIX single-instance lock: where its lock file lives, that a second process is
 * refused while a first holds the lock, that foreign entries at the lock's name are not taken for
 * a running game, and that a later start can ask the holder to come forward. The lock is held by
 * separate PLATFORM_CHILD processes whose XDG_RUNTIME_DIR points at a fresh folder. The child
 * prints locked, busy or unavailable and keeps the lock until its standard input is closed.
 */
#include "platform/instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace port {
namespace {

namespace fs = std::filesystem;
using testing_support::Process;
using testing_support::ProcessOptions;
using testing_support::RunProcess;
using testing_support::TempDir;

fs::path InstanceLockPathIn(const TempDir& runtime) {
  // This repeats the name InstanceLockPath gives the lock under XDG_RUNTIME_DIR, so the tests can
  // inspect entries at it or plant their own.
  return runtime / "Local_TottlesAdventureGame_x64_Quillworks.lock";
}

TEST(SingleInstance, LockFileIsPrivateToTheUser) {
  TempDir runtime;
  // setenv changes this process's environment, so the variables are unset again at the end of the
  // test.
  setenv("XDG_RUNTIME_DIR", runtime.Str().c_str(), 1);
  EXPECT_EQ(InstanceLockPath(kInstanceMutexName),
            runtime.Str() + "/Local_TottlesAdventureGame_x64_Quillworks.lock");
  // Without a runtime folder the lock sits in the shared temporary folder: the user id in its
  // name keeps one user's lock from standing in another's way.
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", runtime.Str().c_str(), 1);
  EXPECT_EQ(InstanceLockPath(kInstanceMutexName),
            runtime.Str() + "/Local_TottlesAdventureGame_x64_Quillworks-" +
                std::to_string(geteuid()) + ".lock");
  unsetenv("TMPDIR");
}

ProcessOptions InRuntime(const TempDir& runtime, bool keepInput = false) {
  ProcessOptions options;
  options.env["XDG_RUNTIME_DIR"] = runtime.Str();
  options.keepInput = keepInput;
  return options;
}

TEST(SingleInstance, SecondProcessIsRefusedUntilTheFirstEnds) {
  TempDir runtime;
  // keepInput holds the child's stdin open, and with it the lock, until CloseInput.
  Process first({PLATFORM_CHILD, "lock"}, InRuntime(runtime, true));
  ASSERT_EQ(first.ReadLine(), "locked");
  struct stat st {};
  ASSERT_EQ(stat(InstanceLockPathIn(runtime).c_str(), &st), 0);
  // Only the permission bits are compared: the lock file must be 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A refused child skips its holding loop and exits at once, so RunProcess returns quickly with
  // its single line.
  EXPECT_EQ(RunProcess({PLATFORM_CHILD, "lock"}, InRuntime(runtime)).out, "busy\n");

  first.CloseInput();
  EXPECT_EQ(first.Wait().exitCode, 0);

  // Once the first child has ended, the lock can be taken again.
  EXPECT_EQ(RunProcess({PLATFORM_CHILD, "lock"}, InRuntime(runtime)).out, "locked\n");
}

// Whatever sits at the lock's name without being this user's lock file says nothing about a
// running game.
TEST(SingleInstance, ForeignEntryAtTheLockNameIsNotARunningGame) {
  struct Case {
    const char* name;
    // Each case plants something at the lock path before the child runs.
    void (*plant)(const fs::path& lock, const fs::path& folder);
  } cases[] = {
      {"Folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
      {"LinkToAFile",
       [](const fs::path& lock, const fs::path& folder) {
         testing_support::WriteText(folder / "target", "keep");
         fs::create_symlink(folder / "target", lock);
       }},
      {"DanglingLink",
       [](const fs::path& lock, const fs::path& folder) {
         fs::create_symlink(folder / "created-through-the-link", lock);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir runtime;
    fs::path lock = InstanceLockPathIn(runtime);
    c.plant(lock, runtime.Path());
    // The child must report unavailable, neither locked nor busy.
    EXPECT_EQ(RunProcess({PLATFORM_CHILD, "lock"}, InRuntime(runtime)).out, "unavailable\n");
    // Nothing may be created through a dangling link, and a linked file must keep its content.
    EXPECT_FALSE(fs::exists(runtime / "created-through-the-link"));
    if (fs::exists(runtime / "target")) {
      EXPECT_EQ(testing_support::ReadText(runtime / "target"), "keep");
    }
  }
}

TEST(SingleInstance, FileOfAnotherUserIsNotARunningGame) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user";
  TempDir runtime;
  fs::path lock = InstanceLockPathIn(runtime);
  testing_support::WriteText(lock, "");
  // A regular file owned by another uid at the lock's name does not count as a lock held by a
  // running game.
  ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
  Process holder({PLATFORM_CHILD, "lock"}, InRuntime(runtime, true));
  EXPECT_EQ(holder.ReadLine(), "unavailable");
}

TEST(SingleInstance, HolderIsAskedToComeToTheFront) {
  TempDir runtime;
  Process first({PLATFORM_CHILD, "lock"}, InRuntime(runtime, true));
  ASSERT_EQ(first.ReadLine(), "locked");

  // BringRunningGameToFront finds the lock through XDG_RUNTIME_DIR, so this process needs the
  // variable too.
  setenv("XDG_RUNTIME_DIR", runtime.Str().c_str(), 1);
  EXPECT_TRUE(BringRunningGameToFront());
  // The holder polls every 20 ms for a raise request and prints "raise" when it takes one.
  EXPECT_EQ(first.ReadLine(), "raise");

  // A process id left in the file by a holder that is gone reaches nobody, not some other
  // program that now has that number.
  first.CloseInput();
  EXPECT_EQ(first.Wait().exitCode, 0);
  // Once the holder has exited, the request reaches no one and the call reports false.
  EXPECT_FALSE(BringRunningGameToFront());
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace port

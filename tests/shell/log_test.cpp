/*
 * Tests the log by running a child process (PLATFORM_CHILD with "log" and a user folder) that
 * prints one line to stdout and one to stderr, then checking where the lines ended up. With stdout
 * sent to the null device, as a desktop launcher does, both lines go to tottles_log.txt in the
 * user folder. With pipes, the lines stay on their streams and no file is made. Entries planted at
 * the log's name must be replaced rather than written through, and LogPath must join folder and
 * name with one separator.
 */
#include "shell/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ProcessOptions;
using testing_support::ReadText;
using testing_support::RunProcess;
using testing_support::TempDir;

TEST(Log, NoConsoleMeansBothStreamsGoToTheLogFile) {
  // The folder name holds non-ASCII bytes, so the log's path handling is run with them.
  TempDir user("user folder \xC3\xBC");
  ProcessOptions options;
  options.stdoutToDevNull = true;  // what a desktop launcher does
  auto result = RunProcess({PLATFORM_CHILD, "log", user.Str()}, options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadText(user / "tottles_log.txt"), "to stdout\nto stderr\n");
  // stderr is empty because its line went to the file as well.
  EXPECT_EQ(result.err, "");
}

// A portable install's folder may be writable by others, who can plant entries at the log's
// name. The log replaces them and never writes through them.
TEST(Log, EntriesPlantedAtTheLogNameAreReplaced) {
  namespace fs = std::filesystem;
  // plant puts something at the log's path. victim says a private file exists at the target whose
  // content must survive. rootOnly marks cases that need chown.
  struct Case {
    const char* name;
    void (*plant)(const fs::path& log, const fs::path& elsewhere);
    bool victim;  // the planted entry leads to a private file elsewhere
    bool rootOnly;
  } cases[] = {
      {"LinkToAPrivateFile",
       [](const fs::path& log, const fs::path& elsewhere) {
         testing_support::WriteText(elsewhere / "private", "keep");
         fs::create_symlink(elsewhere / "private", log);
       },
       true, false},
      {"DanglingLink",
       [](const fs::path& log, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere / "private", log);
       },
       false, false},
      {"HardLinkToAPrivateFile",
       [](const fs::path& log, const fs::path& elsewhere) {
         testing_support::WriteText(elsewhere / "private", "keep");
         fs::create_hard_link(elsewhere / "private", log);
       },
       true, false},
      {"FileOfAnotherUser",
       [](const fs::path& log, const fs::path&) {
         testing_support::WriteText(log, "theirs");
         ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases that need another user come last.
    if (c.rootOnly && geteuid() != 0)
      GTEST_SKIP() << c.name << ": only root can make a file of another user";
    TempDir user;
    TempDir elsewhere;
    c.plant(user / "tottles_log.txt", elsewhere.Path());
    ProcessOptions options;
    options.stdoutToDevNull = true;
    auto result = RunProcess({PLATFORM_CHILD, "log", user.Str()}, options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadText(user / "tottles_log.txt"), "to stdout\nto stderr\n");
    // lstat does not follow links, so a link left at the name would show here. A regular file
    // owned by the current user with one link means a fresh file replaced the planted entry.
    struct stat st {};
    ASSERT_EQ(lstat((user / "tottles_log.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_nlink, 1u);
    if (c.victim) {
      EXPECT_EQ(ReadText(elsewhere / "private"), "keep");
    } else {
      EXPECT_FALSE(fs::exists(elsewhere / "private")) << "nothing is created through a link";
    }
  }
}

// Without stdoutToDevNull both streams are pipes, so the lines stay on them. The folder is given
// with a trailing "/".
TEST(Log, AConsoleKeepsTheLines) {
  TempDir user;
  auto result = RunProcess({PLATFORM_CHILD, "log", user.Str() + "/"});
  EXPECT_EQ(result.out, "to stdout\n");  // a pipe counts as the caller's redirection
  EXPECT_EQ(result.err, "to stderr\n");
  EXPECT_FALSE(std::filesystem::exists(user / "tottles_log.txt"));
}

// Whether or not OpenLog's folder ends in "/", LogPath puts exactly one separator before the name.
TEST(Log, LogPathAppendsOneSeparator) {
  TempDir user;
  port::OpenLog(user.Str() + "/");
  EXPECT_EQ(port::LogPath("tottles_log.txt"), user.Str() + "/tottles_log.txt");
  port::OpenLog(user.Str());
  EXPECT_EQ(port::LogPath("x"), user.Str() + "/x");
}

}  // namespace

#include "shell/log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ProcessOptions;
using testing_support::ReadText;
using testing_support::RunProcess;
using testing_support::TempDir;

TEST(Log, NoConsoleMeansBothStreamsGoToTheLogFile) {
  TempDir user("user folder \xC3\xBC");
  ProcessOptions options;
  options.stdoutToDevNull = true;  // what a desktop launcher does
  auto result = RunProcess({PLATFORM_CHILD, "log", user.Str()}, options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadText(user / "tottles_log.txt"), "to stdout\nto stderr\n");
  EXPECT_EQ(result.err, "");
}

TEST(Log, AConsoleKeepsTheLines) {
  TempDir user;
  auto result = RunProcess({PLATFORM_CHILD, "log", user.Str() + "/"});
  EXPECT_EQ(result.out, "to stdout\n");  // a pipe counts as the caller's redirection
  EXPECT_EQ(result.err, "to stderr\n");
  EXPECT_FALSE(std::filesystem::exists(user / "tottles_log.txt"));
}

TEST(Log, LogPathAppendsOneSeparator) {
  TempDir user;
  port::OpenLog(user.Str() + "/");
  EXPECT_EQ(port::LogPath("tottles_log.txt"), user.Str() + "/tottles_log.txt");
  port::OpenLog(user.Str());
  EXPECT_EQ(port::LogPath("x"), user.Str() + "/x");
}

}  // namespace

/*
 * Tests ParseCommandLine: the defaults, which option sets which LaunchOptions field, and what is
 * written to the error stream. Parse runs the parser with its messages sent to a scratch file,
 * then returns both the options and that text. This lets each case check fields and also that no
 * message, or exactly one, was written.
 */
#include "shell/launch_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace port {
namespace {

struct ParseResult {
  LaunchOptions options;
  std::string err;
};

// The messages go to a file of a scratch folder (a memory stream is POSIX only).
ParseResult Parse(std::vector<std::string> args) {
  ParseResult result;
  testing_support::TempDir dir;
  const std::filesystem::path path = dir / "err.txt";
  // The file is opened in binary mode so that no newline translation happens, and the text read
  // back matches expected strings such as "--data needs a value\n".
  FILE* err = std::fopen(path.string().c_str(), "wb");
  if (!err) {
    ADD_FAILURE() << "cannot write " << path;
    // The failure is already recorded, and the default result returned here makes the case's own
    // expectations fail too.
    return result;
  }
  ParseCommandLine(args, result.options, err);
  // Closing flushes the messages before they are read, while dir is still alive.
  std::fclose(err);
  result.err = testing_support::ReadText(path);
  return result;
}

TEST(CommandLine, Defaults) {
  LaunchOptions o = Parse({}).options;
  EXPECT_EQ(o.dataDir, ".");
  EXPECT_EQ(o.windowScale, 2);
  EXPECT_EQ(o.displayMode, 0);
  EXPECT_FALSE(o.prepareOnly);
  EXPECT_TRUE(o.moviesDir.empty() && o.soundsDir.empty() && o.userDir.empty());
  EXPECT_EQ(o.seed, 1u);
}

// A pointer to member picks the field, so one loop covers every option. Later options win, names
// are case-sensitive, and the "--data=/x" form is not recognised. All of these leave the field
// untouched without writing any message.
TEST(CommandLine, OptionTable) {
  struct Case {
    std::vector<std::string> args;
    std::string LaunchOptions::*field;
    std::string want;
  } cases[] = {
      {{"--data", "/d"}, &LaunchOptions::dataDir, "/d"},
      {{"--movies", "/m"}, &LaunchOptions::moviesDir, "/m"},
      {{"--sounds", "/s"}, &LaunchOptions::soundsDir, "/s"},
      {{"--userdir", "/u"}, &LaunchOptions::userDir, "/u"},
      {{"--renderer", "OpenGL"}, &LaunchOptions::renderer, "OpenGL"},
      {{"--d3d11"}, &LaunchOptions::renderer, "d3d11"},
      {{"--dx11"}, &LaunchOptions::renderer, "d3d11"},
      {{"--d3d9"}, &LaunchOptions::renderer, "d3d9"},
      {{"--dx9"}, &LaunchOptions::renderer, "d3d9"},
      {{"--opengl"}, &LaunchOptions::renderer, "opengl"},
      {{"--ogl"}, &LaunchOptions::renderer, "opengl"},
      {{"--software"}, &LaunchOptions::renderer, "software"},
      {{"--prepare", "/out"}, &LaunchOptions::prepareOutDir, "/out"},
      {{"--data", "/a", "--data", "/b"}, &LaunchOptions::dataDir, "/b"},  // later wins
      {{"--DATA", "/x"}, &LaunchOptions::dataDir, "."},                   // case-sensitive
      {{"--data=/x"}, &LaunchOptions::dataDir, "."},                      // no "=" form
  };
  for (const Case& c : cases) {
    ParseResult r = Parse(c.args);
    EXPECT_EQ(r.options.*c.field, c.want) << c.args[0];
    EXPECT_EQ(r.err, "") << c.args[0];
  }
}

// Display switches overwrite one another, so the last one wins, as the final check shows.
TEST(CommandLine, DisplayModes) {
  struct Case {
    const char* arg;
    int32_t mode;
  } cases[] = {{"--fullscreen", 1}, {"--borderless", 2}, {"--windowed", 3}, {"--window", 3}};
  for (const Case& c : cases)
    EXPECT_EQ(Parse({c.arg}).options.displayMode, c.mode) << c.arg;
  EXPECT_EQ(Parse({"--borderless", "--windowed"}).options.displayMode, 3);
}

TEST(CommandLine, MissingValueIsReportedAndIgnored) {
  // A --data at the end with no value writes one message, keeps ".", and leaves dataGiven false.
  // Options before it still apply.
  ParseResult r = Parse({"--windowed", "--data"});
  EXPECT_EQ(r.err, "--data needs a value\n");
  EXPECT_EQ(r.options.dataDir, ".");
  EXPECT_FALSE(r.options.dataGiven) << "a --data without its folder leaves the search on";
  EXPECT_EQ(r.options.displayMode, 3);
}

// A data folder named on the command line is never searched for, nor replaced.
TEST(CommandLine, GivenDataFolderTurnsTheSearchOff) {
  EXPECT_FALSE(Parse({"--movies", "m"}).options.dataGiven);
  ParseResult r = Parse({"--data", "/cd", "--windowed"});
  EXPECT_TRUE(r.options.dataGiven);
  EXPECT_EQ(r.options.dataDir, "/cd");
}

TEST(CommandLine, PrepareTakesAFolderOnlyWhenItIsNotAnOption) {
  // --prepare takes the next argument as its folder only when that argument does not start with
  // "-".
  ParseResult last = Parse({"--prepare"});
  EXPECT_TRUE(last.options.prepareOnly);
  EXPECT_EQ(last.options.prepareOutDir, "");

  ParseResult dash = Parse({"--prepare", "-x"});
  EXPECT_TRUE(dash.options.prepareOnly);
  EXPECT_EQ(dash.options.prepareOutDir, "");  // "-x" is not consumed, then ignored
  EXPECT_EQ(dash.err, "");
}

// --seed reads a number, and text that is not a number keeps the default 1. replayWindow is set
// only by --replay-window itself, not by --replay.
TEST(CommandLine, SwitchesAndReplayOptions) {
  LaunchOptions o = Parse({"--portable", "--elevated", "--replay", "r.txt", "--seed", "42",
                           "--engine-log", "--replay-window"})
                        .options;
  EXPECT_TRUE(o.portable);
  EXPECT_TRUE(o.elevated);
  EXPECT_EQ(o.replayScript, "r.txt");
  EXPECT_EQ(o.seed, 42u);
  EXPECT_TRUE(o.engineLog);
  EXPECT_TRUE(o.replayWindow);
  EXPECT_FALSE(Parse({"--replay", "r.txt"}).options.replayWindow);
  EXPECT_EQ(Parse({"--seed", "x"}).options.seed, 1u);
}

}  // namespace
}  // namespace port

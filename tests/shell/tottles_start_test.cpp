// The game program started as a user would start it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

TEST(TottlesStart, SecondCopyBringsTheRunningOneToTheFront) {
  TempDir runtime;
  ProcessOptions holder = Headless(runtime);
  holder.keepInput = true;
  Process first({PLATFORM_CHILD, "lock"}, holder);
  ASSERT_EQ(first.ReadLine(), "locked");

  auto second = RunProcess({TOTTLES_EXE}, Headless(runtime));
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.out, "already running: bringing that game to the front\n");
  EXPECT_EQ(first.ReadLine(), "raise");
}

// A launcher may start the game with standard output closed: the lock file must not take its
// place, or every log line would land in the lock file instead of the log.
TEST(TottlesStart, ClosedStandardOutputStillLogsToTheLogFile) {
  TempDir runtime;
  TempDir user;
  ProcessOptions options = Headless(runtime);
  options.stdoutClosed = true;
  auto result =
      RunProcess({TOTTLES_EXE, "--data", "/nonexistent", "--userdir", user.Str()}, options);
  EXPECT_EQ(result.exitCode, 1);
  std::string log = testing_support::ReadText(user / "tottles_log.txt");
  EXPECT_NE(log.find("Game initialization failed.\n"), std::string::npos) << log;
  EXPECT_EQ(testing_support::ReadText(runtime / "Local_TottlesAdventureGame_x64_Quillworks.lock")
                .find("Game"),
            std::string::npos);
}

TEST(TottlesStart, LockThatCannotBeMadeDoesNotStopTheGame) {
  TempDir runtime;
  TempDir user;
  std::filesystem::create_directory(runtime / "Local_TottlesAdventureGame_x64_Quillworks.lock");
  auto result = RunProcess({TOTTLES_EXE, "--data", "/nonexistent", "--userdir", user.Str()},
                           Headless(runtime));
  EXPECT_EQ(result.exitCode, 1) << "the game starts (and here fails for want of data)";
  EXPECT_EQ(result.out.find("already running"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("single-instance lock unavailable"), std::string::npos) << result.err;
}

// --help and --version answer and end: no folder is made, no window opened, no lock taken.
TEST(TottlesStart, HelpAndVersionCreateNothing) {
  TempDir runtime;
  TempDir home;
  ProcessOptions options = Headless(runtime);
  options.env["HOME"] = home.Str();
  options.env["XDG_DATA_HOME"] = std::nullopt;
  options.env["XDG_CACHE_HOME"] = std::nullopt;

  auto help = RunProcess({TOTTLES_EXE, "--help"}, options);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: TOTTLES [OPTION]...\n", 0), 0u) << help.out;
  // An option is listed when it stands as a word of its own ("--window" is not "--windowed").
  auto listed = [&help](const std::string& option) {
    for (size_t at = help.out.find(option); at != std::string::npos;
         at = help.out.find(option, at + 1)) {
      char next = at + option.size() < help.out.size() ? help.out[at + option.size()] : '\n';
      if (next == ' ' || next == ',') return true;
    }
    return false;
  };
  for (const char* option :
       {"--data",       "--movies",     "--sounds",     "--userdir",  "--portable",
        "--prepare",    "--fullscreen", "--borderless", "--windowed", "--window",
        "--renderer",   "--opengl",     "--ogl",        "--software", "--d3d11",
        "--dx11",       "--d3d9",       "--dx9",        "--replay",   "--seed",
        "--engine-log", "--elevated",   "--help",       "--version",  "--replay-window"}) {
    EXPECT_TRUE(listed(option)) << option;
  }

  auto version = RunProcess({TOTTLES_EXE, "--data", "/nonexistent", "--version"}, options);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "TOTTLES " TOTTLES_VERSION "\n");
  EXPECT_TRUE(version.err.empty()) << version.err;

  EXPECT_TRUE(std::filesystem::is_empty(home.Path()));
  EXPECT_TRUE(std::filesystem::is_empty(runtime.Path()));
}

// An installed game with no data in its folder, started with no arguments: the player picks the
// disc copy in the desktop's folder chooser (here a stand-in zenity), and the next start finds
// it again without asking.
TEST(TottlesStart, ChosenDataFolderIsUsedAndRemembered) {
  TempDir runtime;
  TempDir home;
  TempDir tools;
  TempDir disc;
  // An outline the book cannot use: the start fails after the folder is settled, so the test
  // needs no book and no window.
  testing_support::WriteText(disc / "program" / "outline", "");
  testing_support::WriteText(tools / "zenity",
                             "#!/bin/sh\necho \"$@\" >> \"$ASKED\"\n"
                             "[ -n \"$CHOSEN\" ] || exit 1\n"
                             "echo \"$CHOSEN\"\n");
  std::filesystem::permissions(tools / "zenity", std::filesystem::perms::owner_all);
  ProcessOptions options = Headless(runtime);
  options.env["HOME"] = home.Str();
  options.env["XDG_DATA_HOME"] = std::nullopt;
  options.env["USER"] = std::string("tottles-test-nobody");
  options.env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;  // no desktop portal
  options.env["PATH"] = tools.Str() + ":/usr/bin:/bin";
  options.env["ASKED"] = (tools / "asked").string();
  options.env["CHOSEN"] = disc.Str();

  auto first = RunProcess({TOTTLES_EXE}, options);
  EXPECT_EQ(first.exitCode, 1) << first.out << first.err;
  EXPECT_NE(first.out.find("data search: chosen folder " + disc.Str() + ": found\n"),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("data: " + disc.Str() + "\n"), std::string::npos) << first.out;
  EXPECT_NE(testing_support::ReadText(tools / "asked").find("--directory --title=Where is"),
            std::string::npos);
  std::filesystem::path settings = home / ".local/share/Tottles Duvevuzuz Game/settings.ini";
  EXPECT_NE(testing_support::ReadText(settings).find("[Data]\nfolder=\"" + disc.Str() + "\";\n"),
            std::string::npos)
      << testing_support::ReadText(settings);

  std::filesystem::remove(tools / "asked");
  options.env["CHOSEN"] = std::string();
  auto second = RunProcess({TOTTLES_EXE}, options);
  EXPECT_NE(second.out.find("data search: remembered folder " + disc.Str() + ": found\n"),
            std::string::npos)
      << second.out;
  // SDL shows the start-failure box through zenity too; only the chooser must stay away.
  EXPECT_EQ(testing_support::ReadText(tools / "asked").find("--file-selection"), std::string::npos)
      << "the chooser is not asked again";
}

// An installed game with no data in its folder, started with no arguments while the disc copy is
// mounted as an ISO 9660 file system: it finds the disc by itself. The kernel's mount table is
// replaced by a stand-in inside a private mount namespace (a test machine cannot always mount an
// image), so the program reads it exactly where it reads the real one.
TEST(TottlesStart, DiscInTheMountTableIsFoundWithoutAsking) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can bind a stand-in mount table in a namespace";
  TempDir runtime;
  TempDir home;
  TempDir tools;
  TempDir media;
  const std::filesystem::path disc = media / "Tottles Disc";
  testing_support::WriteText(disc / "PROGRAM" / "OUTLINE", "");
  const std::filesystem::path table = media / "mountinfo";
  // The mount table writes blanks as \040 (the temporary folders have blanks too).
  std::string mountPoint;
  for (char c : disc.string())
    mountPoint += c == ' ' ? std::string("\\040") : std::string(1, c);
  testing_support::WriteText(table,
                             "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                             "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                             "36 28 7:0 / " +
                                 mountPoint + " ro,relatime - iso9660 /dev/loop0 ro\n");
  // The process keeps its id across exec, so /proc/self/mountinfo is the file bound over it.
  auto inNamespace = [&](const std::string& program, const ProcessOptions& options) {
    return RunProcess(
        {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
         "mount --bind \"$1\" /proc/$$/mountinfo && exec \"$2\"", "sh", table.string(), program},
        options);
  };
  ProcessOptions options = Headless(runtime);
  options.env["HOME"] = home.Str();
  options.env["XDG_DATA_HOME"] = std::nullopt;
  options.env["USER"] = std::string("tottles-test-nobody");
  options.env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
  options.env["PATH"] = tools.Str() + ":/usr/bin:/bin:/usr/sbin:/sbin";
  const auto probe = inNamespace("/bin/true", options);
  if (probe.exitCode != 0) GTEST_SKIP() << "no private mount namespace here: " << probe.err;
  // Nothing else may answer: a chooser that records being asked.
  testing_support::WriteText(tools / "zenity", "#!/bin/sh\necho \"$@\" >> \"$ASKED\"\nexit 1\n");
  std::filesystem::permissions(tools / "zenity", std::filesystem::perms::owner_all);
  options.env["ASKED"] = (tools / "asked").string();

  const auto run = inNamespace(TOTTLES_EXE, options);
  // The empty outline fails the start after the folder is settled: no book and no window needed.
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("data search: disc (iso9660) " + disc.string() + ": found\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("data: " + disc.string() + "\n"), std::string::npos) << run.out;
  // SDL may show the start-failure box through zenity; only the chooser must stay away.
  EXPECT_EQ(testing_support::ReadText(tools / "asked").find("--file-selection"), std::string::npos)
      << "the chooser was asked";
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

/*
 * Tests the folder rules used at launch: separator trimming, the default data folder, the cache
 * folder taken from the environment, media folders, quoting the elevated relaunch's parameters,
 * choosing the user folder, the portable write test and moving old saves. The environment and the
 * process services are passed in as lambdas, such as the env lookup, the prepare callback and
 * UserDirHarness. This lets tests check which calls were made and in what order, without reading
 * the real environment or starting processes. Filesystem cases work inside TempDir folders.
 */
#include "shell/folders.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <map>

#include "support/temp_dir.h"

namespace port {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

// Both '/' and '\\' count as separators, and a whole trailing run is removed. A path made only of
// separators keeps one, so "/" and "\\" stay as they are and "//" becomes "/". An empty path stays
// empty.
TEST(Folders, TrimTrailingSeparators) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"/home/kit/", "/home/kit"},
      {"/home/kit\\/\\", "/home/kit"},
      {"C:\\Games\\\\", "C:\\Games"},
      {"/", "/"},
      {"\\", "\\"},
      {"//", "/"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TrimTrailingSeparators(c.in), c.want) << c.in;
}

// DefaultDataDir returns the base unchanged when it holds a PROGRAM entry, whether file or folder
// and in either case. Otherwise, including for an empty base, it returns ".".
TEST(Folders, DefaultDataDirNeedsAProgramEntry) {
  TempDir upper;
  TempDir lower;
  TempDir none;
  fs::create_directory(upper / "PROGRAM");
  WriteText(lower / "program", "");  // any entry counts, a file too
  std::string upperBase = upper.Str() + "/";
  EXPECT_EQ(DefaultDataDir(upperBase), upperBase);
  EXPECT_EQ(DefaultDataDir(lower.Str() + "/"), lower.Str() + "/");
  EXPECT_EQ(DefaultDataDir(none.Str() + "/"), ".");
  EXPECT_EQ(DefaultDataDir(""), ".");
}

TEST(Folders, CacheFolderChoice) {
  // env builds a lookup over a copied map that returns nullopt for unset names, so each call
  // states exactly which variables exist.
  auto env = [](std::map<std::string, std::string> vars) {
    return [vars](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  };
  // LOCALAPPDATA is taken before any other variable, and the game's folder name and "Cache" are
  // appended to it.
  EXPECT_EQ(CacheFolder(env({{"LOCALAPPDATA", "/l"}, {"HOME", "/h"}}), "/d"),
            "/l/Tottles Duvevuzuz Game/Cache");
#ifdef _WIN32
  // Windows knows LOCALAPPDATA only.
  EXPECT_EQ(CacheFolder(env({{"XDG_CACHE_HOME", "/x"}, {"HOME", "/h"}}), "/d"), "/d/Cache");
  EXPECT_EQ(CacheFolder(env({{"HOME", "/h"}}), "/d"), "/d/Cache");
#else
  // Without LOCALAPPDATA, XDG_CACHE_HOME comes next, then HOME with ".cache" added.
  EXPECT_EQ(CacheFolder(env({{"XDG_CACHE_HOME", "/x"}, {"HOME", "/h"}}), "/d"),
            "/x/Tottles Duvevuzuz Game/Cache");
  EXPECT_EQ(CacheFolder(env({{"HOME", "/h"}}), "/d"), "/h/.cache/Tottles Duvevuzuz Game/Cache");
#endif
  // An empty value counts as unset. With no usable variable, the cache goes under the data folder
  // given, for example "/d" becomes "/d/Cache".
  EXPECT_EQ(CacheFolder(env({{"LOCALAPPDATA", ""}}), "/d"), "/d/Cache");
  EXPECT_EQ(CacheFolder(env({}), "/d"), "/d/Cache");
}

// Given folders are never replaced, and an empty sounds folder becomes data/sounds. For movies,
// the third argument is asked about a folder, and here it says yes only for "/data". On yes,
// movies stay in data/movies. On no, they go to cache/movies and the fourth argument is called
// once to prepare them. Nothing is prepared when movies were given.
TEST(Folders, MediaFolders) {
  int prepared = 0;
  auto prepare = [&prepared](std::string_view) { ++prepared; };
  auto never = [](std::string_view) { return false; };

  LaunchOptions moviesOnly;
  moviesOnly.dataDir = "/data";
  moviesOnly.moviesDir = "/m";
  ResolveMediaFolders(moviesOnly, "/cache", never, prepare);
  EXPECT_EQ(moviesOnly.moviesDir, "/m");
  EXPECT_EQ(moviesOnly.soundsDir, "/data/sounds");
  EXPECT_EQ(prepared, 0);

  LaunchOptions inData;
  inData.dataDir = "/data";
  ResolveMediaFolders(
      inData, "/cache", [](std::string_view f) { return f == "/data"; }, prepare);
  EXPECT_EQ(inData.moviesDir, "/data/movies");
  EXPECT_EQ(inData.soundsDir, "/data/sounds");
  EXPECT_EQ(prepared, 0);

  LaunchOptions fresh;
  fresh.dataDir = "/data";
  fresh.soundsDir = "/s";
  ResolveMediaFolders(fresh, "/cache", never, prepare);
  EXPECT_EQ(fresh.moviesDir, "/cache/movies");
  EXPECT_EQ(fresh.soundsDir, "/s");
  EXPECT_EQ(prepared, 1);
}

TEST(Folders, RelaunchParametersQuoteEveryArgument) {
  std::vector<std::string> args = {"--data", "C:\\My Games\\", "", "say \"hi\""};
  EXPECT_EQ(BuildRelaunchParameters(args),
            "\"--data\" \"C:\\My Games\\\\\" \"\" \"say \\\"hi\\\"\" --elevated");
}

// calls records release, relaunch and reacquire in order. canRelaunch, relaunchStarts and pref
// decide what the services answer, and parameters keeps the text given to the relaunch.
struct UserDirHarness {
  std::vector<std::string> calls;
  bool canRelaunch = true;
  bool relaunchStarts = false;
  std::string pref = "/pref/Tottles Duvevuzuz Game/";
  std::string parameters;

  UserDirServices Services() {
    UserDirServices s;
    s.prefPath = [this] { return pref; };
    s.canRelaunchElevated = [this] { return canRelaunch; };
    s.relaunchElevated = [this](const std::string& p) {
      calls.push_back("relaunch");
      parameters = p;
      return relaunchStarts;
    };
    s.releaseInstance = [this] { calls.push_back("release"); };
    s.reacquireInstance = [this] { calls.push_back("reacquire"); };
    return s;
  }
};

// Root ignores permission bits, so the tests make the write test fail the way it fails for
// everyone: the test file's name is taken by a folder.
void MakeUnwritable(const TempDir& data) {
  fs::create_directory(data / ".tottles_write_test");
}

// A userDir given on the command line wins over the portable and per-user rules. It is only
// trimmed, and no service is called.
TEST(Folders, GivenUserDirIsOnlyTrimmed) {
  UserDirHarness h;
  LaunchOptions o;
  o.userDir = "/given//";
  o.portable = true;
  EXPECT_EQ(ResolveUserDir(o, {}, h.Services()), UserDirResult::Settled);
  EXPECT_EQ(o.userDir, "/given");
  EXPECT_TRUE(h.calls.empty());
}

// Without a portable marker, the folder from prefPath is used with its trailing separator trimmed.
TEST(Folders, NonPortableInstallUsesThePerUserFolder) {
  TempDir data;
  UserDirHarness h;
  LaunchOptions o;
  o.dataDir = data.Str();
  EXPECT_EQ(ResolveUserDir(o, {}, h.Services()), UserDirResult::Settled);
  EXPECT_EQ(o.userDir, "/pref/Tottles Duvevuzuz Game");

  h.pref.clear();  // no per-user folder: the data folder
  LaunchOptions o2;
  o2.dataDir = data.Str();
  ResolveUserDir(o2, {}, h.Services());
  EXPECT_EQ(o2.userDir, data.Str());
}

// "portable.txt" counts as a marker here, and elsewhere a plain "portable" does too. The folder is
// writable, so it is settled on, trimmed, with no relaunch. The write test also restores the
// owner's write bit on the player's own read-only settings.ini, and removes its test files from
// the folder and from saves.
TEST(Folders, PortableInstallWithReadOnlySettingsStaysInPlace) {
  TempDir data("portable data \xC3\xA9t\xC3\xA9");
  WriteText(data / "portable.txt", "");
  WriteText(data / "settings.ini", "[Volume]\nlevel=3\n");
  WriteText(data / "PROGRAM" / "PLAYFILE", "");
  fs::create_directory(data / "saves");
  fs::permissions(data / "settings.ini",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);

  UserDirHarness h;
  LaunchOptions o;
  o.dataDir = data.Str() + "/";
  EXPECT_EQ(ResolveUserDir(o, {}, h.Services()), UserDirResult::Settled);
  EXPECT_EQ(o.userDir, data.Str());
  EXPECT_TRUE(h.calls.empty());
  EXPECT_NE(fs::status(data / "settings.ini").permissions() & fs::perms::owner_write,
            fs::perms::none);
  EXPECT_FALSE(fs::exists(data / ".tottles_write_test"));
  EXPECT_FALSE(fs::exists(data / "saves" / ".tottles_write_test"));
}

// An unwritable portable folder leads to a relaunch attempt, with the instance lock released
// before it and taken back when the relaunch does not start. The per-user folder is used after
// that. A relaunch that starts gives RelaunchedElevated instead. A copy already marked elevated
// never tries again and goes straight to the per-user folder.
TEST(Folders, UnwritablePortableInstallTriesElevationThenFallsBack) {
  TempDir data;
  WriteText(data / "portable", "");
  MakeUnwritable(data);

  UserDirHarness h;
  LaunchOptions o;
  o.dataDir = data.Str();
  std::vector<std::string> args = {"--windowed"};
  EXPECT_EQ(ResolveUserDir(o, args, h.Services()), UserDirResult::Settled);
  EXPECT_EQ(h.calls, (std::vector<std::string>{"release", "relaunch", "reacquire"}));
  EXPECT_EQ(h.parameters, "\"--windowed\" --elevated");
  EXPECT_EQ(o.userDir, "/pref/Tottles Duvevuzuz Game");

  UserDirHarness started;
  started.relaunchStarts = true;
  LaunchOptions o2;
  o2.dataDir = data.Str();
  EXPECT_EQ(ResolveUserDir(o2, args, started.Services()), UserDirResult::RelaunchedElevated);

  UserDirHarness elevated;
  LaunchOptions o3;
  o3.dataDir = data.Str();
  o3.elevated = true;
  EXPECT_EQ(ResolveUserDir(o3, args, elevated.Services()), UserDirResult::Settled);
  EXPECT_TRUE(elevated.calls.empty());
  EXPECT_EQ(o3.userDir, "/pref/Tottles Duvevuzuz Game");
}

// Where no elevated copy can be started (Linux), the single-instance lock is kept throughout:
// letting it go for a moment would let a second copy in.
TEST(Folders, UnwritablePortableInstallKeepsTheLockWithoutElevation) {
  TempDir data;
  WriteText(data / "portable", "");
  MakeUnwritable(data);
  UserDirHarness h;
  h.canRelaunch = false;
  LaunchOptions o;
  o.dataDir = data.Str();
  EXPECT_EQ(ResolveUserDir(o, {}, h.Services()), UserDirResult::Settled);
  EXPECT_TRUE(h.calls.empty()) << h.calls.front();
  EXPECT_EQ(o.userDir, "/pref/Tottles Duvevuzuz Game");
}

// A portable folder shared with other users: what they plant at the names the write test uses
// is never written, emptied or made writable through, and the folder then does not count as
// the player's own.
TEST(Folders, WriteTestDoesNotFollowPlantedLinks) {
  // Each case plants a symlink, at a name the write test touches, that points to a private
  // read-only file elsewhere or to nothing. The test must report false, leave the link in place,
  // create nothing at a dangling target, and leave a real target's content and permissions alone.
  struct Case {
    const char* name;
    const char* at;  // where the link is planted, in the data folder
    bool dangling;
  } cases[] = {
      {"TestFileLinkedToAPrivateFile", ".tottles_write_test", false},
      {"TestFileDanglingLink", ".tottles_write_test", true},
      {"TestFileInSavesLinkedToAPrivateFile", "saves/.tottles_write_test", false},
      {"TestFileInSavesDanglingLink", "saves/.tottles_write_test", true},
      {"SettingsLinkedToAReadOnlyPrivateFile", "settings.ini", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir data;
    TempDir elsewhere;
    WriteText(data / "portable", "");
    fs::create_directory(data / "saves");
    const fs::path victim = elsewhere / "private";
    if (!c.dangling) {
      WriteText(victim, "keep");
      // Making the target read-only means that following the link and restoring write permission
      // would show up in the permission check below.
      fs::permissions(victim, fs::perms::owner_read);
    }
    fs::create_symlink(victim, data / c.at);

    EXPECT_FALSE(PortableWriteTest(data.Str()));
    EXPECT_TRUE(fs::is_symlink(data / c.at)) << "the planted link stays where it is";
    EXPECT_EQ(fs::exists(victim), !c.dangling) << "nothing is created through a link";
    if (!c.dangling) {
      EXPECT_EQ(ReadText(victim), "keep");
      EXPECT_EQ(fs::status(victim).permissions(), fs::perms::owner_read);
    }
  }
}

// Only root can chown to another user. The result is ignored, and the check shows that the write
// bit is restored only on the player's own files.
TEST(Folders, WriteTestLeavesAnotherUsersReadOnlyFileAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "a file of another user is made with chown";
#else
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user";
  TempDir data;
  WriteText(data / "portable", "");
  WriteText(data / "settings.ini", "theirs");
  fs::permissions(data / "settings.ini", fs::perms::owner_read);
  ASSERT_EQ(chown((data / "settings.ini").c_str(), 65534, 65534), 0);
  (void)PortableWriteTest(data.Str());  // only what it leaves behind matters here
  EXPECT_EQ(fs::status(data / "settings.ini").permissions(), fs::perms::owner_read);
#endif
}

// A test file left behind by a copy that ended halfway through the test is the player's own.
TEST(Folders, WriteTestRemovesItsOwnLeftover) {
  // A leftover regular test file of the player's own is not treated as planted: it is removed and
  // the test passes.
  TempDir data;
  WriteText(data / ".tottles_write_test", "");
  EXPECT_TRUE(PortableWriteTest(data.Str()));
  EXPECT_FALSE(fs::exists(data / ".tottles_write_test"));
}

TEST(Folders, MissingDataFolderIsNotWritable) {
  // A folder that does not exist is reported as not writable, and it is not created.
  EXPECT_FALSE(PortableWriteTest("/nonexistent/tottles"));
}

// Only the top level of data/saves is copied into user/saves, and subfolders are skipped.
// saves/settings.ini is copied to the user folder's root instead, and only when none is there.
// tottles_players.txt is copied from the data folder's root.
TEST(Folders, SavesMigrationCopiesWithoutOverwriting) {
  TempDir data;
  TempDir user("user dir");
  WriteText(data / "saves" / "kit.sav", "old save");
  WriteText(data / "saves" / "settings.ini", "old settings");
  fs::create_directories(data / "saves" / "nested");
  WriteText(data / "saves" / "nested" / "deep.sav", "deep");
  WriteText(data / "tottles_players.txt", "players");
  WriteText(user / "settings.ini", "mine");

  MigrateSaves(data.Str(), user.Str());
  EXPECT_EQ(ReadText(user / "saves" / "kit.sav"), "old save");
  EXPECT_EQ(ReadText(user / "settings.ini"), "mine");  // never overwritten
  EXPECT_EQ(ReadText(user / "tottles_players.txt"), "players");
  EXPECT_FALSE(fs::exists(user / "saves" / "nested" / "deep.sav"));  // no recursion
  EXPECT_FALSE(fs::exists(user / "saves" / "settings.ini"));

  // Without settings of its own, the user folder takes the old install's.
  TempDir fresh("fresh user dir");
  MigrateSaves(data.Str(), fresh.Str());
  EXPECT_EQ(ReadText(fresh / "settings.ini"), "old settings");
  EXPECT_FALSE(fs::exists(fresh / "saves" / "settings.ini"));
}

// An existing user saves folder, even an empty one, turns the copy off. A user folder that does
// not exist is created with its parents and a saves folder.
TEST(Folders, SavesMigrationSkippedWhenUserSavesExist) {
  TempDir data;
  TempDir user;
  WriteText(data / "saves" / "kit.sav", "old");
  fs::create_directories(user / "saves");
  MigrateSaves(data.Str(), user.Str());
  EXPECT_FALSE(fs::exists(user / "saves" / "kit.sav"));

  TempDir empty;
  MigrateSaves(data.Str(), empty.Str() + "/new");
  EXPECT_TRUE(fs::is_directory(empty / "new" / "saves"));  // created with its parents
}

}  // namespace
}  // namespace port

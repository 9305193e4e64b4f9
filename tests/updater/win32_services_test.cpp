// The Windows services that need no network: the CNG digest, the game's version resource, the
// installer's file, the temporary folder, the named mutexes and the HTTP session's set-up.
// Transfers and dialogs are walked through by scripts/windows_scenarios/updater.sh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/named_lock.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "updater/http_winhttp.h"
#include "updater/system_win32.h"
#include "updater/texts.h"

namespace upd {
namespace {

using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

// The services take UTF-8 paths; the test folders may carry non-ASCII characters.
std::string Utf8(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string Folder(const TempDir& dir) {
  return Utf8(dir.Path()) + "\\";
}

TEST(Win32System, Sha256OfFile) {
  TempDir dir("updater sha");
  struct Case {
    const char* name;
    std::string content;
    const char* digest;
  };
  const Case cases[] = {
      {"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"MillionA", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // Read in three blocks, the last one short.
      {"AcrossBlocks", std::string(2 * 1048576 + 5, 'a'),
       "f077ad66a499663ea49bdb0067bb7d51745c75a651e17c458435756986bbc523"},
  };
  Win32System system(Folder(dir));
  for (const Case& c : cases) {
    WriteText(dir / c.name, c.content);
    EXPECT_EQ(system.Sha256OfFile(Utf8(dir / c.name)), c.digest) << c.name;
  }
  EXPECT_EQ(system.Sha256OfFile(Utf8(dir / "missing")), "");
}

TEST(Win32System, InstalledVersionFromTheGamesResource) {
  TempDir install("updater install");
  Win32System system(Folder(install));
  EXPECT_FALSE(system.InstalledVersion()) << "no game there";
  WriteText(install / "TOTTLES.EXE", "MZ but nothing else");
  EXPECT_FALSE(system.InstalledVersion()) << "not a program";
  std::filesystem::remove(install / "TOTTLES.EXE");
  std::filesystem::path standIn =
      std::filesystem::u8path(port::ExecutableFolder()) / "stand_in_game.exe";
  std::filesystem::copy_file(standIn, install / "TOTTLES.EXE");
  std::optional<Version> version = system.InstalledVersion();
  ASSERT_TRUE(version);
  EXPECT_EQ(version->parts, (std::array<uint32_t, 4>{1, 1, 1, 0}));
}

// What the updater reads from the game the build makes is the project's version: nothing else
// linked into TOTTLES.EXE may bring a version resource of its own that is found first.
TEST(Win32System, BuiltGameShowsTheProjectsVersion) {
  Win32System system(port::ExecutableFolder());
  std::optional<Version> version = system.InstalledVersion();
  ASSERT_TRUE(version) << "TOTTLES.EXE beside the tests";
  EXPECT_EQ(version->parts, ParseVersion(TOT_PROJECT_VERSION).parts);
}

TEST(Win32System, InstallerFileIsNewAndNotShared) {
  TempDir dir("updater file");
  Win32System system(Folder(dir));
  std::string path = Utf8(dir / "setup.exe");
  WriteText(dir / "setup.exe", "an old, longer installer");

  std::unique_ptr<OutputFile> file = system.CreateFile(path);
  ASSERT_TRUE(file);
  const uint8_t bytes[] = {'n', 'e', 'w'};
  EXPECT_TRUE(file->Write(bytes));
  // Nobody, the updater included, opens it again while it is being written.
  EXPECT_FALSE(system.CreateFile(path));
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(ReadText(dir / "setup.exe"), "new");

  system.RemoveFile(path);
  EXPECT_FALSE(std::filesystem::exists(dir / "setup.exe"));
  EXPECT_FALSE(system.CreateFile(Utf8(dir / "no folder" / "setup.exe")));
}

TEST(Win32System, TemporaryFolderIsMadeInTheUsersTemporaryFolder) {
  TempDir temp("updater temp");
  std::string old = std::getenv("TMP") ? std::getenv("TMP") : "";
  auto useTemp = [](const std::filesystem::path& folder) {
    _wputenv_s(L"TMP", folder.wstring().c_str());
  };

  useTemp(temp.Path());
  Win32System system(Folder(temp));
  std::optional<std::string> folder = system.TempFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, Folder(temp) + "TottlesUpdate\\");
  EXPECT_TRUE(std::filesystem::is_directory(temp / "TottlesUpdate"));
  EXPECT_EQ(system.TempFolder(), folder) << "the same folder for the whole run";

  // A file in the folder's place is not a folder to download into.
  TempDir blocked("updater blocked");
  WriteText(blocked / "TottlesUpdate", "");
  useTemp(blocked.Path());
  EXPECT_FALSE(Win32System(Folder(blocked)).TempFolder());
  _putenv_s("TMP", old.c_str());
}

TEST(Win32System, MutexesOfTheGameAndTheUpdater) {
  TempDir dir("updater mutex");
  Win32System first(Folder(dir));
  Win32System second(Folder(dir));
  EXPECT_TRUE(first.AcquireUpdaterMutex());
  EXPECT_TRUE(first.AcquireUpdaterMutex()) << "taken once for the whole run";
  EXPECT_FALSE(second.AcquireUpdaterMutex());

  EXPECT_FALSE(first.GameRunning());
  {
    port::NamedLock game = port::NamedLock::Take(kGameMutexName);
    ASSERT_TRUE(game.Owned());
    EXPECT_TRUE(first.GameRunning());
  }
  EXPECT_FALSE(first.GameRunning());
}

// Windows 8.1 and later configure the proxy automatically; the updater supports none older.
TEST(WinHttpClient, SessionUsesTheAutomaticProxyConfiguration) {
  WinHttpClient client;
  EXPECT_TRUE(client.AutomaticProxy());
}

}  // namespace
}  // namespace upd

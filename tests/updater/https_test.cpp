// The Linux services: libcurl against a local HTTPS server, lock files, the game's version,
// hashing, and the whole flow on them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "https_server.h"
#include "platform/named_lock.h"
#include "updater/download.h"
#include "updater/flow.h"
#include "updater/http_curl.h"
#include "updater/scripted_ui.h"
#include "updater/system_posix.h"
#include "updater/texts.h"

namespace upd {
namespace {

using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;
using upd_test::HttpsServer;
using upd_test::WriteScript;

// Single quotes keep a path with spaces one word in a shell script.
std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// Three parts are padded with 0, a bare 42 is no version, and a part of 70000 makes the whole
// match fail.
TEST(Versions, GameOutputIsSearchedForTheFirstVersion) {
  EXPECT_EQ(FindVersionInOutput("TOTTLES 1.2.3.4\n")->parts, (std::array<uint32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(FindVersionInOutput("0.1.0\n")->parts, (std::array<uint32_t, 4>{0, 1, 0, 0}));
  EXPECT_EQ(FindVersionInOutput("build 7 of 2.5.1.0")->parts,
            (std::array<uint32_t, 4>{2, 5, 1, 0}));
  EXPECT_FALSE(FindVersionInOutput("no version here 42\n"));
  EXPECT_FALSE(FindVersionInOutput("1.70000.0.0"));
  EXPECT_FALSE(FindVersionInOutput(""));
}

// One server serves the whole suite; XDG_RUNTIME_DIR points at a folder of the suite's own for
// everything placed under the runtime folder.
class Https : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new HttpsServer();
    setenv("XDG_RUNTIME_DIR", runtime_->Str().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    unsetenv("XDG_RUNTIME_DIR");
  }

  // The server's own certificate as the only trusted authority; without it, as in
  // UntrustedCertificateIsRefused, the connection is refused.
  CurlOptions Trusting() const { return {.caFile = server_->CaFile()}; }

  struct Fetched {
    bool ok;
    std::string error;
    std::vector<uint8_t> bytes;
    uint64_t total;
  };
  // Fetches into memory, keeping at most limit bytes, and checks that the transfer's count equals
  // the bytes kept.
  Fetched Fetch(const std::string& url, CurlOptions options, size_t limit = kIniMemoryLimit) {
    CurlClient client(options);
    Transfer transfer;
    Fetched f{};
    f.ok = Download(client, url, transfer, &f.bytes, nullptr, limit);
    f.error = transfer.error;
    f.total = transfer.total;
    EXPECT_EQ(transfer.done, f.bytes.size());
    return f;
  }

  static HttpsServer* server_;
  static inline std::unique_ptr<TempDir> runtime_ = std::make_unique<TempDir>("updater runtime");
};

HttpsServer* Https::server_ = nullptr;

// 300000 bytes is over the ini limit, so the notes limit is used; the request log line shows the
// query kept, the updater's user agent and no-cache.
TEST_F(Https, FetchesIntoMemoryWithItsHeaders) {
  std::string body(300000, 'q');
  server_->Put("big.txt", body);
  Fetched f = Fetch(server_->Url("big.txt?x=1"), Trusting(), kWhatsNewMemoryLimit);
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_EQ(std::string(f.bytes.begin(), f.bytes.end()), body);
  EXPECT_EQ(f.total, body.size());
  std::string log = ReadText(server_->Root() / "requests.log");
  EXPECT_NE(log.find("/big.txt?x=1 TottlesAdventureGameUpdater/1.0 no-cache"), std::string::npos)
      << log;
}

// Only status 200 counts, so 204 fails too; exactly 65536 bytes pass, also after a redirect, while
// the redirect-http path fails with error 1 and the close/1000 path with error 18.
TEST_F(Https, FailuresGiveTheirMessages) {
  server_->Put("huge.ini", std::string(65537, '#'));
  server_->Put("limit.ini", std::string(65536, '#'));
  struct Case {
    std::string path;
    bool ok;
    std::string error;  // the start of the message
  };
  const Case cases[] = {
      {"missing.ini", false, "Couldn't find the update file from the server (404 Not Found)"},
      {"status/500", false, "The update server answered with an error (500)."},
      {"status/204", false, "The update server answered with an error (204)."},
      {"huge.ini", false, "The update file seems to be larger than usual."},
      {"limit.ini", true, ""},
      {"redirect/limit.ini", true, ""},
      {"redirect-http", false, "Failed to connect to update server (error 1). "},
      {"close/1000", false, "Failed to connect to update server (error 18). "},
  };
  for (const Case& c : cases) {
    Fetched f = Fetch(server_->Url(c.path), Trusting());
    EXPECT_EQ(f.ok, c.ok) << c.path;
    // Only the start of each message is compared, since the error's own text follows the code.
    EXPECT_EQ(f.error.substr(0, c.error.size()), c.error) << c.path << ": " << f.error;
    if (!c.ok && c.error.starts_with("Failed to connect")) {
      EXPECT_TRUE(f.error.ends_with(
          "\n\nPlease verify your internet connection and restart the update process."))
          << f.error;
    }
  }
}

TEST_F(Https, UntrustedCertificateIsRefused) {
  server_->Put("a.ini", "x");
  Fetched f = Fetch(server_->Url("a.ini"), CurlOptions{});
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.error.substr(0, 45), "Failed to connect to update server (error 60)") << f.error;
}

TEST_F(Https, CertificateForAnotherNameIsRefused) {
  server_->Put("a.ini", "x");
  std::string url = server_->Url("a.ini");
  url.replace(url.find("localhost"), 9, "127.0.0.1");  // the certificate names only localhost
  Fetched f = Fetch(url, Trusting());
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.error.substr(0, 45), "Failed to connect to update server (error 60)") << f.error;
}

TEST_F(Https, StalledServerTimesOut) {
  CurlOptions options = Trusting();
  // With a one-second receive timeout the stalled reply ends with error 28 well inside ten
  // seconds.
  options.receiveTimeoutS = 1;
  auto start = std::chrono::steady_clock::now();
  Fetched f = Fetch(server_->Url("stall/1000"), options);
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.error.substr(0, 45), "Failed to connect to update server (error 28)") << f.error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(Https, NothingListeningIsAConnectionFailure) {
  // Nothing listens on port 1 here, so the connection itself fails, with error 7.
  Fetched f = Fetch("https://localhost:1/update.ini", Trusting());
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.error.substr(0, 44), "Failed to connect to update server (error 7)") << f.error;
}

// The one download folder PosixSystem made in `temp`, without a trailing "/"; empty when there
// is not exactly one.
std::string MadeFolder(const TempDir& temp) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(temp.Path())) {
    if (entry.path().filename().string().starts_with("TottlesUpdate.")) {
      found.push_back(entry.path().string());
    }
  }
  return found.size() == 1 ? found[0] : std::string();
}

// Three folders per test: the game's, the temporary base, and one where the opener script records
// what it got.
struct Installed {
  TempDir exe{"updater exe"};
  TempDir temp{"updater temp"};
  TempDir records{"updater records"};
  PosixSystemOptions Options() const {
    // The opener appends its argument to "opened" and copies the file to "copy", so the
    // installer's bytes can be checked after the folder is emptied.
    WriteScript(records / "open", "printf '%s\\n' \"$1\" >> " + Quoted(records / "opened") +
                                      "\ncat \"$1\" > " + Quoted(records / "copy") + "\n");
    return {.exeFolder = exe.Str() + "/",
            .tempBase = temp.Str(),
            .opener = (records / "open").string()};
  }
};

TEST_F(Https, WholeUpdateOnTheLinuxServices) {
  Installed at;
  WriteScript(at.exe / "TOTTLES", "echo 'TOTTLES 1.1.1.0'\n");
  std::string body(700000, 'i');
  server_->Put("setup.exe", body);
  server_->Put("whole.ini", "[wiseupdate]\nversion=1.2\ninstall=" + server_->Url("setup.exe") +
                                "\nsize=700000\nsha256=" + upd_test::Sha256Hex(body) +
                                "\nreadme=" + server_->Url("notes.txt") + "\n");
  server_->Put("notes.txt", "news");
  PosixSystem system(at.Options());
  CurlClient http(Trusting());
  ScriptedUi ui({"install"});
  EXPECT_EQ(RunUpdate({ui, http, system}, {server_->Url("whole.ini"), "https://home/"}), 0);
  ASSERT_GE(ui.Records().size(), 2u);
  EXPECT_EQ(ui.Records()[1].content,
            "New version: 1.2\nSize: 0.7 MB\n\n<a href=\"whatsnew\">See what's new</a>");
  std::string folder = MadeFolder(at.temp) + "/";
  // The opener is what starts the installer, given its full path in the made folder.
  EXPECT_EQ(ReadText(at.records / "opened"), folder + "setup.exe\n");
  EXPECT_EQ(ReadText(at.records / "copy"), body);
  EXPECT_FALSE(std::filesystem::exists(folder + "whatsnew.txt")) << "removed at the end";
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // The made folder is open to its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Https, MismatchedOrCancelledDownloadsLeaveNoFile) {
  std::string body(400000, 'm');
  server_->Put("m.exe", body);
  struct Case {
    const char* name;
    std::string extra;
    std::string install;
    std::vector<std::string> answers;
    std::string message;
  };
  // Declared 400001 against 400000 bytes, a wrong digest, a stalled reply cancelled from the
  // progress dialog, and a connection closed partway; each must end within ten seconds with the
  // folder empty and the opener never run.
  const Case cases[] = {
      {"Size", "size=400001\n", "m.exe", {"install", "close"}, "Corrupted download."},
      {"Checksum",
       "sha256=" + std::string(64, '0') + "\n",
       "m.exe",
       {"install", "close"},
       "Invalid checksum"},
      {"Cancel",
       "",
       "stall/300000",
       {"install", "progress:cancel", "close"},
       "Failed to download update"},
      {"ClosedEarly", "", "close/300000", {"install", "close"}, "Failed to download update"},
  };
  for (const Case& c : cases) {
    Installed at;
    server_->Put("m.ini",
                 "[wiseupdate]\nversion=9\ninstall=" + server_->Url(c.install) + "\n" + c.extra);
    PosixSystem system(at.Options());
    CurlClient http(Trusting());
    ScriptedUi ui(c.answers);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunUpdate({ui, http, system}, {server_->Url("m.ini"), ""}), 1) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    EXPECT_EQ(ui.Records().back().main, c.message) << c.name;
    std::string folder = MadeFolder(at.temp);
    ASSERT_FALSE(folder.empty()) << c.name;
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(at.records / "opened")) << c.name;
  }
}

// A name whose slashes are percent-encoded falls back to the fixed name, and a query naming
// another path is ignored, leaving setup.exe.
TEST_F(Https, HostileInstallerNamesStayInTheTemporaryFolder) {
  server_->Put("..%2F..%2Fevil.exe", "e");
  server_->Put("dl/setup.exe", "s");
  struct Case {
    std::string install;
    std::string saved;
  };
  const Case cases[] = {
      {server_->Url("..%2F..%2Fevil.exe"), "TOTTADV64.EXE"},
      {server_->Url("dl/setup.exe?name=/../../../x.exe"), "setup.exe"},
  };
  for (const Case& c : cases) {
    Installed at;
    server_->Put("h.ini", "[wiseupdate]\nversion=9\ninstall=" + c.install + "\n");
    PosixSystem system(at.Options());
    CurlClient http(Trusting());
    ScriptedUi ui({"install"});
    EXPECT_EQ(RunUpdate({ui, http, system}, {server_->Url("h.ini"), ""}), 0) << c.install;
    std::string folder = MadeFolder(at.temp) + "/";
    EXPECT_EQ(ReadText(at.records / "opened"), folder + c.saved + "\n");
    // Counted recursively, anything saved under the base but outside the made folder would show
    // up.
    size_t entries = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(at.temp.Path())) {
      (void)e;
      ++entries;
    }
    EXPECT_EQ(entries, 2u) << "the folder and the installer only";
  }
}

// The game is run from exeFolder with a 500 ms limit; a nonzero exit gives no version even after
// printing one, and neither do 100000 zero bytes or a run past the limit.
TEST(PosixSystem, InstalledVersionFromTheGame) {
  struct Case {
    const char* name;
    const char* script;  // none: no game
    std::optional<std::array<uint32_t, 4>> parts;
  };
  const Case cases[] = {
      {"Prints", "echo 'TOTTLES 1.2.3.4'\n", std::array<uint32_t, 4>{1, 2, 3, 4}},
      {"Missing", nullptr, std::nullopt},
      {"Fails", "echo 1.2.3.4; exit 3\n", std::nullopt},
      {"Garbage", "head -c 100000 /dev/zero\n", std::nullopt},
      {"Hangs", "exec sleep 30\n", std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir exe;
    if (c.script) WriteScript(exe / "TOTTLES", c.script);
    PosixSystem system({.exeFolder = exe.Str() + "/",
                        .tempBase = exe.Str(),
                        .versionTimeout = std::chrono::milliseconds(500)});
    auto start = std::chrono::steady_clock::now();
    std::optional<Version> version = system.InstalledVersion();
    // The hanging case must be stopped at the limit, far inside five seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
    EXPECT_EQ(version.has_value(), c.parts.has_value()) << c.name;
    if (version && c.parts) {
      EXPECT_EQ(version->parts, *c.parts) << c.name;
    }
  }
}

// Two PosixSystem objects in one process still exclude each other, so the lock belongs to the
// object, and it is freed when its holder is destroyed.
TEST(PosixSystem, UpdaterAndGameLocks) {
  TempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.Str().c_str(), 1);
  {
    PosixSystem first({});
    PosixSystem second({});
    EXPECT_TRUE(first.AcquireUpdaterMutex());
    EXPECT_FALSE(second.AcquireUpdaterMutex());
    EXPECT_FALSE(first.GameRunning()) << "no lock file yet";
  }
  PosixSystem third({});
  EXPECT_TRUE(third.AcquireUpdaterMutex()) << "the lock goes with its holder";

  testing_support::ProcessOptions options;
  options.env["XDG_RUNTIME_DIR"] = runtime.Str();
  options.keepInput = true;
  {
    // The child takes the game's lock and prints "locked" once it holds it, keeping it until its
    // input is closed.
    testing_support::Process game({PLATFORM_CHILD, "lock"}, options);
    ASSERT_EQ(game.ReadLine(), "locked");
    EXPECT_TRUE(third.GameRunning());
    EXPECT_TRUE(third.GameRunning()) << "checking does not take the lock";
    game.CloseInput();
    game.Wait();
  }
  EXPECT_FALSE(third.GameRunning());
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(PosixSystem, HashesFilesOverSeveralBlocks) {
  TempDir dir;
  // 3 MiB and 17 bytes cross several blocks and end in a partial one; i * 7 makes the bytes differ
  // from block to block.
  std::string bytes(3 * 1048576 + 17, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7);
  WriteText(dir / "f", bytes);
  PosixSystem system({});
  EXPECT_EQ(system.Sha256OfFile((dir / "f").string()), upd_test::Sha256Hex(bytes));
  // An unreadable path gives an empty digest, which the flow treats as a checksum mismatch.
  EXPECT_EQ(system.Sha256OfFile((dir / "none").string()), "");
  EXPECT_EQ(system.Sha256OfFile(dir.Str()), "") << "a folder has no digest";
}

// In the shared temporary folder another user could take any fixed name first and so stop every
// download: the folder there has a name nobody can guess. The user's runtime folder is private,
// so a fixed name is safe there, as long as it is the user's own folder.
TEST(PosixSystem, DownloadFolderNobodyElseCanTakeFirst) {
  namespace fs = std::filesystem;
  TempDir base;
  // Both fixed names point at /, so following either would give no fresh folder; lstat below
  // checks the made one is a real directory of this user with mode 0700.
  fs::create_directory_symlink("/", base / ("TottlesUpdate-" + std::to_string(geteuid())));
  fs::create_directory_symlink("/", base / "TottlesUpdate");
  {
    PosixSystem system({.tempBase = base.Str()});
    std::optional<std::string> folder = system.TempFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, MadeFolder(base) + "/");
    // Asked again, the same folder comes back.
    EXPECT_EQ(system.TempFolder(), folder) << "one folder for the whole run";
    struct stat st {};
    ASSERT_EQ(lstat(folder->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
  }
  // Once the object is gone its empty folder is removed.
  EXPECT_EQ(MadeFolder(base), "") << "removed at the end when empty";

  TempDir runtime;
  PosixSystem inRuntime({.runtimeBase = runtime.Str(), .tempBase = base.Str()});
  // A runtime base takes the fixed name directly.
  EXPECT_EQ(inRuntime.TempFolder(), runtime.Str() + "/TottlesUpdate/");

  TempDir shared;
  // A link under the fixed name in the runtime base makes it fall back to a folder in tempBase.
  fs::create_directory_symlink("/", shared / "TottlesUpdate");
  PosixSystem sharedRuntime({.runtimeBase = shared.Str(), .tempBase = base.Str()});
  std::optional<std::string> fallback = sharedRuntime.TempFolder();
  ASSERT_TRUE(fallback);
  EXPECT_EQ(*fallback, MadeFolder(base) + "/") << "a link in the runtime folder is not followed";
}

TEST(PosixSystem, LockFilesOfAnotherUserNeitherHoldNorStopTheUpdate) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user";
  TempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.Str().c_str(), 1);
  std::vector<int> held;
  for (std::string_view name : {kGameMutexName, kUpdaterMutexName}) {
    const std::string path = port::InstanceLockPath(name);
    WriteText(path, "");
    // Ownership moves to another user id, so the file is not this user's.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    // Held, as the other user's program would hold it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    held.push_back(fd);
  }
  PosixSystem system({});
  EXPECT_FALSE(system.GameRunning()) << "no game of this user is running";
  EXPECT_TRUE(system.AcquireUpdaterMutex()) << "no updater of this user is running";
  for (int fd : held)
    close(fd);
  unsetenv("XDG_RUNTIME_DIR");
}

// The web page is opened from a dialog, which must not wait for the browser.
TEST(PosixSystem, OpeningTheWebPageDoesNotWait) {
  TempDir records;
  WriteScript(records / "open",
              "sleep 1\nprintf '%s\\n' \"$1\" > " + Quoted(records / "opened") + "\n");
  PosixSystem system({.opener = (records / "open").string()});
  auto start = std::chrono::steady_clock::now();
  // OpenAddress returns under 500 ms while the opener sleeps 1 s; the test then polls up to 100
  // times 100 ms for the record.
  system.OpenAddress("https://home.example/");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  for (int i = 0; i < 100 && !std::filesystem::exists(records / "opened"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(ReadText(records / "opened"), "https://home.example/\n");
}

TEST(PosixSystem, CreatedFileReplacesButDoesNotFollowLinks) {
  TempDir dir;
  WriteText(dir / "target", "keep");
  std::filesystem::create_symlink(dir / "target", dir / "setup.exe");
  PosixSystem system({});
  // The path is a link to target; the new file replaces the link, and target keeps "keep".
  auto file = system.CreateFile((dir / "setup.exe").string());
  ASSERT_TRUE(file);
  const uint8_t bytes[] = {'n', 'e', 'w'};
  EXPECT_TRUE(file->Write(bytes));
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(ReadText(dir / "target"), "keep");
  EXPECT_EQ(ReadText(dir / "setup.exe"), "new");
}

}  // namespace
}  // namespace upd

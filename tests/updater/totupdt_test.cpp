// TOTUPDT started as a program, its dialogs answered from a script.
#include <gtest/gtest.h>

#include "https_server.h"

namespace {

using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::ReadText;
using testing_support::RunProcess;
using testing_support::TempDir;
using testing_support::WriteText;
using upd_test::WriteScript;

// An install folder with the updater and a game that reports its version, and a desktop whose
// opener records what it was asked to open.
class Totupdt : public testing::Test {
 protected:
  // One HTTPS server is started for the whole suite, and its CA file is passed to every run.
  static void SetUpTestSuite() { server_ = std::make_unique<upd_test::HttpsServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    if (!TOT_TEST_HOOKS_BUILT) {
      GTEST_SKIP() << "TOTUPDT was built without TOT_TEST_HOOKS: its dialogs cannot be answered";
    }
    std::filesystem::copy_file(TOTUPDT_EXE, install_ / "TOTUPDT");
    WriteScript(install_ / "TOTTLES", "echo 'TOTTLES 1.1.1.0'\n");
    // With home/bin first on PATH this replaces the desktop opener: it appends its argument to
    // RECORDS/opened and copies the named file to RECORDS/copy.
    WriteScript(home_ / "bin" / "xdg-open",
                "printf '%s\\n' \"$1\" >> \"$RECORDS/opened\"\ncat \"$1\" > \"$RECORDS/copy\"\n");
  }

  // Answers go one per line into the file named by TOTUPDT_DIALOG_SCRIPT. The temporary, runtime
  // and configuration folders are pointed into the test's own folders.
  ProcessResult Run(std::vector<std::string> args, const std::vector<std::string>& answers) {
    std::string script;
    for (const std::string& a : answers)
      script += a + "\n";
    WriteText(home_ / "answers", script);
    ProcessOptions options;
    options.env["TOTUPDT_DIALOG_SCRIPT"] = (home_ / "answers").string();
    options.env["TOTUPDT_CA_FILE"] = server_->CaFile();
    options.env["TMPDIR"] = (home_ / "tmp").string();
    options.env["XDG_RUNTIME_DIR"] = runtime_.Str();
    options.env["XDG_CONFIG_HOME"] = (home_ / "config").string();
    options.env["RECORDS"] = home_.Str();
    options.env["PATH"] = (home_ / "bin").string() + ":/usr/bin:/bin";
    std::filesystem::create_directories(home_ / "tmp");
    // The updater's path becomes the first argument, ahead of the test's options.
    args.insert(args.begin(), (install_ / "TOTUPDT").string());
    return RunProcess(args, options);
  }

  static std::unique_ptr<upd_test::HttpsServer> server_;
  TempDir install_{"updater install"};
  TempDir home_{"updater home"};
  TempDir runtime_{"updater runtime"};
};

std::unique_ptr<upd_test::HttpsServer> Totupdt::server_;

// A 1 MiB installer with matching size and digest is offered, and each dialog prints as
// kind|icon|title|text|buttons|answer. The install answer starts the download, and the file saved
// under the runtime folder's TottlesUpdate reaches the opener byte for byte.
TEST_F(Totupdt, WalksTheWholeUpdate) {
  std::string body(1 << 20, 'T');
  server_->Put("TottlesSetup.exe", body);
  server_->Put("update.ini", "\xEF\xBB\xBF[WiseUpdate]\nVersion=1.2.0.1\nInstall=" +
                                 server_->Url("TottlesSetup.exe") +
                                 "\nSize=1048576\nSha256=" + upd_test::Sha256Hex(body) + "\n");
  ProcessResult result = Run({"--url", server_->Url("update.ini")}, {"install"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            "progress|information|Checking for updates...|Contacting the update "
            "server.|Cancel|\n"
            "offer|information|New update available!|New version: 1.2.0.1\\nSize: 1.0 "
            "MB|Download and install,Cancel|install\n"
            "progress|information|Downloading...|0.0 of 1.0 MB downloaded|Cancel|\n");
  std::string folder = runtime_.Str() + "/TottlesUpdate/";
  EXPECT_EQ(ReadText(home_ / "opened"), folder + "TottlesSetup.exe\n");
  EXPECT_EQ(ReadText(home_ / "copy"), body);
}

TEST_F(Totupdt, ConfigurationBesideTheProgramNamesTheAddress) {
  server_->Put("same.ini", "[wiseupdate]\nversion=1.1.1.0\ninstall=https://x/setup.exe\n");
  WriteText(install_ / "totupdt.ini", "UpdateURL=" + server_->Url("same.ini") + "\n");
  WriteText(home_ / "config" / "Tottles Duvevuzuz Game" / "totupdt.ini",
            "UpdateURL=https://localhost:1/never.ini\nWebPage=https://home/\n");
  ProcessResult result = Run({}, {"close"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("message|information|Tottles Duvevuzuz Game (x64) is up to "
                            "date!|You're running the latest version! There is no need to "
                            "update.|Close|close\n"),
            std::string::npos)
      << result.out;
}

TEST_F(Totupdt, UserConfigurationAndTheWebPageButton) {
  WriteText(home_ / "config" / "Tottles Duvevuzuz Game" / "totupdt.ini",
            "UpdateURL=http://localhost:1/update.ini\nWebPage=https://home.example/\n");
  ProcessResult result = Run({}, {"web"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("message|error|Failed to fetch updates|The updater is only taking "
                            "https:// addresses (address used: "
                            "http://localhost:1/update.ini).|Restart download,Open GitHub "
                            "page,Close|web\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(ReadText(home_ / "opened"), "https://home.example/\n");
}

// The helper takes the lock under the same runtime folder and keeps its input open to hold it.
// Version 2 is offered, install meets the close-the-game warning, and close ends the run.
TEST_F(Totupdt, RunningGameIsWaitedFor) {
  server_->Put("newer.ini", "[wiseupdate]\nversion=2\ninstall=https://x/setup.exe\n");
  ProcessOptions holder;
  holder.env["XDG_RUNTIME_DIR"] = runtime_.Str();
  holder.keepInput = true;
  testing_support::Process game({PLATFORM_CHILD, "lock"}, holder);
  ASSERT_EQ(game.ReadLine(), "locked");
  ProcessResult result = Run({"/URL", server_->Url("newer.ini")}, {"install", "close"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("message|warning|Before we can continue...|You need to close Tottles "
                            "Duvevuzuz Game before proceeding.|Try again,Close|close\n"),
            std::string::npos)
      << result.out;
}

TEST_F(Totupdt, BadDescriptionsEndCleanly) {
  struct Case {
    const char* name;
    std::string ini;
    std::string line;
  };
  const Case cases[] = {
      {"Binary", std::string("\x00\xff[\x01wiseupdate\n=\x00=\n", 19),
       "Failed to gather update information from server."},
      {"FiveParts", "[wiseupdate]\nversion=1.1.1.0.9\ninstall=https://x/s.exe\n", "is up to date!"},
      {"Letters", "[wiseupdate]\nversion=one.two\ninstall=https://x/s.exe\n", "is up to date!"},
      {"AbsurdSize",
       "[wiseupdate]\nversion=9\ninstall=https://x/s.exe\nsize=99999999999999999999\n",
       "Failed to gather update information from server."},
  };
  for (const Case& c : cases) {
    server_->Put("bad.ini", c.ini);
    ProcessResult result = Run({"--url", server_->Url("bad.ini")}, {});
    EXPECT_EQ(result.signal, 0) << c.name;
    EXPECT_LE(result.exitCode, 1) << c.name;
    EXPECT_NE(result.out.find(c.line), std::string::npos) << c.name << ": " << result.out;
  }
}

}  // namespace

#include "platform/desktop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/process.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace port {
namespace {

TEST(Desktop, FileUrisFromThePortal) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  // Only file URIs with an empty or localhost host map to a path. Percent escapes decode with
  // either letter case (%C3%a9 gives the same bytes as upper case), while a cut-off escape, a
  // non-hex escape or an escaped zero byte gives no path at all.
  const Case cases[] = {
      {"file:///media/me/TOTTLES%20DISC", "/media/me/TOTTLES DISC"},
      {"file://localhost/cd", "/cd"},
      {"file:///caf%C3%a9", "/caf\xC3\xA9"},
      {"file:///", "/"},
      {"file://otherhost/cd", std::nullopt},
      {"https:///cd", std::nullopt},
      {"file://", std::nullopt},
      {"file:///cut%2", std::nullopt},
      {"file:///cut%", std::nullopt},
      {"file:///bad%zz", std::nullopt},
      {"file:///nul%00x", std::nullopt},
  };
  // The URI goes into the failure message to tell the cases apart.
  for (const Case& c : cases)
    EXPECT_EQ(PathFromFileUri(c.uri), c.path) << c.uri;
}

TEST(Desktop, ProgramsRunWithTheirOutputAndExitCode) {
  ProgramOptions capture;
  capture.wait = std::chrono::seconds(10);
  capture.captureOutput = true;
  // maxOutput caps the captured bytes; the ten bytes printed here fit well inside 64.
  capture.maxOutput = 64;
  const std::string echo[] = {"sh", "-c", "printf '/a folder\\n'; exit 3"};
  ProgramRun result = RunProgram(echo, capture);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.output, "/a folder\n");
  // A program that cannot be found may either fail to start or exit with 127; the check accepts
  // both.
  const std::string missing[] = {"tottles-no-such-program"};
  ProgramRun absent = RunProgram(missing, capture);
  EXPECT_TRUE(!absent.started || absent.exitCode == 127);
}

// A path as a bus address writes it: bytes other than letters, digits and "-_/.\\*" as %XX.
std::string BusEscaped(const std::string& path) {
  // Each byte outside the allowed set becomes a lowercase two-digit hex escape, so a blank (0x20)
  // becomes "%20".
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("-_/.\\*", c)) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      // hex has room for the percent sign, two digits and the terminator; reading through unsigned
      // char keeps bytes above 0x7f from turning into more than two digits.
      std::snprintf(hex, sizeof hex, "%%%02x", c);
      out += hex;
    }
  }
  return out;
}

// A private session bus with a stand-in portal on it; the process's bus address points at it
// while the object lives.
class PortalBus {
 public:
  PortalBus(const std::string& version, const std::string& answer) {
    testing_support::ProcessOptions keep;
    // keepInput leaves the child's standard input open; Asked closes it later so the portal can
    // finish and report.
    keep.keepInput = true;
    daemon_ = std::make_unique<testing_support::Process>(
        std::vector<std::string>{DBUS_DAEMON, "--session", "--nofork", "--print-address",
                                 "--address=unix:path=" + BusEscaped((dir_ / "bus").string())},
        keep);
    address_ = daemon_->ReadLine();
    // This is set for the test process too, so the code under test finds the private bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    keep.env["DBUS_SESSION_BUS_ADDRESS"] = address_;
    portal_ = std::make_unique<testing_support::Process>(
        std::vector<std::string>{PORTAL_STAND_IN, version, answer}, keep);
    ready_ = portal_->ReadLine() == "ready";
  }
  // The variable is removed first, so later code in this process does not reach a bus that is
  // being shut down.
  ~PortalBus() {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    portal_.reset();
    daemon_->Signal(SIGTERM);
  }
  // False when the portal did not print "ready" or the daemon printed no address.
  bool Ready() const { return ready_ && !address_.empty(); }
  // What the portal was asked, one line per request.
  std::string Asked() {
    // Closing input lets the portal end; Wait then returns everything it wrote. Call this only
    // after the calls under test are done.
    portal_->CloseInput();
    return portal_->Wait().out;
  }

 private:
  testing_support::TempDir dir_{"portal bus"};
  std::unique_ptr<testing_support::Process> daemon_;
  std::unique_ptr<testing_support::Process> portal_;
  std::string address_;
  bool ready_ = false;
};

TEST(Desktop, PortalChoosesAFolder) {
  // Version "4" answers with a file URI. The chosen folder is its decoded path, and the request
  // log records the title and that a directory was asked for.
  PortalBus bus("4", "file:///media/me/TOTTLES%20DISC");
  ASSERT_TRUE(bus.Ready());
  FolderChoice choice = ChooseFolderThroughPortal("Pick the disc");
  EXPECT_EQ(choice.outcome, FolderChoice::Outcome::Chosen);
  EXPECT_EQ(choice.folder, "/media/me/TOTTLES DISC");
  EXPECT_EQ(choice.via, "portal");
  EXPECT_EQ(bus.Asked(), "title=Pick the disc directory=1\n");
}

TEST(Desktop, PortalAnswersOtherThanAFolder) {
  {
    // A "cancel" answer from a version-3 portal ends as Cancelled, not Unavailable.
    PortalBus bus("3", "cancel");
    ASSERT_TRUE(bus.Ready());
    EXPECT_EQ(ChooseFolderThroughPortal("t").outcome, FolderChoice::Outcome::Cancelled);
  }
  {
    // Before version 3 the chooser cannot pick folders: zenity or kdialog are asked instead.
    PortalBus bus("2", "file:///x");
    ASSERT_TRUE(bus.Ready());
    EXPECT_EQ(ChooseFolderThroughPortal("t").outcome, FolderChoice::Outcome::Unavailable);
    // An empty request log shows the version-2 portal was never asked to open a chooser.
    EXPECT_EQ(bus.Asked(), "");
  }
  // A bus address that leads nowhere also gives Unavailable.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tottles-bus", 1);
  EXPECT_EQ(ChooseFolderThroughPortal("t").outcome, FolderChoice::Outcome::Unavailable);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace port

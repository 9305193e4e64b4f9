// The update flow with stand-ins for the network, the system and the dialogs.
#include "updater/flow.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "updater/download.h"
#include "updater/scripted_ui.h"

namespace upd {
namespace {

using upd_test::FakeHttp;
using upd_test::FakeSystem;
using upd_test::Reply;

constexpr const char* kIni = "u/update.ini";
// Sixty-four hex digits, the length of a SHA-256 digest in hex; a checksum passes only when
// system.sha, the digest the system reports for the saved file, equals the declared sha256.
const std::string kSha(64, 'a');

// Everything RunUpdate needs besides the dialogs; each test builds a fresh one so no replies,
// files or records carry over between runs.
struct Flow {
  FakeHttp http;
  FakeSystem system;
  // The update address first, then the web page the dialog button opens; tests overwrite either
  // field before Run.
  Config config{"https://u/update.ini", "https://home/"};

  Flow() { system.installed = ParseVersion("1.1.1.0"); }

  void Offer(const std::string& ini) { http.replies[kIni] = Reply{200, ini}; }
  // With sendLength false no length is declared for the body, which the flow shows as an
  // undeclared size.
  void Installer(const std::string& body, bool sendLength = true) {
    http.replies["u/setup.exe"] = Reply{200, body, sendLength};
  }

  // Each answer picks a button or action in the next dialog that asks; the returned records hold
  // every dialog shown, progress dialogs included, in order.
  std::pair<int, std::vector<DialogRecord>> Run(std::vector<std::string> answers) {
    ScriptedUi ui(std::move(answers));
    int exit = RunUpdate({ui, http, system}, config);
    return {exit, ui.Records()};
  }
};

std::string NewerIni(const std::string& extra = "") {
  return "[WiseUpdate]\nversion=1.2.0.0\ninstall=https://u/setup.exe\n" + extra;
}

// The dialogs other than progress, as "main|content".
std::vector<std::string> Messages(const std::vector<DialogRecord>& records) {
  std::vector<std::string> out;
  for (const DialogRecord& r : records) {
    if (r.kind != "progress") out.push_back(r.main + "|" + r.content);
  }
  return out;
}

// Keys written as "Version" and "Install" still match, and with no answers the information dialog
// ends the run; only the ini is requested, never an installer.
TEST(UpdateFlow, SameVersionIsUpToDate) {
  Flow f;
  f.Offer("[WiseUpdate]\nVersion=1.1.1.0\nInstall=https://u/setup.exe\n");
  auto [exit, records] = f.Run({});
  EXPECT_EQ(exit, 0);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, "progress");
  EXPECT_EQ(records[0].main, "Checking for updates...");
  EXPECT_EQ(records[0].content, "Contacting the update server.");
  EXPECT_EQ(records[1].icon, Icon::Information);
  EXPECT_EQ(records[1].main, "Tottles Duvevuzuz Game (x64) is up to date!");
  EXPECT_EQ(records[1].content, "You're running the latest version! There is no need to update.");
  EXPECT_EQ(records[1].buttons, std::vector<std::string>{"Close"});
  EXPECT_EQ(f.http.requested, std::vector<std::string>{kIni});
}

TEST(UpdateFlow, NewerVersionIsDownloadedVerifiedAndStarted) {
  Flow f;
  std::string body(600000, 'z');
  f.Offer(NewerIni("size=600000\nsha256=" + kSha + "\n"));
  f.Installer(body);
  f.system.sha = kSha;
  auto [exit, records] = f.Run({"install"});
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(Messages(records),
            std::vector<std::string>{"New update available!|New version: 1.2\nSize: 0.6 MB"});
  // The check's progress, the offer, and the download progress, whose first text is recorded
  // before any byte arrives.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].main, "Downloading...");
  EXPECT_EQ(records[2].content, "0.0 of 0.6 MB downloaded");
  // The installer is saved in the system's temporary folder "/tmp/upd/" under the last segment of
  // its address, then started.
  EXPECT_EQ(f.system.started, std::vector<std::string>{"/tmp/upd/setup.exe"});
  EXPECT_EQ(f.system.files["/tmp/upd/setup.exe"], body);
}

// With no installed version the offer of 0.1 is still made, and the line that would hold the size
// says the version info is missing.
TEST(UpdateFlow, UnknownInstalledVersionStillOffers) {
  Flow f;
  f.system.installed.reset();
  f.Offer("[wiseupdate]\nversion=0.1\ninstall=https://u/setup.exe\n");
  auto [exit, records] = f.Run({"cancel"});
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(Messages(records), std::vector<std::string>{"New update available!|New version: "
                                                        "0.1\nFailed to fetch version info."});
}

// Each case answers "retry" once and then "close", so four records are expected: progress, error,
// the repeated progress, and the second error.
TEST(UpdateFlow, FetchFailuresOfferRetryAndEndWithOne) {
  struct Case {
    const char* name;
    std::string url;
    std::optional<Reply> reply;
    std::string error;
  };
  // 65537 bytes is one past the 65536 an ini may have; the connection text loses its surrounding
  // spaces and line end; 99999 is past the largest port.
  const Case cases[] = {
      {"NotFound", "https://u/update.ini", Reply{404, "gone"},
       "Couldn't find the update file from the server (404 Not Found)"},
      {"ServerError", "https://u/update.ini", Reply{503, ""},
       "The update server answered with an error (503)."},
      {"TooLarge", "https://u/update.ini", Reply{200, std::string(65537, '#')},
       "The update file seems to be larger than usual."},
      {"Connection", "https://u/update.ini",
       Reply{200, "", true, HttpError{HttpErrorKind::Connection, 7, " Couldn't connect \n"}},
       "Failed to connect to update server (error 7). Couldn't connect\n\nPlease verify your "
       "internet connection and restart the update process."},
      {"LibraryDown", "https://u/update.ini",
       Reply{200, "", true, HttpError{HttpErrorKind::StartFailed, 0, ""}},
       "Windows' internet functions could not be started."},
      {"PlainHttp", "http://u/update.ini", std::nullopt,
       "The updater is only taking https:// addresses (address used: http://u/update.ini)."},
      {"Illegal", "https://u:99999/update.ini", std::nullopt,
       "Illegal address (https://u:99999/update.ini)"},
  };
  for (const Case& c : cases) {
    Flow f;
    f.config.updateUrl = c.url;
    // Cases without a reply are refused by their address before any request is sent.
    if (c.reply) f.http.replies[kIni] = *c.reply;
    auto [exit, records] = f.Run({"retry", "close"});
    EXPECT_EQ(exit, 1) << c.name;
    ASSERT_EQ(records.size(), 4u) << c.name;
    EXPECT_EQ(records[1].icon, Icon::Error);
    EXPECT_EQ(records[1].main, "Failed to fetch updates");
    EXPECT_EQ(records[1].content, c.error) << c.name;
    EXPECT_EQ(records[1].buttons,
              (std::vector<std::string>{"Restart download", "Open GitHub page", "Close"}));
    EXPECT_EQ(records[2].kind, "progress") << "retry repeats the check";
    if (!c.reply) {
      EXPECT_TRUE(f.http.requested.empty()) << c.name << ": nothing was sent";
    }
  }
}

// Newlines pad the ini to exactly 65536 bytes, the largest accepted size; the version equals the
// installed one, so the run ends with 0.
TEST(UpdateFlow, ExactlyTheIniLimitIsAccepted) {
  Flow f;
  std::string ini = "[wiseupdate]\nversion=1.1.1.0\ninstall=https://u/setup.exe\n";
  ini += std::string(65536 - ini.size(), '\n');
  f.Offer(ini);
  EXPECT_EQ(f.Run({}).first, 0);
}

// The fetch fails with 500 and the "web" answer opens the configured page; the run still ends with
// 1.
TEST(UpdateFlow, WebPageButtonOpensOnlyWebAddresses) {
  Flow f;
  f.http.replies[kIni] = Reply{500, ""};
  EXPECT_EQ(f.Run({"web"}).first, 1);
  EXPECT_EQ(f.system.opened, std::vector<std::string>{"https://home/"});

  // A page that is not a web address is never handed to the system.
  Flow g;
  g.config.webPage = "file:///etc/passwd";
  g.http.replies[kIni] = Reply{500, ""};
  EXPECT_EQ(g.Run({"web"}).first, 1);
  EXPECT_TRUE(g.system.opened.empty());
}

// Missing install key, missing section, a size that is no number, and bytes that are no text: none
// of them offers a restart, so the "retry" answer brings no second check.
TEST(UpdateFlow, IncompleteInformationEndsWithOne) {
  for (const char* ini :
       {"[wiseupdate]\nversion=2\n", "version=2\ninstall=https://u/setup.exe\n",
        "[wiseupdate]\nversion=2\ninstall=https://u/setup.exe\nsize=huge\n", "\x01\x02\xff"}) {
    Flow f;
    f.Offer(ini);
    auto [exit, records] = f.Run({"retry"});
    EXPECT_EQ(exit, 1) << ini;
    EXPECT_EQ(Messages(records),
              std::vector<std::string>{"Failed to fetch updates|Failed to gather update "
                                       "information from server."})
        << ini;
    EXPECT_EQ(records.back().buttons, (std::vector<std::string>{"Open GitHub page", "Close"}));
  }
}

TEST(UpdateFlow, CancelledCheckEndsWithoutAMessage) {
  Flow f;
  // The reply's last field keeps the transfer waiting until it is cancelled; cancelling the
  // check's progress dialog ends the run with 1 and no further dialog.
  f.http.replies[kIni] = Reply{200, "", true, std::nullopt, true};
  auto [exit, records] = f.Run({"progress:cancel-now"});
  EXPECT_EQ(exit, 1);
  EXPECT_EQ(records.size(), 1u);
}

// The notes address keeps its query; the body is RTF, and the notes are saved as whatsnew.rtf.
TEST(UpdateFlow, WhatsNewIsWrittenLinkedAndRemoved) {
  Flow f;
  f.Offer(NewerIni("readme=https://u/notes.RTF?v=1\n"));
  f.http.replies["u/notes.RTF?v=1"] = Reply{200, "{\\rtf1 news}"};
  // "link:whatsnew" starts the saved notes, a link to another web address is opened as one, and
  // "cancel" ends the offer.
  auto [exit, records] = f.Run({"link:whatsnew", "link:https://other/", "cancel"});
  EXPECT_EQ(exit, 0);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].content, "New version: 1.2\n\n<a href=\"whatsnew\">See what's new</a>");
  EXPECT_EQ(f.system.started, std::vector<std::string>{"/tmp/upd/whatsnew.rtf"});
  EXPECT_EQ(f.system.opened, std::vector<std::string>{"https://other/"});
  // The notes file is removed when the run ends, so it is recorded as removed and gone from files.
  EXPECT_EQ(f.system.removed, std::vector<std::string>{"/tmp/upd/whatsnew.rtf"});
  EXPECT_FALSE(f.system.files.count("/tmp/upd/whatsnew.rtf"));
}

TEST(UpdateFlow, WhatsNewFailuresLeaveNoLink) {
  struct Case {
    const char* readme;
    Reply reply;
  };
  const Case cases[] = {
      {"http://u/notes.txt", Reply{200, "news"}},                     // not https: never fetched
      {"https://u/notes.txt", Reply{404, ""}},                        // missing
      {"https://u/notes.txt", Reply{200, std::string(524289, 'n')}},  // over its limit
  };
  for (const Case& c : cases) {
    Flow f;
    f.Offer(NewerIni(std::string("readme=") + c.readme + "\n"));
    f.http.replies[std::string(c.readme).substr(std::string(c.readme).find("//") + 2)] = c.reply;
    auto [exit, records] = f.Run({"link:whatsnew", "cancel"});
    EXPECT_EQ(exit, 0) << c.readme;
    // Without notes the content has no link line, and the "link:whatsnew" answer starts nothing.
    EXPECT_EQ(records[1].content, "New version: 1.2") << c.readme;
    EXPECT_TRUE(f.system.started.empty());
    EXPECT_TRUE(f.system.opened.empty()) << "\"whatsnew\" is no web address";
  }
}

// The desktop's opener may choose a handler by the bytes, not the name: only text or RTF is
// handed on, anything else is neither written nor linked.
TEST(UpdateFlow, WhatsNewIsHandedOnOnlyAsTextOrRtf) {
  struct Case {
    const char* name;
    std::string body;
    bool linked;
  };
  // The RTF case holds raw bytes after \bin and is still accepted; text must be well-formed UTF-8
  // without NUL, so Latin-1, overlong forms, surrogates, code points past U+10FFFF and a cut
  // sequence are all refused.
  const Case cases[] = {
      {"Ascii", "news\r\n", true},
      {"Utf8", "Neu: \xC3\xA4\xE2\x82\xAC\xF0\x9F\x90\xA2", true},
      {"Empty", "", true},
      {"Rtf", "{\\rtf1\\ansi \\bin2 \x00\xff}", true},
      {"WindowsProgram", std::string("MZ\x90\x00\x03\x00\x00\x00", 8), false},
      {"NulByte", std::string("news\0", 5), false},
      {"Latin1", "caf\xE9", false},
      {"Overlong", "\xC0\xAF", false},
      {"Surrogate", "\xED\xA0\x80", false},
      {"BeyondUnicode", "\xF4\x90\x80\x80", false},
      {"CutSequence", "news \xE2\x82", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flow f;
    f.Offer(NewerIni("readme=https://u/notes.txt\n"));
    f.http.replies["u/notes.txt"] = Reply{200, c.body};
    auto [exit, records] = f.Run({"link:whatsnew", "cancel"});
    EXPECT_EQ(exit, 0);
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[1].content, c.linked ? "New version: 1.2\n\n<a href=\"whatsnew\">See what's "
                                             "new</a>"
                                           : "New version: 1.2");
    // A linked file is started once by the link answer; a refused one is never written.
    EXPECT_EQ(f.system.started.size(), c.linked ? 1u : 0u);
    EXPECT_TRUE(f.system.files.empty()) << "removed at the end, or never written";
  }
}

// gameRunning answers each check in turn: running, running, then closed, so two warnings are
// answered with "retry" before the installer starts.
TEST(UpdateFlow, RunningGameIsWaitedFor) {
  Flow f;
  f.Offer(NewerIni());
  f.Installer("exe");
  f.system.gameRunning = {true, true, false};
  auto [exit, records] = f.Run({"install", "retry", "retry"});
  EXPECT_EQ(exit, 0);
  auto messages = Messages(records);
  // The offer and the two warnings; records[2] is the first warning, right after the check's
  // progress and the offer.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[1],
            "Before we can continue...|You need to close Tottles Duvevuzuz Game before "
            "proceeding.");
  EXPECT_EQ(records[2].icon, Icon::Warning);
  EXPECT_EQ(records[2].buttons, (std::vector<std::string>{"Try again", "Close"}));
  EXPECT_EQ(f.system.started.size(), 1u);

  // Closing the warning ends the run with 0 and starts nothing; the check comes before any
  // download, so no installer reply is set.
  Flow g;
  g.Offer(NewerIni());
  g.system.gameRunning = {true};
  EXPECT_EQ(g.Run({"install", "close"}).first, 0);
  EXPECT_TRUE(g.system.started.empty());
}

// Every case fails once, is retried, and fails alike; ChecksumUnreadable gets an empty digest from
// the system, which counts as a mismatch, and SizeMismatch declares 10 bytes against a 9-byte
// body.
TEST(UpdateFlow, InstallerFailuresRemoveTheFileAndOfferRetry) {
  struct Case {
    const char* name;
    std::string extra;
    Reply installer;
    std::string sha;
    bool writeFails;
    Icon icon;
    std::string message;
  };
  const Case cases[] = {
      {"SizeMismatch", "size=10\n", Reply{200, "123456789"}, "", false, Icon::Error,
       "Corrupted download.|File size does not match compared to what was declared.\n\nThe "
       "file has been removed. Please try again."},
      {"ChecksumMismatch", "sha256=" + kSha + "\n", Reply{200, "body"}, std::string(64, 'b'), false,
       Icon::Error,
       "Invalid checksum|The update retrieved does not correspond to the expected "
       "checksum.\n\nThe file has been removed. Please try again."},
      {"ChecksumUnreadable", "sha256=" + kSha + "\n", Reply{200, "body"}, "", false, Icon::Error,
       "Invalid checksum|The update retrieved does not correspond to the expected "
       "checksum.\n\nThe file has been removed. Please try again."},
      {"NotFound", "", Reply{404, ""}, "", false, Icon::Error,
       "Failed to download update|Couldn't find the update file from the server (404 Not "
       "Found)"},
      {"DiskFull", "", Reply{200, "body"}, "", true, Icon::Error,
       "Failed to download update|Download failed to save (is it locked or the disk full?)."},
      {"Cancelled", "", Reply{200, "", true, std::nullopt, true}, "", false, Icon::Information,
       "Failed to download update|You have chosen to stop the download."},
  };
  for (const Case& c : cases) {
    Flow f;
    f.Offer(NewerIni(c.extra));
    f.http.replies["u/setup.exe"] = c.installer;
    f.system.sha = c.sha;
    f.system.writeFails = c.writeFails;
    // A reply that waits for cancelling needs a progress cancel on the first download and again on
    // the retry.
    bool cancel = c.installer.waitForCancel;
    auto [exit, records] =
        cancel ? f.Run({"install", "progress:cancel-now", "retry", "progress:cancel-now", "close"})
               : f.Run({"install", "retry", "close"});
    EXPECT_EQ(exit, 1) << c.name;
    auto messages = Messages(records);
    ASSERT_EQ(messages.size(), 3u) << c.name;
    EXPECT_EQ(messages[1], c.message) << c.name;
    EXPECT_EQ(messages[2], c.message) << c.name << ": the retry downloads again";
    // records[3] is the first failure, after the check's progress, the offer and the download
    // progress; a cancel is shown as information, the rest as errors.
    EXPECT_EQ(records[3].icon, c.icon) << c.name;
    EXPECT_EQ(records[3].buttons,
              (std::vector<std::string>{"Restart download", "Open GitHub page", "Close"}));
    EXPECT_FALSE(f.system.files.count("/tmp/upd/setup.exe")) << c.name << ": file left behind";
    EXPECT_TRUE(f.system.started.empty()) << c.name;
  }
}

// A server that sends far more than it declared fills neither the disk nor the time: the transfer
// stops as soon as more than the declared size (or, with none declared, the limit for an
// installer) has arrived, and fails as a size mismatch does.
TEST(UpdateFlow, TransferStopsOnceMoreThanItsLimitArrived) {
  // sent is how many bytes the server streams, limit how many may be kept.
  struct Case {
    const char* name;
    std::string extra;
    uint64_t sent;
    uint64_t limit;
  };
  const Case cases[] = {
      {"Declared", "size=1000\n", uint64_t{64} << 20, 1000},
      {"Undeclared", "", kUndeclaredInstallerLimit + (uint64_t{64} << 20),
       kUndeclaredInstallerLimit},
  };
  // The most one read may hand over; the test allows one such read past the limit to be served
  // before the transfer stops.
  constexpr uint64_t kLargestRead = 262144;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flow f;
    f.Offer(NewerIni(c.extra));
    Reply flood;
    // flood streams c.sent bytes; keepWrites false makes the system count written bytes without
    // keeping them.
    flood.flood = c.sent;
    f.http.replies["u/setup.exe"] = flood;
    f.system.keepWrites = false;
    auto [exit, records] = f.Run({"install", "close"});
    EXPECT_EQ(exit, 1);
    auto messages = Messages(records);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1],
              "Corrupted download.|File size does not match compared to what was declared.\n\nThe "
              "file has been removed. Please try again.");
    // served counts every byte sent in the run, the ini included, so its size is subtracted; with
    // size=1000 at most 1000 + 262144 of the 64 MiB may be served.
    EXPECT_LE(f.http.served - NewerIni(c.extra).size(), c.limit + kLargestRead);
    EXPECT_LE(f.system.written, c.limit) << "nothing past the limit is kept";
    EXPECT_FALSE(f.system.files.count("/tmp/upd/setup.exe"));
    EXPECT_TRUE(f.system.started.empty());
  }
}

// No declared length, so the download progress, the last record, starts with "Starting download.";
// the installer starts and the run ends with 0.
TEST(UpdateFlow, UndeclaredSizeStartsFromStartingDownload) {
  Flow f;
  f.Offer(NewerIni());
  f.Installer("exe", false);
  auto [exit, records] = f.Run({"install"});
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(records.back().content, "Starting download.");
}

// createFails stops the file from being made; without a temporary folder the bare name is the
// path; either way only the ini is ever requested.
TEST(UpdateFlow, InstallerFileThatCannotBeCreated) {
  for (bool noFolder : {false, true}) {
    Flow f;
    f.Offer(NewerIni());
    f.system.createFails = !noFolder;
    if (noFolder) f.system.tempFolder.reset();
    auto [exit, records] = f.Run({"install", "retry"});
    EXPECT_EQ(exit, 1);
    std::string path = noFolder ? "setup.exe" : "/tmp/upd/setup.exe";
    EXPECT_EQ(Messages(records).back(), "Failed to download update|Failed to download to " + path +
                                            " (is it locked or in use?).");
    EXPECT_TRUE(f.http.requested.size() == 1u) << "no download without a file";
  }
}

// The last segment "get" is not used as a name, so the fixed fallback name is; a start failure
// ends with 1 and a dialog giving where the file is.
TEST(UpdateFlow, InstallerThatDoesNotStart) {
  Flow f;
  f.Offer("[wiseupdate]\nversion=3\ninstall=https://u/get?file=x\n");
  f.http.replies["u/get?file=x"] = Reply{200, "exe"};
  f.system.startSucceeds = false;
  auto [exit, records] = f.Run({"install"});
  EXPECT_EQ(exit, 1);
  EXPECT_EQ(Messages(records).back(),
            "Failed to open installer|We've downloaded the update to:\n/tmp/upd/TOTTADV64.EXE\n\n"
            "Please run the installer manually.");
  EXPECT_EQ(records.back().buttons, std::vector<std::string>{"Close"});
}

// bar is empty until a total is known and runs from 0 to 1000: 1 of 4 MiB gives 250, more than the
// total stays at 1000, and half of UINT64_MAX gives 500 without overflow.
TEST(Progress, BarAndTextFollowTheTransfer) {
  Transfer t;
  EXPECT_FALSE(CurrentProgress(t, false).bar);
  t.total = 4 * (uint64_t{1} << 20);
  t.done = uint64_t{1} << 20;
  ProgressView view = CurrentProgress(t, false);
  EXPECT_EQ(view.bar, 250);
  EXPECT_EQ(view.content, "1.0 of 4.0 MB downloaded");
  EXPECT_FALSE(view.finished);
  // With the second argument true no bar value is given, even with a total.
  EXPECT_FALSE(CurrentProgress(t, true).bar);
  t.done = 5 * (uint64_t{1} << 20);
  EXPECT_EQ(CurrentProgress(t, false).bar, 1000);
  t.total = UINT64_MAX;
  t.done = UINT64_MAX / 2;
  EXPECT_EQ(CurrentProgress(t, false).bar, 500);
  t.finished = true;
  EXPECT_TRUE(CurrentProgress(t, false).finished);
}

}  // namespace
}  // namespace upd

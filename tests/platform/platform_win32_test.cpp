// The Windows half of the platform layer, run under Windows or Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/safe_save.h"
#include "platform/wide_text_win32.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using port::WideFromUtf8;

// A fresh folder whose name is not ASCII, so every file call below also checks the UTF-16 path.
class WinTempDir {
 public:
  // MakePrivateTempFolder may fail. path_ then stays empty, which tests check through Str() and
  // the destructor treats as nothing to remove.
  WinTempDir() {
    auto made = port::MakePrivateTempFolder("tottles Prüfung \xe6\xb5\x8b\xe8\xaf\x95");
    if (made) path_ = *made;
  }
  ~WinTempDir() {
    std::error_code ec;
    if (path_.empty()) return;
    // Read-only attributes set by the tests are cleared first, so they cannot stop remove_all.
    // Errors land in ec instead of throwing from the destructor.
    for (const auto& entry : fs::recursive_directory_iterator(WideFromUtf8(path_), ec))
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(WideFromUtf8(path_), ec);
  }
  WinTempDir(const WinTempDir&) = delete;
  WinTempDir& operator=(const WinTempDir&) = delete;
  const std::string& Str() const { return path_; }
  // Joins with a backslash. The result stays UTF-8 and is widened at each file call.
  std::string operator/(std::string_view name) const { return path_ + "\\" + std::string(name); }

 private:
  std::string path_;
};

std::string Read(const std::string& path) {
  // The path is widened so the stream opens the UTF-16 name; a missing file gives an empty string.
  std::ifstream in(fs::path(WideFromUtf8(path)), std::ios::binary);
  std::string text;
  char buffer[4096];
  // The gcount check keeps the final partial block, the one that makes read fail.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    text.append(buffer, static_cast<size_t>(in.gcount()));
  return text;
}

void Write(const std::string& path, std::string_view text) {
  std::ofstream out(fs::path(WideFromUtf8(path)), std::ios::binary);
  out << text;
}

// Built into the same folder as this test program.
std::string ChildPath() {
  // ExecutableFolder ends with a backslash, so the file name is appended directly.
  return port::ExecutableFolder() + "platform_child_win32.exe";
}

port::ProgramRun RunChild(std::vector<std::string> args, bool capture = false) {
  args.insert(args.begin(), ChildPath());
  port::ProgramOptions options;
  // Each child gets 30 s and is killed at the deadline, so a hung child still ends.
  options.wait = 30s;
  options.killAtDeadline = true;
  options.captureOutput = capture;
  // Up to 64 KiB of output is captured.
  options.maxOutput = 1 << 16;
  return port::RunProgram(args, options);
}

TEST(WideText, ConvertsBothWaysAndRefusesBrokenText) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring utf16;
  };
  // Each case must convert exactly in both directions; the case outside the basic plane becomes
  // two UTF-16 units.
  const Case cases[] = {
      {"Ascii", "C:\\Games\\Tottles", L"C:\\Games\\Tottles"},
      {"Latin", "Spi\xc3\xa9le \xc3\x9c", L"Spi\u00e9le \u00dc"},
      {"Chinese", "\xe6\xb8\xb8\xe6\x88\x8f", L"\u6e38\u620f"},
      {"OutsideTheBasicPlane", "\xf0\x9f\x90\xa2", L"\xd83d\xdc22"},  // a surrogate pair
      {"Empty", "", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideFromUtf8(c.utf8), c.utf16);
    EXPECT_EQ(port::Utf8FromWide(c.utf16), c.utf8);
  }
  // Each of these malformed byte sequences gives an empty result instead of a partial or altered
  // name.
  for (std::string broken : {"\xff", "ab\xc3", "\xed\xa0\x80"}) {
    EXPECT_EQ(WideFromUtf8(broken), L"") << "a broken name never becomes some other name";
  }
  // A lone surrogate has no UTF-8 form, so it gives an empty string too.
  EXPECT_EQ(port::Utf8FromWide(std::wstring(1, wchar_t(0xd800))), "") << "a lone surrogate";
}

TEST(WindowsFiles, UnicodeNamesReachTheDiskAsTheirOwnUtf16) {
  WinTempDir dir;
  ASSERT_FALSE(dir.Str().empty());
  const std::string name = "Spielst\xc3\xa4nde \xe5\xad\x98\xe6\xa1\xa3";
  std::string created;
  // The path actually written comes back in created, and the listing check below looks for its
  // last component.
  ASSERT_TRUE(port::WriteNewFileDurably(dir / name, "", "bytes", created));
  // What the system lists is the name itself, not its UTF-8 bytes read as a code page.
  WIN32_FIND_DATAW found{};
  // The wide search lists names as UTF-16, so a name stored as code-page bytes would not match.
  HANDLE search = FindFirstFileW(WideFromUtf8(dir / "*.*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> names;
  do {
    names.push_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The part after the last backslash, widened, must be among the listed entries, and its first 12
  // wide characters must match the requested name.
  const std::wstring expected = WideFromUtf8(created.substr(created.find_last_of('\\') + 1));
  EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end());
  EXPECT_EQ(expected.substr(0, 12), L"Spielst\u00e4nde ");

  port::PathStatus status = port::StatPath(created);
  EXPECT_TRUE(status.exists);
  EXPECT_FALSE(status.directory);
  EXPECT_TRUE(port::StatPath(dir.Str()).directory);
  EXPECT_FALSE(port::StatPath(dir / "missing").exists);
  EXPECT_EQ(Read(created), "bytes");
  EXPECT_TRUE(port::CanOpenReadWrite(created));
  EXPECT_FALSE(port::CanOpenReadWrite(dir.Str())) << "a folder is no file";
  EXPECT_TRUE(port::CanCreateFile(dir / ".tottles_write_test"));
  // CanCreateFile removes its test file again.
  EXPECT_FALSE(port::StatPath(dir / ".tottles_write_test").exists) << "the test file is gone";
  ASSERT_TRUE(port::EnsurePrivateFolder(dir / "\xc3\xbc"));
  EXPECT_TRUE(port::EnsurePrivateFolder(dir / "\xc3\xbc")) << "an existing folder will do";
  EXPECT_FALSE(port::EnsurePrivateFolder(created)) << "a file is no folder";
  // ListSubfolders joins with a forward slash and lists only the folder, not the data file created
  // above.
  EXPECT_EQ(port::ListSubfolders(dir.Str()), std::vector<std::string>{dir.Str() + "/\xc3\xbc"})
      << "folders only, by their own names";
}

TEST(WindowsFiles, ReadOnlyAttribute) {
  WinTempDir dir;
  const std::string file = dir / "settings.ini";
  Write(file, "[Volume]\n");
  EXPECT_FALSE(port::StatPath(file).readOnly);
  EXPECT_TRUE(port::SetReadOnly(file));
  EXPECT_TRUE(port::StatPath(file).readOnly);
  // The raw attribute is checked too, which shows that StatPath reads the real flag.
  EXPECT_NE(GetFileAttributesW(WideFromUtf8(file).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  // CanCreateFile fails when a read-only file already has the name.
  EXPECT_FALSE(port::CanCreateFile(file)) << "a read-only file is not a leftover test file";
  EXPECT_TRUE(port::ClearReadOnly(file));
  EXPECT_FALSE(port::StatPath(file).readOnly);
  EXPECT_TRUE(port::CanOpenReadWrite(file));
  EXPECT_FALSE(port::SetReadOnly(dir.Str())) << "a folder is no file";
}

TEST(WindowsFiles, ReplacingRefusesAReadOnlyFileUntilItIsWritable) {
  WinTempDir dir;
  const std::string data = dir / "PLAYFILE";
  const std::string fresh = dir / "PLAYFILE.new";
  Write(data, "old");
  Write(fresh, "new");
  std::string error;
  ASSERT_TRUE(port::SetReadOnly(data));
  // With the target read-only, the replace fails, fills error and leaves the old content.
  EXPECT_FALSE(port::ReplaceWithFile(fresh, data, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read(data), "old");
  ASSERT_TRUE(port::ClearReadOnly(data));
  EXPECT_TRUE(port::ReplaceWithFile(fresh, data, error)) << error;
  EXPECT_EQ(Read(data), "new");
  // A successful replace moves fresh onto data, so the source name is gone.
  EXPECT_FALSE(port::StatPath(fresh).exists);
  Write(fresh, "first");
  // A missing target is not an error; the file is simply moved to that name.
  EXPECT_TRUE(port::ReplaceWithFile(fresh, dir / "absent", error)) << "nothing to replace";
  EXPECT_EQ(Read(dir / "absent"), "first");
}

// The whole save on the disk: a read-only data file loses the attribute and takes the new
// content; where nothing can be placed, the old file stays as it was, attribute included.
TEST(WindowsSafeSave, ReadOnlyRule) {
  WinTempDir dir;
  const std::string data = dir / "GLOBALS";
  Write(data, "old");
  ASSERT_TRUE(port::SetReadOnly(data));
  port::DiskSaveSteps steps;
  // FirstError gives the first failure message if the save fails.
  ASSERT_TRUE(port::SaveSafely(data, "new content", steps)) << steps.FirstError();
  EXPECT_EQ(Read(data), "new content");
  EXPECT_FALSE(port::StatPath(data).readOnly) << "the player's copy stays writable";

  // Overriding one step of DiskSaveSteps makes the save fail where it has to clear the attribute.
  // SaveSafely must then leave the file, its content and its attribute as they were.
  struct NoClearing : port::DiskSaveSteps {
    bool ClearReadOnly(const std::string&) override { return false; }
  };
  ASSERT_TRUE(port::SetReadOnly(data));
  NoClearing refusing;
  EXPECT_FALSE(port::SaveSafely(data, "lost", refusing));
  EXPECT_EQ(Read(data), "new content");
  EXPECT_TRUE(port::StatPath(data).readOnly);
  EXPECT_FALSE(refusing.FirstError().empty());

  // No temporary file is left behind either way.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(WideFromUtf8(dir.Str()))) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(WindowsSafeSave, FolderInTheWayIsLeftWhole) {
  WinTempDir dir;
  const std::string data = dir / "saves";
  ASSERT_TRUE(port::EnsurePrivateFolder(data));
  Write(data + "\\keep", "x");
  port::DiskSaveSteps steps;
  // A folder at the data path makes the save fail without touching what is inside it.
  EXPECT_FALSE(port::SaveSafely(data, "new", steps));
  EXPECT_EQ(Read(data + "\\keep"), "x");
}

TEST(WindowsEnvironment, EmptyAndMissingAreTold) {
  struct Case {
    const char* name;
    const wchar_t* value;  // null: removed
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Set", L"C:\\Users\\Pat\\AppData\\Local", "C:\\Users\\Pat\\AppData\\Local"},
      {"NonAscii", L"C:\\Users\\J\u00fcrgen\\AppData\\Local",
       "C:\\Users\\J\xc3\xbcrgen\\AppData\\Local"},
      {"Empty", L"", std::string()},
      {"Missing", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetEnvironmentVariableW with a null value removes the variable. GetEnvironment must report
    // that as nullopt, distinct from an empty string.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TOTTLES_TEST_VARIABLE", c.value));
    EXPECT_EQ(port::GetEnvironment("TOTTLES_TEST_VARIABLE"), c.expected);
  }
}

TEST(WindowsProcess, ExecutableFolderEndsWithItsSeparator) {
  const std::string exe = port::ExecutablePath();
  const std::string folder = port::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  // rfind at position 0 checks that the path begins with the folder, and no backslash after it
  // means the folder is the file's direct parent.
  EXPECT_EQ(exe.rfind(folder, 0), 0u);
  EXPECT_EQ(exe.find('\\', folder.size()), std::string::npos);
  EXPECT_TRUE(port::StatPath(exe).exists);
}

// Arguments reach the child as they were given, quotes, blanks and trailing backslashes
// included, and its output and exit code come back.
TEST(WindowsProcess, ArgumentsAndOutputSurviveTheTrip) {
  WinTempDir dir;
  // Blanks, empty arguments, embedded quotes, trailing backslashes and backslashes before a quote
  // each need special quoting on a Windows command line. The child writes back exactly what it
  // parsed.
  const std::vector<std::string> given = {
      "plain", "with blank", "", "say \"hi\"", "C:\\dir\\", "a\\\\\"b", "\xc3\xa4\xe6\xb5\x8b"};
  std::vector<std::string> args = {"args", dir / "args.txt"};
  args.insert(args.end(), given.begin(), given.end());
  port::ProgramRun run = RunChild(args);
  ASSERT_TRUE(run.started);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  std::string expected;
  for (const std::string& a : given)
    expected += a + "\n";
  EXPECT_EQ(Read(dir / "args.txt"), expected);

  port::ProgramRun unknown = RunChild({"no-such-mode"});
  // An unknown mode makes the child return 2.
  EXPECT_EQ(unknown.exitCode, 2);
  const std::vector<std::string> missing = {"C:\\no\\such\\program.exe"};
  // A missing executable does not start at all, even with default options.
  EXPECT_FALSE(port::RunProgram(missing, {}).started);
}

// Wine shows no elevation prompt: the "runas" start is checked as far as it goes, the program
// started with the parameter text as the system splits it.
TEST(WindowsProcess, ElevatedRelaunchStartsTheProgramWithItsParameters) {
  WinTempDir dir;
  const std::string out = dir / "relaunched.txt";
  ASSERT_TRUE(port::CanRelaunchElevated());
  // The parameters are one ready-made command line. In "C:\My Games\\" the two backslashes before
  // the closing quote parse as a single trailing backslash, and the empty quotes give an empty
  // line.
  const std::string parameters = "\"args\" \"" + out + "\" \"C:\\My Games\\\\\" \"\" --elevated";
  ASSERT_TRUE(port::RelaunchElevated(ChildPath(), parameters));
  // The relaunch returns before the child writes, so the file is polled for up to about 6 s (300 ×
  // 20 ms); the extra 100 ms lets the child finish writing.
  for (int i = 0; i < 300 && Read(out).empty(); ++i)
    Sleep(20);
  Sleep(100);
  EXPECT_EQ(Read(out), "C:\\My Games\\\n\n--elevated\n");
}

TEST(WindowsNamedLock, OneOwnerAtATime) {
  // The process id makes the name unique to this run.
  const std::string name = "Local\\TottlesPlatformTest_" + std::to_string(GetCurrentProcessId());
  EXPECT_FALSE(port::NamedLockHeld(name));
  port::NamedLock first = port::NamedLock::Take(name);
  EXPECT_EQ(first.State(), port::LockState::Owned);
  EXPECT_TRUE(port::NamedLockHeld(name));
  // A second Take of the same name, even from this process, reports Busy.
  EXPECT_EQ(port::NamedLock::Take(name).State(), port::LockState::Busy);
  port::NamedLock moved = std::move(first);
  EXPECT_TRUE(moved.Owned());
  // Moving transfers ownership, so the moved-from lock no longer owns it.
  EXPECT_FALSE(first.Owned());
  moved.Release();
  EXPECT_FALSE(port::NamedLockHeld(name));
  EXPECT_EQ(port::NamedLock::Take(name).State(), port::LockState::Owned);
}

// The game's own mutex name, across processes: a second copy is refused while the first holds it,
// and a retrying one gets it once the first has let go.
TEST(WindowsSingleInstance, SecondProcessIsRefusedWhileTheFirstHoldsTheMutex) {
  ASSERT_EQ(port::AcquireSingleInstance(false), port::InstanceLock::Owned);
  EXPECT_TRUE(port::NamedLockHeld(port::kInstanceMutexName));
  // The child is a separate process and finds the game's mutex already taken.
  port::ProgramRun second = RunChild({"lock"}, true);
  EXPECT_EQ(second.output, "busy\n");
  port::ReleaseSingleInstance();
  EXPECT_FALSE(port::NamedLockHeld(port::kInstanceMutexName));
  const auto start = std::chrono::steady_clock::now();
  // With retrying on, a free mutex must still be taken within a second.
  EXPECT_EQ(port::AcquireSingleInstance(true), port::InstanceLock::Owned);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "a free mutex is taken at once";
  port::ReleaseSingleInstance();
}

// The second start finds the first copy's minimised window by its class and program path,
// restores it and brings it forward; with no such window it reports that it found none.
TEST(WindowsSingleInstance, SecondStartBringsTheFirstWindowBack) {
  WinTempDir dir;
  // Before any window exists, the child's search fails with exit code 1.
  EXPECT_EQ(RunChild({"front"}).exitCode, 1) << "no window of this program yet";
  std::vector<std::string> windowArgs = {ChildPath(), "window", dir.Str()};
  // StartProgram does not wait. The window child writes "ready" into the state file once it is
  // minimised, and the loop polls for that.
  ASSERT_TRUE(port::StartProgram(windowArgs));
  for (int i = 0; i < 500 && Read(dir / "state").empty(); ++i)
    Sleep(20);
  ASSERT_EQ(Read(dir / "state"), "ready");
  EXPECT_EQ(RunChild({"front"}).exitCode, 0);
  // The window child checks every 10 ms whether it is still minimised and writes "restored" once
  // it is not.
  for (int i = 0; i < 500 && Read(dir / "state") == "ready"; ++i)
    Sleep(20);
  EXPECT_EQ(Read(dir / "state"), "restored");
}

void ExpectCrashFiles(const std::string& folder) {
  const std::string report = Read(folder + "tottles_crash.txt");
  ASSERT_FALSE(report.empty()) << folder;
  // The report must start with its header and exception line, name the write to address 0x10, and
  // contain a thread section.
  EXPECT_EQ(report.rfind("Tottles port crash\nexception 0xc0000005 at\n", 0), 0u) << report;
  EXPECT_NE(report.find("\nwriting address 0x10\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\nthread "), std::string::npos) << report;
  // A frame line starts with two blanks and holds an address followed by module+offset; every such
  // line must match.
  const std::regex frame(R"(^  0x[0-9a-f]+  [^ ]+\+0x[0-9a-f]+$)");
  int frames = 0;
  bool sawChild = false;
  size_t start = 0;
  while (start < report.size()) {
    const size_t end = report.find('\n', start);
    const std::string line = report.substr(start, end - start);
    start = end + 1;
    // Lines that do not start with two blanks are not frames and are skipped.
    if (line.rfind("  ", 0) != 0) continue;
    EXPECT_TRUE(std::regex_match(line, frame)) << line;
    sawChild |= line.find("platform_child_win32.exe+0x") != std::string::npos;
    ++frames;
  }
  EXPECT_GE(frames, 2);
  // The report needs between 2 and 49 frames, and at least one must lie in the child's own
  // executable.
  EXPECT_LE(frames, 1 + 48);
  EXPECT_TRUE(sawChild) << report;
  const std::string dump = Read(folder + "tottles_crash.dmp");
  ASSERT_GE(dump.size(), 32u);
  // A minidump file starts with the signature MDMP.
  EXPECT_EQ(dump.substr(0, 4), "MDMP");
}

TEST(WindowsCrash, ReportAndMinidumpInTheLogFolder) {
  WinTempDir dir;
  // The folder is passed with its trailing backslash, and the files are expected directly inside
  // it.
  port::ProgramRun run = RunChild({"crash", dir.Str() + "\\"});
  EXPECT_TRUE(run.exited);
  // The child's filter ends the process with the exception's own code, so the exit code equals the
  // access violation.
  EXPECT_EQ(static_cast<DWORD>(run.exitCode), EXCEPTION_ACCESS_VIOLATION);
  ExpectCrashFiles(dir.Str() + "\\");
}

// Before the log folder is known the crash files go next to the program.
TEST(WindowsCrash, EarlyCrashReportsNextToTheProgram) {
  WinTempDir dir;
  // The child is copied into the temporary folder, so files written next to the program land
  // there.
  const std::string copy = dir / "platform_child_win32.exe";
  ASSERT_TRUE(CopyFileW(WideFromUtf8(ChildPath()).c_str(), WideFromUtf8(copy).c_str(), TRUE));
  const std::vector<std::string> args = {copy, "crash-here"};
  port::ProgramOptions options;
  options.wait = 30s;
  options.killAtDeadline = true;
  port::ProgramRun run = port::RunProgram(args, options);
  EXPECT_EQ(static_cast<DWORD>(run.exitCode), EXCEPTION_ACCESS_VIOLATION);
  ExpectCrashFiles(dir.Str() + "\\");
}

// A program without a console sends both streams into the log, in the order of the calls. The
// folder is given with forward slashes and no separator at its end: a backslash is appended.
TEST(WindowsLog, NoConsoleMeansTheLogFile) {
  WinTempDir dir;
  std::string slashed = dir.Str();
  // The folder is given with forward slashes and no trailing separator; the log path the child
  // prints shows the backslash that is appended.
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  port::ProgramRun run = RunChild({"log", slashed});
  EXPECT_EQ(run.exitCode, 0);
  // Text mode: a Windows log has Windows line ends.
  EXPECT_EQ(Read(dir / "tottles_log.txt"),
            "to stdout\r\nto stderr\r\nto stdout again\r\nlog path: " + slashed + "\\x\r\n")
      << "a backslash is appended to the folder";
}

}  // namespace

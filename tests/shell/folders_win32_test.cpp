// The folder rules that meet the Windows system: the environment as the process really has it,
// and the relaunch's parameter text as the system splits it again.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/wide_text_win32.h"
#include "shell/folders.h"

namespace {

using port::BuildRelaunchParameters;

TEST(FoldersWin32, CacheFolderFromTheProcessEnvironment) {
  struct Case {
    const char* name;
    const wchar_t* localAppData;  // null: not set at all
    std::string expected;
  };
  const Case cases[] = {
      {"Set", L"C:\\Users\\Pat\\AppData\\Local",
       "C:\\Users\\Pat\\AppData\\Local/Tottles Duvevuzuz Game/Cache"},
      {"NonAscii", L"C:\\Users\\J\u00fcrgen \u6d4b\\AppData\\Local",
       "C:\\Users\\J\xc3\xbcrgen \xe6\xb5\x8b\\AppData\\Local/Tottles Duvevuzuz Game/Cache"},
      {"Empty", L"", "D:\\TOTTLES\\Cache"},
      {"Missing", nullptr, "D:\\TOTTLES\\Cache"},
  };
  // A HOME from an MSYS shell must not count.
  ASSERT_TRUE(SetEnvironmentVariableW(L"HOME", L"C:\\msys64\\home\\pat"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"XDG_CACHE_HOME", L"C:\\msys64\\home\\pat\\.cache"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", c.localAppData));
    EXPECT_EQ(port::CacheFolder(port::GetEnvironment, "D:\\TOTTLES\\"), c.expected);
  }
}

// What CommandLineToArgvW makes of the program's name followed by the parameters.
std::vector<std::string> SplitAgain(const std::string& parameters) {
  const std::wstring line = L"\"C:\\Games\\TOTTLES.EXE\" " + port::WideFromUtf8(parameters);
  int count = 0;
  wchar_t** args = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::string> split;
  for (int i = 1; args != nullptr && i < count; ++i)
    split.push_back(port::Utf8FromWide(args[i]));
  if (args != nullptr) LocalFree(args);
  return split;
}

// Every argument comes back to the elevated copy as it was given, followed by --elevated.
TEST(FoldersWin32, RelaunchParametersSplitBackIntoTheArguments) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string parameters;
  };
  const Case cases[] = {
      {"None", {}, "--elevated"},
      {"Plain", {"--windowed"}, "\"--windowed\" --elevated"},
      {"Blanks",
       {"--data", "C:\\My Games\\Tottles"},
       "\"--data\" \"C:\\My Games\\Tottles\" --elevated"},
      {"TrailingBackslash", {"--userdir", "D:\\"}, "\"--userdir\" \"D:\\\\\" --elevated"},
      {"Empty", {"--renderer", ""}, "\"--renderer\" \"\" --elevated"},
      {"Quotes", {"say \"hi\""}, "\"say \\\"hi\\\"\" --elevated"},
      {"NonAscii", {"--data", "E:\\Spi\xc3\xa9le"}, "\"--data\" \"E:\\Spi\xc3\xa9le\" --elevated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string parameters = BuildRelaunchParameters(c.args);
    EXPECT_EQ(parameters, c.parameters);
    std::vector<std::string> expected = c.args;
    expected.push_back("--elevated");
    EXPECT_EQ(SplitAgain(parameters), expected);
  }
}

}  // namespace

#include "platform/desktop.h"

#include <gtest/gtest.h>

namespace port {
namespace {

TEST(Desktop, FileUrisFromThePortal) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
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
  for (const Case& c : cases)
    EXPECT_EQ(PathFromFileUri(c.uri), c.path) << c.uri;
}

TEST(Desktop, ProgramsRunWithTheirOutputAndExitCode) {
  const std::string echo[] = {"sh", "-c", "printf '/a folder\\n'; exit 3"};
  auto result = RunProgram(echo);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exitCode, 3);
  EXPECT_EQ(result->out, "/a folder\n");
  const std::string missing[] = {"tottles-no-such-program"};
  auto absent = RunProgram(missing);
  EXPECT_TRUE(!absent || absent->exitCode == 127);
}

}  // namespace
}  // namespace port

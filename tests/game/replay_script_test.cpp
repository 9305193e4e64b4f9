/*
 * Checks ParseReplayScript, which turns a text script into commands sorted by step. Each failure
 * yields an error message that names the line.
 */
#include "game/replay_script.h"

#include <gtest/gtest.h>

namespace port {
namespace {

using Kind = ReplayCommand::Kind;

// Comments, blank lines and a trailing CR are skipped. Multi-word key names are followed by
// modifiers, while text, shot and dump arguments keep their inner spaces.
TEST(ReplayScript, ParsesEveryCommand) {
  std::string error;
  auto commands = ParseReplayScript(
      "# comment\n"
      "\n"
      "5 click 100 200 right\n"
      "0 move 10 20\n"
      "3 down 1 2\n"
      "3 up 1 2 left\n"
      "7 key Keypad Enter ctrl shift\n"
      "7 key a alt\n"
      "8 text hello world\n"
      "9 shot out dir/a.png\n"
      "9 dump state.json\n"
      "10 quit\r\n",
      &error);
  ASSERT_TRUE(commands) << error;
  ASSERT_EQ(commands->size(), 10u);
  const auto& c = *commands;
  EXPECT_EQ(c[0].kind, Kind::Move);  // ordered by step
  EXPECT_EQ(c[0].x, 10);
  EXPECT_EQ(c[1].kind, Kind::Down);
  EXPECT_EQ(c[2].kind, Kind::Up);  // same step keeps file order
  EXPECT_EQ(c[3].kind, Kind::Click);
  // The right button is reported as 3.
  EXPECT_EQ(c[3].button, 3);
  EXPECT_EQ(c[3].y, 200);
  EXPECT_EQ(c[4].key, SDLK_KP_ENTER);
  EXPECT_TRUE(c[4].ctrl && c[4].shift && !c[4].alt);
  EXPECT_EQ(c[5].key, SDLK_a);
  EXPECT_TRUE(c[5].alt);
  EXPECT_EQ(c[6].text, "hello world");
  EXPECT_EQ(c[8].kind, Kind::Dump);
  EXPECT_EQ(c[8].text, "state.json");
  EXPECT_EQ(c[7].text, "out dir/a.png");
  EXPECT_EQ(c[9].kind, Kind::Quit);
  EXPECT_EQ(c[9].step, 10u);
}

// Line numbers start at 1 and count blank lines, as the second case shows. A negative step is
// reported as a bad step.
TEST(ReplayScript, MalformedLinesNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"x move 1 2\n", "line 1: bad step 'x'"},
      {"\n1 jump\n", "line 2: unknown command 'jump'"},
      {"1 move 1\n", "line 1: move needs X Y"},
      {"1 click 1 2 middle\n", "line 1: click: button is left or right"},
      {"1 key NoSuchKey\n", "line 1: unknown key 'NoSuchKey'"},
      {"1 shot\n", "line 1: shot needs FILE"},
      {"1\n", "line 1: expected STEP COMMAND"},
      {"-1 quit\n", "line 1: bad step '-1'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseReplayScript(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace port

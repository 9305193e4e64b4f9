// The demo book, read as a player reads it: the intro movie, signing in, the story's pages and
// the credits, and starting again with the saved progress. tests/game's CMake builds the book
// with demo/build.sh and prepares its movie and sounds with TOTTLES --prepare.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "replay_support.h"
#include "tools/image_io.h"

namespace replay_test {
namespace {

using nlohmann::json;

// Each test reads its own copy, so its player files start empty.
void CopyDemo(ReplayBook& book) {
  namespace fs = std::filesystem;
  const fs::path demo = DEMO_BOOK;
  const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
  fs::copy(demo / "VRK", book.Dir() / "VRK", options);
  fs::copy(demo / "PROGRAM", book.Dir() / "PROGRAM", options);
  fs::copy(demo / "prepared" / "movies", book.Dir() / "movies", options);
  fs::copy(demo / "prepared" / "sounds", book.Dir() / "sounds", options);
}

// A shot of the replay, read once.
class Shot {
 public:
  explicit Shot(const std::filesystem::path& png) : image_(varrok::LoadImage(png.string())) {}

  uint32_t At(int x, int y) const {
    if (!image_) return 0xFFFFFFFF;
    const uint8_t* p = &image_->rgb[(static_cast<size_t>(y) * image_->width + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }

  // Whether any pixel of the rectangle differs from the colour given.
  bool Inked(int left, int top, int right, int bottom, uint32_t background) const {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        if (At(x, y) != background) return true;
      }
    }
    return false;
  }

 private:
  std::optional<varrok::Image> image_;
};

std::string UserFile(ReplayBook& book, const char* name) {
  return port::ReadTextFile(book.Dir() / "user" / name).value_or("(missing)");
}

// A page change with the page fade: 3.4 s to black and 3.4 s back, 1/60 s a step.
constexpr int kTurn = 2 * 204 + 12;

// Skips the intro at step 2 and signs in as "pip": the story's first page is shown from
// step kRoom on.
constexpr int kControl = 2 + kTurn;
constexpr int kRoom = kControl + 10 + kTurn;
std::string SignInAsPip() {
  return "2 click 320 240\n" + std::to_string(kControl) + " text pip\n" +
         std::to_string(kControl + 2) + " key return\n";
}

TEST(DemoBook, IntroMovieShowsItsTracksAndAClickSkipsIt) {
  ReplayBook book;
  CopyDemo(book);
  auto run = book.Play(
      "150 shot intro.png\n"
      "151 dump playing\n"
      "152 click 320 240\n"
      "153 dump skipped\n" +
      std::to_string(152 + kTurn) + " dump control\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("movie 1:"), std::string::npos) << run.out;  // it was prepared
  EXPECT_EQ(ItemNamed(run.dumps.at("playing"), "IntroMovie")["playing"], true);
  // The sky track, the title drawn on it, and the firefly's own track laid over it at
  // (430, 236) with its green made transparent: its corner shows the sky.
  const Shot intro(book.Dir() / "intro.png");
  const uint32_t sky = intro.At(300, 100);
  EXPECT_GT(sky & 0xFF, sky >> 16) << std::hex << sky;  // night blue
  EXPECT_LT(sky & 0xFF, 0x40u) << std::hex << sky;
  EXPECT_EQ(intro.At(462, 268), 0xFFDC5Au);
  EXPECT_EQ(intro.At(434, 240), sky);
  EXPECT_TRUE(intro.Inked(60, 200, 600, 240, sky));  // the title

  EXPECT_EQ(ItemNamed(run.dumps.at("skipped"), "IntroMovie")["playing"], false);
  const json& control = run.dumps.at("control");
  EXPECT_EQ(control["section"], "Control");
  // Nobody has signed in: the game has started the spoken prompt.
  EXPECT_EQ(Global(control, "t_listlen"), "0");
  EXPECT_EQ(ItemNamed(control, "SignInPrompt")["playing"], true);
}

TEST(DemoBook, IntroMovieStopsOnEverySkipInput) {
  // The game's skip (a click, Escape, the Stop Movie command) and the book's own keys; other
  // keys, and Space with Shift (bound without it), leave the movie playing.
  const struct {
    const char* input;
    bool skips;
  } cases[] = {{"click 320 240", true},   {"down 10 10 right", true}, {"key escape", true},
               {"key return ctrl", true}, {"key space", true},        {"key return", true},
               {"key a", false},          {"key space shift", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ReplayBook book;
    CopyDemo(book);
    auto run = book.Play(std::string("60 ") + c.input + "\n61 dump skipped\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ItemNamed(run.dumps.at("skipped"), "IntroMovie")["playing"], !c.skips);
  }
}

TEST(DemoBook, IntroMovieEndsOnTheTitleByItself) {
  ReplayBook book;
  CopyDemo(book);
  // Seven seconds of movie, then the turn to the title.
  auto run = book.Play("400 dump during\n" + std::to_string(7 * 60 + 30 + kTurn) + " dump after\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.dumps.at("during")["section"], "Intro");
  EXPECT_EQ(run.dumps.at("after")["section"], "Control");
}

TEST(DemoBook, TypingANameShowsItsLettersUpToEight) {
  ReplayBook book;
  CopyDemo(book);
  const int c = kControl;
  auto run = book.Play("2 click 320 240\n" + std::to_string(c) + " text pipistrellus\n" +
                       std::to_string(c + 1) + " dump long\n" + std::to_string(c + 2) +
                       " key backspace\n" + std::to_string(c + 3) + " key backspace\n" +
                       std::to_string(c + 4) + " dump shorter\n" + std::to_string(c + 5) +
                       " shot name.png\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Frame n + 1 of a letter slot shows the n-th letter; frame 1 none.
  const json& long_ = run.dumps.at("long");
  const int pipistre[] = {16, 9, 16, 9, 19, 20, 18, 5};
  for (int slot = 0; slot < 8; ++slot) {
    EXPECT_EQ(ItemNamed(long_, "Slot" + std::to_string(slot + 1))["frame"], pipistre[slot] + 1)
        << slot;
  }
  EXPECT_EQ(Global(long_, "curword"), "e");  // the last letter that fitted
  EXPECT_EQ(Global(long_, "playername"), "PIPISTRE");
  const json& shorter = run.dumps.at("shorter");
  EXPECT_EQ(ItemNamed(shorter, "Slot6")["frame"], 21);
  EXPECT_EQ(ItemNamed(shorter, "Slot7")["frame"], 1);
  EXPECT_EQ(ItemNamed(shorter, "Slot8")["frame"], 1);
  EXPECT_EQ(Global(shorter, "curword"), "t");
  EXPECT_EQ(Global(shorter, "playername"), "PIPIST");
  EXPECT_EQ(Global(shorter, "t_listlen"), "0");  // typing alone signs nobody in
  // The first slot's letter is drawn in the name box, the seventh's place is empty again.
  const Shot shot(book.Dir() / "name.png");
  const uint32_t box = shot.At(575, 405);
  EXPECT_TRUE(shot.Inked(342, 390, 366, 422, box));
  EXPECT_FALSE(shot.Inked(522, 390, 546, 422, box));
}

// The demo book read from start to end, as the README's run command plays it: the title's
// buttons, the story's pages by their shortest way, Home and Quit.
TEST(DemoBook, ReadsFromTheTitleToTheEnd) {
  ReplayBook book;
  CopyDemo(book);
  int t = kControl;
  std::string script = "2 click 320 240\n";
  auto at = [&script](int step, const std::string& command) {
    script += std::to_string(step) + " " + command + "\n";
  };
  at(t, "move 100 350");
  at(t + 1, "dump title");
  at(t + 2, "click 100 350");  // Begin, with no name typed: the prompt again
  at(t + 3, "dump asked");
  at(t + 4, "text kit");
  at(t + 5, "click 100 350");  // Begin signs "kit" in
  t += 5 + kTurn;
  at(t, "click 200 150");  // the room's window
  t += kTurn;
  at(t, "move 600 224");  // pan along the shore
  at(t + 160, "move 540 216");
  at(t + 161, "dump beach");
  at(t + 162, "click 540 216");  // the firefly
  t += 162 + kTurn;
  at(t, "down 140 270");
  at(t + 1, "move 466 256");
  at(t + 2, "up 466 256");  // the firefly put into the glass
  at(t + 3, "click 600 360");
  t += 3 + kTurn;
  at(t, "dump lantern");
  at(t + 1, "click 600 40");  // home
  t += 1 + kTurn;
  at(t, "dump home");
  at(t + 1, "click 100 410");  // quit
  at(t + 10, "dump never");
  auto run = book.Play(script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const json& title = run.dumps.at("title");
  EXPECT_EQ(title["section"], "Control");
  EXPECT_EQ(ItemNamed(title, "BeginLight")["visible"], true);
  EXPECT_EQ(ItemNamed(title, "Cursor")["rect"], (json{99, 349, 123, 373}));
  EXPECT_EQ(run.dumps.at("asked")["section"], "Control");
  EXPECT_EQ(run.dumps.at("asked")["fade"], 0.0);  // no page turn begins

  const json& beach = run.dumps.at("beach");
  EXPECT_EQ(beach["page"], 1);
  EXPECT_GT(beach["view"][0].get<int>(), 400);
  EXPECT_EQ(ItemNamed(beach, "Firefly")["playing"], true);
  EXPECT_EQ(ItemNamed(beach, "FireflyGlow")["visible"], true);  // the pointer is on it

  const json& lantern = run.dumps.at("lantern");
  EXPECT_EQ(lantern["section"], "English.Play");
  EXPECT_EQ(lantern["page"], 3);
  EXPECT_EQ(lantern["globals"]["sparks"]["text"], "2");

  EXPECT_EQ(run.dumps.at("home")["section"], "Control");
  EXPECT_FALSE(run.dumps.count("never"));  // Quit ended the book
  EXPECT_EQ(UserFile(book, "PLAYFILE"),
            "[Reader]\r\nplayerName=\"KIT\";\r\nnameLetters=[11, 9, 20];\r\n\r\n");
}

// The whole story: every page, the drag puzzle with its hint card, the credits and back, as
// demo/walk.replay plays it (scripts/valgrind.sh replays the same walk).
TEST(DemoBook, ReadsFromTheIntroToTheCredits) {
  ReplayBook book;
  CopyDemo(book);
  const std::optional<std::string> script = port::ReadTextFile(DEMO_WALK);
  ASSERT_TRUE(script) << DEMO_WALK;
  auto run = book.Play(*script);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const json& room = run.dumps.at("room");
  EXPECT_EQ(room["section"], "English.Play");
  EXPECT_EQ(room["page"], 0);
  EXPECT_EQ(ItemNamed(room, "Pip")["playing"], true);  // Pip speaks
  EXPECT_EQ(Global(room, "t_listlen"), "1");
  EXPECT_EQ(Global(room, "playerfilehdl"), "");  // an open data file, not 0

  const json& beach = run.dumps.at("beach");
  EXPECT_EQ(beach["page"], 1);
  EXPECT_GT(beach["view"][0].get<int>(), 400);
  EXPECT_EQ(ItemNamed(beach, "FireflyGlow")["visible"], true);
  EXPECT_EQ(ItemNamed(beach, "Sea")["playing"], true);
  // The gull flies by itself and its picture follows it.
  EXPECT_NE(ItemNamed(beach, "Gull")["rect"][0], 300);
  EXPECT_EQ(ItemNamed(beach, "GullPicture")["rect"], ItemNamed(beach, "Gull")["rect"]);

  const json& cove = run.dumps.at("cove");
  EXPECT_EQ(cove["page"], 2);
  EXPECT_EQ(Global(cove, "sparks"), "1");
  EXPECT_EQ(ItemNamed(cove, "NextArrow")["visible"], false);
  EXPECT_EQ(Shot(book.Dir() / "cove.png").At(465, 230), 0x4A3F6Eu);  // the cold glass
  EXPECT_EQ(ItemNamed(run.dumps.at("clicked"), "Firefly")["rect"], (json{120, 250, 160, 290}));
  const json& dropped = run.dumps.at("dropped");
  EXPECT_EQ(ItemNamed(dropped, "Firefly")["rect"], (json{445, 236, 485, 276}));
  EXPECT_EQ(ItemNamed(dropped, "GlassLight")["playing"], true);
  EXPECT_EQ(ItemNamed(dropped, "NextArrow")["visible"], true);
  EXPECT_EQ(Global(dropped, "sparks"), "2");
  // The proxy's sub-page brings its card, and loses it again.
  EXPECT_EQ(ItemNamed(run.dumps.at("hint"), "HintCardPicture")["loaded"], true);
  EXPECT_THROW(ItemNamed(run.dumps.at("hintClosed"), "HintCardPicture"), std::runtime_error);
  // The palette fade has turned the glass's colour to lantern yellow.
  EXPECT_EQ(Shot(book.Dir() / "lit.png").At(465, 230), 0xFFD45Au);

  const json& lantern = run.dumps.at("lantern");
  EXPECT_EQ(lantern["page"], 3);
  EXPECT_EQ(ItemNamed(lantern, "Sparkle3")["shown"], true);  // the group showed its members
  EXPECT_EQ(ItemNamed(lantern, "Sparkles")["shown"], true);

  EXPECT_EQ(run.dumps.at("credits")["section"], "Credits");
  EXPECT_GT(ItemNamed(run.dumps.at("credits"), "Roll")["rect"][1].get<int>(), 300);
  // The roll rose until its top met the screen's.
  EXPECT_EQ(ItemNamed(run.dumps.at("rolled"), "Roll")["rect"][1], 0);

  const json& back = run.dumps.at("back");
  EXPECT_EQ(back["section"], "Control");
  EXPECT_EQ(ItemNamed(back, "WelcomeLabel")["visible"], true);
  EXPECT_EQ(ItemNamed(back, "SignInPrompt")["playing"], false);

  EXPECT_EQ(UserFile(book, "PLAYFILE"),
            "[Reader]\r\nplayerName=\"PIP\";\r\nnameLetters=[16, 9, 16];\r\n\r\n");
  EXPECT_EQ(UserFile(book, "GLOBALS"), "[Progress]\r\nxnPage=4;\r\nsparks=2;\r\n\r\n");
}

// The player files outlive the game: the autosave keeps what the book did since the last page
// turn, and the next start greets the reader and opens the page saved last.
TEST(DemoBook, StartingAgainRestoresTheReaderAndTheProgress) {
  ReplayBook book;
  CopyDemo(book);
  int t = kRoom + 1;
  std::string script = SignInAsPip() + std::to_string(t) + " click 200 150\n";
  t += kTurn;
  // Along the shore to the firefly.
  script += std::to_string(t) + " move 600 224\n" + std::to_string(t + 160) + " move 540 216\n" +
            std::to_string(t + 162) + " click 540 216\n";
  t += 162 + kTurn;
  script += std::to_string(t) + " down 140 270\n" + std::to_string(t + 1) + " move 466 256\n" +
            std::to_string(t + 2) + " up 466 256\n" + std::to_string(t + 3) + " dump dropped\n";
  // 45 s of play on the story's pages (the room and the beach count too): the autosave.
  const int autosaved = t + 45 * 60;
  script += std::to_string(autosaved) + " dump saved\n" + std::to_string(autosaved + 1) + " quit\n";
  auto first = book.Play(script);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(first.dumps.at("dropped")["page"], 2) << first.out;
  EXPECT_EQ(Global(first.dumps.at("dropped"), "sparks"), "2");
  EXPECT_NE(first.out.find("[engine] autosave\n"), std::string::npos) << first.out;
  EXPECT_EQ(UserFile(book, "GLOBALS"), "[Progress]\r\nxnPage=3;\r\nsparks=2;\r\n\r\n");

  auto second =
      book.Play("2 click 320 240\n" + std::to_string(kControl) + " dump title\n" +
                std::to_string(kControl + 1) + " shot title.png\n" + std::to_string(kControl + 2) +
                " click 100 350\n" + std::to_string(kControl + 2 + kTurn) + " dump resumed\n");
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const json& title = second.dumps.at("title");
  EXPECT_EQ(Global(title, "t_listlen"), "1");
  EXPECT_EQ(Global(title, "playername"), "PIP");  // read back from PLAYFILE
  EXPECT_EQ(ItemNamed(title, "WelcomeLabel")["visible"], true);
  EXPECT_EQ(ItemNamed(title, "TypeLabel")["visible"], false);
  EXPECT_EQ(ItemNamed(title, "Slot1")["frame"], 17);  // P
  EXPECT_EQ(ItemNamed(title, "Slot2")["frame"], 10);  // I
  EXPECT_EQ(ItemNamed(title, "Slot4")["frame"], 1);
  EXPECT_EQ(ItemNamed(title, "SignInPrompt")["playing"], false);  // nobody is asked again
  const json& resumed = second.dumps.at("resumed");
  EXPECT_EQ(resumed["section"], "English.Play");
  EXPECT_EQ(resumed["page"], 2);  // the cove
  EXPECT_EQ(Global(resumed, "sparks"), "2");
}

// A replay that leads to a page of the demo, and the step from which that page is shown.
struct Lead {
  std::string script;
  int at = 0;
};

// Signs in as "pip" and reads on through `pages` page turns of the story (0: the room, 4: the
// credits); the cove's firefly is put into the glass on the way.
Lead StoryTo(int pages) {
  Lead lead{SignInAsPip(), kRoom + 1};
  int& t = lead.at;
  auto at = [&lead](int step, const std::string& command) {
    lead.script += std::to_string(step) + " " + command + "\n";
  };
  const std::vector<std::vector<std::pair<int, std::string>>> turns = {
      {{0, "click 200 150"}},                                                // the room's window
      {{0, "move 600 224"}, {160, "move 540 216"}, {162, "click 540 216"}},  // the firefly
      {{0, "down 140 270"}, {1, "move 466 256"}, {2, "up 466 256"}, {3, "click 600 360"}},
      {{0, "click 350 356"}},  // Credits
  };
  for (int i = 0; i < pages; ++i) {
    for (const auto& [offset, command] : turns[i])
      at(t + offset, command);
    t += turns[i].back().first + kTurn;
  }
  return lead;
}

// Ctrl+Q (the Exit command) on every page of the demo: the page says its goodbye and the book
// ends. On the title page, where letters are typed, it types nothing; the story's pages save
// before they go.
struct ExitCase {
  const char* page;
  Lead lead;
  const char* globals;  // GLOBALS after the goodbye; null: not looked at
};

void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << c.page;
}

class DemoExit : public testing::TestWithParam<ExitCase> {};

TEST_P(DemoExit, CtrlQSaysGoodbyeAndQuits) {
  const ExitCase& c = GetParam();
  ReplayBook book;
  CopyDemo(book);
  const std::string t = std::to_string(c.lead.at);
  auto run = book.Play(c.lead.script + t + " dump before\n" + t + " key q ctrl\n" + t +
                       " dump pressed\n" + std::to_string(c.lead.at + 60) + " dump never\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(run.dumps.count("never")) << "the book went on after Ctrl+Q";
  const json& before = run.dumps.at("before");
  const json& pressed = run.dumps.at("pressed");
  EXPECT_EQ(before["fade"], 0.0);  // the page was fully shown
  for (const char* name : {"playername", "curword"})
    EXPECT_EQ(Global(pressed, name), Global(before, name)) << name;
  if (std::string(c.page) == "title") {
    EXPECT_EQ(Global(before, "playername"), "PI");
    EXPECT_EQ(ItemNamed(pressed, "Slot3")["frame"], 1) << "a letter was typed";
  }
  if (c.globals) {
    EXPECT_EQ(UserFile(book, "GLOBALS"), c.globals);
  }
}

Lead CoveWithTheFireflyInTheGlass() {
  Lead lead = StoryTo(2);
  const int t = lead.at;
  lead.script += std::to_string(t) + " down 140 270\n" + std::to_string(t + 1) + " move 466 256\n" +
                 std::to_string(t + 2) + " up 466 256\n";
  lead.at = t + 3;
  return lead;
}

INSTANTIATE_TEST_SUITE_P(
    EveryPage, DemoExit,
    testing::Values(
        ExitCase{"intro", {"", 3}, nullptr},
        ExitCase{"title",
                 {"2 click 320 240\n" + std::to_string(kControl - 2) + " text pi\n", kControl},
                 nullptr},
        ExitCase{"room", StoryTo(0), "[Progress]\r\nxnPage=1;\r\nsparks=0;\r\n\r\n"},
        ExitCase{"beach", StoryTo(1), "[Progress]\r\nxnPage=2;\r\nsparks=0;\r\n\r\n"},
        // The spark won in the cove is kept although the page saved on arrival without it.
        ExitCase{"cove", CoveWithTheFireflyInTheGlass(),
                 "[Progress]\r\nxnPage=3;\r\nsparks=2;\r\n\r\n"},
        ExitCase{"lantern", StoryTo(3), "[Progress]\r\nxnPage=4;\r\nsparks=2;\r\n\r\n"},
        ExitCase{"credits", StoryTo(4), nullptr}),
    [](const testing::TestParamInfo<ExitCase>& p) { return std::string(p.param.page); });

}  // namespace
}  // namespace replay_test

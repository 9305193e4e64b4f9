// The whole program, headless: small books built with vrk, played by TOTTLES --replay.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "base/hash.h"
#include "replay_support.h"
#include "support/media_fixtures.h"
#include "support/wav_fixtures.h"
#include "tools/image_io.h"

namespace replay_test {
namespace {

using nlohmann::json;

// Control, with a hotspot per action, and three pages of English.Play whose hotspots go
// next and previous.
void WriteNavigationBook(ReplayBook& book) {
  book.Outline(
      "[BookInfo]\ntitle=\"Replay Book\"\n"
      "[Globals]\ncount=007\nflag=TRUE\nname=yes\nempty=\n"
      "[Control]\nPage1.0=\"//CD/VRK/CONTROL.VRK\"\n"
      "[English.Play]\nPage1.1=\"//CD/VRK/P1.VRK\"\nPage2.1=\"//CD/VRK/P2.VRK\"\n"
      "Page3.0=\"//CD/VRK/P3.VRK\"\n");
  book.Archive("CONTROL", R"json({"pages": [{"id": 1000, "items": [
    {"kind": "hotspot", "name": "Start", "id": 1, "rect": [0, 0, 100, 100],
     "on": [{"event": "released inside", "run": "clicks = clicks + 1"},
            {"event": "released inside", "notify": "bookmark", "section": 6, "page": 1,
             "variant": 1}]},
    {"kind": "hotspot", "name": "Instant", "id": 2, "rect": [100, 0, 200, 100],
     "on": [{"event": "released inside", "run": "setpagefade(0)"},
            {"event": "released inside", "notify": "bookmark", "section": 6, "page": 2,
             "variant": 1}]},
    {"kind": "hotspot", "name": "Buttons", "id": 3, "rect": [200, 0, 300, 100],
     "on": [{"event": "mouse down", "run": "downs = downs + 1"},
            {"event": "mouse up", "run": "ups = ups + 1"}]},
    {"kind": "hotspot", "name": "Escaper", "id": 4, "rect": [0, 400, 10, 410],
     "on": [{"event": 248, "run": "escapes = escapes + 1"}]}
  ]}]})json");
  for (int page = 1; page <= 3; ++page) {
    book.Archive("P" + std::to_string(page), R"json({"pages": [{"id": 1000, "items": [
      {"kind": "hotspot", "name": "Back", "id": 1, "rect": [0, 0, 100, 100],
       "on": [{"event": "released inside", "notify": "previous"}]},
      {"kind": "hotspot", "name": "Forward", "id": 2, "rect": [540, 0, 640, 100],
       "on": [{"event": "released inside", "run": "setpagefade(0)"},
              {"event": "released inside", "notify": "next"}]}
    ]}]})json");
  }
}

TEST(Replay, FirstPageAndGlobalsFromTheOutline) {
  ReplayBook book;
  WriteNavigationBook(book);
  auto run = book.Play("0 dump start\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const json& d = run.dumps.at("start");
  EXPECT_EQ(d["step"], 0);
  EXPECT_EQ(d["clock"], 0);
  EXPECT_EQ(d["section"], "Control");  // no Intro section
  EXPECT_EQ(d["page"], 0);
  EXPECT_EQ(d["input"], true);
  const json& g = d["globals"];
  EXPECT_EQ(g["english"], (json{{"type", 1}, {"text", "1"}}));
  EXPECT_EQ(g["count"], (json{{"type", 1}, {"text", "7"}}));  // a statement: 007 is octal 7
  EXPECT_EQ(g["flag"], (json{{"type", 1}, {"text", "1"}}));
  EXPECT_EQ(g["name"], (json{{"type", 0}, {"text", "yes"}}));
  EXPECT_EQ(g["empty"], (json{{"type", 0}, {"text", ""}}));
  ASSERT_EQ(d["items"].size(), 4u);
  EXPECT_EQ(ItemNamed(d, "Escaper")["draw"], 0);  // the last record is on top
  EXPECT_EQ(ItemNamed(d, "Start")["draw"], 3);
}

TEST(Replay, ClockRunsAtSeventeenMillisecondsAStep) {
  ReplayBook book;
  WriteNavigationBook(book);
  auto run = book.Play("60 dump later\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.dumps.at("later")["clock"], 1020);
}

TEST(Replay, PageTurnFadesOutThenIn) {
  ReplayBook book;
  WriteNavigationBook(book);
  auto run = book.Play(
      "2 click 50 50\n"
      "3 dump fading\n"
      "104 dump half\n"
      "205 dump before\n"
      "207 dump after\n"
      "413 dump shown\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const double step = 1.0 / 60;
  EXPECT_NEAR(run.dumps.at("fading")["fade"].get<double>(), step / 3.4, 1e-9);
  EXPECT_EQ(run.dumps.at("fading")["globals"]["clicks"]["text"], "1");
  EXPECT_NEAR(run.dumps.at("half")["fade"].get<double>(), 0.5, 1e-6);
  EXPECT_EQ(run.dumps.at("before")["section"], "Control");
  EXPECT_GT(run.dumps.at("before")["fade"].get<double>(), 0.99);
  // The book clock stands still while the page fades out.
  EXPECT_EQ(run.dumps.at("before")["clock"], run.dumps.at("fading")["clock"]);
  const json& after = run.dumps.at("after");
  EXPECT_EQ(after["section"], "English.Play");
  EXPECT_EQ(after["page"], 0);
  EXPECT_GT(after["fade"].get<double>(), 0.98);  // the new page fades in from black
  EXPECT_EQ(run.dumps.at("shown")["fade"], 0.0);
  EXPECT_EQ(run.dumps.at("shown")["section"], "English.Play");
}

TEST(Replay, ClearedPageFadeSwitchesWithoutBlack) {
  ReplayBook book;
  WriteNavigationBook(book);
  auto run = book.Play(
      "1 click 150 50\n"
      "1 dump clicked\n"
      "2 dump switched\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.dumps.at("clicked")["section"], "Control");
  const json& d = run.dumps.at("switched");
  EXPECT_EQ(d["section"], "English.Play");
  EXPECT_EQ(d["page"], 1);
  EXPECT_EQ(d["fade"], 0.0);
}

TEST(Replay, NextAndPreviousAtTheEndsGoToControl) {
  ReplayBook book;
  WriteNavigationBook(book);
  // Instant switches (the pages clear the fade flag before going on).
  auto run = book.Play(
      "1 click 150 50\n"  // to page 2 of English.Play
      "3 click 600 50\n"  // next: page 3
      "5 dump third\n"
      "5 click 600 50\n"  // next on the last page: Control
      "7 dump control\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.dumps.at("third")["page"], 2);
  EXPECT_EQ(run.dumps.at("control")["section"], "Control");
}

TEST(Replay, EscapeGoesToEvent248Handlers) {
  ReplayBook book;
  WriteNavigationBook(book);
  auto run = book.Play(
      "1 key Escape\n"
      "2 dump escaped\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.dumps.at("escaped")["globals"]["escapes"]["text"], "1");

  // Without handlers Escape does nothing: no skip message (101) is sent, the page stays, and a
  // later page of the section is not entered.
  ReplayBook plain;
  plain.Outline("[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\nPage2.0=\"//CD/VRK/C.VRK\"\n");
  plain.Archive("C", R"json({"pages": [{"id": 1000, "items": [
    {"kind": "hotspot", "name": "Quiet", "id": 1, "rect": [0, 0, 10, 10],
     "on": [{"event": 7, "message": 101, "run": "skips = skips + 1"}]}]}]})json");
  auto quiet = plain.Play("1 key Escape\n30 dump after\n");
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  const json& after = quiet.dumps.at("after");
  EXPECT_EQ(after["section"], "Control");
  EXPECT_EQ(after["page"], 0);
  EXPECT_FALSE(after["globals"].contains("skips")) << after["globals"].dump();
}

TEST(Replay, OneButtonAtATime) {
  ReplayBook book;
  WriteNavigationBook(book);
  auto run = book.Play(
      "1 down 250 50 left\n"
      "2 down 250 50 right\n"  // the left one is held: dropped
      "3 up 250 50 right\n"    // and so is its release
      "4 dump held\n"
      "4 up 250 50 left\n"
      "5 dump released\n"
      "6 down 250 50 right\n"  // a lone right press goes through
      "7 up 250 50 right\n"
      "8 dump right\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.dumps.at("held")["globals"]["downs"]["text"], "1");
  EXPECT_FALSE(run.dumps.at("held")["globals"].contains("ups"));
  EXPECT_EQ(run.dumps.at("released")["globals"]["ups"]["text"], "1");
  EXPECT_EQ(run.dumps.at("right")["globals"]["downs"]["text"], "2");
  EXPECT_EQ(run.dumps.at("right")["globals"]["ups"]["text"], "2");
}

TEST(Replay, BusyCursorAnimatesDuringAFade) {
  ReplayBook book;
  WriteNavigationBook(book);
  auto run = book.Play(
      "1 move 320 240\n"
      "1 click 50 50\n"         // the fade-out starts; the pointer stays at (50, 50)
      "7 shot frame0.png\n"     // 6 busy steps: 102 ms, frame 0
      "13 shot frame1.png\n");  // 12 busy steps: 204 ms, frame 1
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto frame0 = varrok::LoadImage((book.Dir() / "frame0.png").string());
  auto frame1 = varrok::LoadImage((book.Dir() / "frame1.png").string());
  ASSERT_TRUE(frame0 && frame1);
  ASSERT_EQ(frame0->width, 640u);
  ASSERT_EQ(frame0->height, 480u);
  auto white = [](const varrok::Image& image, int x, int y) {
    const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  };
  // The hotspot (8, 8) sits on the pointer. Row 2 is 0030 in frame 0 (columns 10 and 11) and
  // 00D0 in frame 1 (columns 8, 9 and 11).
  const int x = 50 - 8;
  const int y = 50 - 8 + 2;
  EXPECT_TRUE(white(*frame0, x + 10, y));
  EXPECT_TRUE(white(*frame0, x + 11, y));
  EXPECT_FALSE(white(*frame0, x + 8, y));
  EXPECT_TRUE(white(*frame1, x + 8, y));
  EXPECT_TRUE(white(*frame1, x + 11, y));
  EXPECT_FALSE(white(*frame1, x + 10, y));
}

TEST(Replay, MalformedScriptIsRefused) {
  ReplayBook book;
  WriteNavigationBook(book);
  auto run = book.Play("1 teleport 5 5\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("line 1: unknown command 'teleport'"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace replay_test

namespace replay_test {
namespace {

// RGB of a shot's pixel.
uint32_t PixelAt(const std::filesystem::path& png, int x, int y) {
  auto image = varrok::LoadImage(png.string());
  if (!image) return 0xFFFFFFFF;
  const uint8_t* p = &image->rgb[(static_cast<size_t>(y) * image->width + x) * 3];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// A page with a picture whose left and right halves differ, for telling where it is drawn.
std::string HalvesPage(ReplayBook& book, int width, const std::string& extraItems, int left = 0) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c = x < width / 2 ? 0xC02020u : 0x2040C0u;
      rgb.insert(rgb.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                             static_cast<uint8_t>(c)});
    }
  }
  EXPECT_TRUE(varrok::SavePngRgb((book.Dir() / "halves.png").string(), static_cast<uint32_t>(width),
                                 480, rgb));
  return R"json({
    "palettes": [{"id": 1000, "colors": ["#000000", "#c02020", "#2040c0"]}],
    "bitmaps": [{"id": 1, "image": "halves.png", "palette": 1000}],
    "pages": [{"id": 1000, "items": [
      {"kind": "picture", "name": "Halves", "id": 1, "resource": 1, "at": [)json" +
         std::to_string(left) + ", 0]}" + extraItems + "]}]}";
}

TEST(ReplayPixels, TheFirstPageAppears) {
  ReplayBook book;
  book.Outline("[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n");
  book.Archive("C", HalvesPage(book, 640, ""));
  auto run = book.Play("1 shot first.png\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(PixelAt(book.Dir() / "first.png", 10, 10), 0xC02020u);
  EXPECT_EQ(PixelAt(book.Dir() / "first.png", 630, 470), 0x2040C0u);
}

// F12 writes the same canvas the replay's shot does, with either scaling of the settings.
TEST(ReplayPixels, F12WritesTheShownCanvas) {
  for (const char* scaling : {"fit", "integer"}) {
    ReplayBook book;
    book.Outline("[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n");
    book.Archive("C", HalvesPage(book, 640, ""));
    std::filesystem::create_directories(book.Dir() / "user");
    testing_support::WriteText(book.Dir() / "user" / "settings.ini",
                               std::string("[Display]\nscaling=") + scaling + "\n");
    auto run = book.Play("1 shot shot.png\n1 key F12\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::filesystem::path> written;
    for (const auto& entry :
         std::filesystem::directory_iterator(book.Dir() / "user" / "screenshots")) {
      written.push_back(entry.path());
    }
    ASSERT_EQ(written.size(), 1u) << scaling;
    EXPECT_NE(run.out.find("screenshot: " + written[0].string() + "\n"), std::string::npos)
        << run.out;
    auto shot = varrok::LoadImage((book.Dir() / "shot.png").string());
    auto f12 = varrok::LoadImage(written[0].string());
    ASSERT_TRUE(shot && f12) << scaling;
    EXPECT_EQ(f12->width, 640u);
    EXPECT_EQ(f12->height, 480u);
    EXPECT_TRUE(f12->rgb == shot->rgb) << scaling;
    EXPECT_EQ(PixelAt(written[0], 630, 470), 0x2040C0u) << scaling;
  }
}

TEST(ReplayPixels, F12WritesNothingWithoutItsFolder) {
  ReplayBook book;
  book.Outline("[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n");
  book.Archive("C", HalvesPage(book, 640, ""));
  // A file where the folder should be: no folder can be made there, whoever runs the test.
  testing_support::WriteText(book.Dir() / "user" / "screenshots", "mine");
  auto run = book.Play("1 key F12\n2 dump after\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing_support::ReadText(book.Dir() / "user" / "screenshots"), "mine");
  EXPECT_NE(run.out.find("screenshot: cannot create " + (book.Dir() / "user").string() +
                         "/screenshots: "),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.dumps.count("after"), 1u) << "the book went on";
}

TEST(ReplayPixels, SmallScrollsGlideLargeOnesJump) {
  // On the play section, with a mover playing, a scroll of up to 120 pixels is shown gliding
  // from the old place; 121 jumps at once.
  for (int distance : {120, 121}) {
    ReplayBook book;
    book.Outline(
        "[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n[English.Play]\nPage1.1=\"//CD/VRK/P.VRK\"\n");
    book.Archive("C", R"json({"pages": [{"id": 1000, "items": [
      {"kind": "hotspot", "name": "Go", "id": 1, "rect": [0, 0, 1, 1],
       "onLoad": "setpagefade(0); gotopage(0, 6, 1, 1)"}]}]})json");
    book.Archive("P", HalvesPage(book, 1280,
                                 R"json(,
      {"kind": "hotspot", "name": "Mover", "id": 2, "rect": [0, 0, 0, 0], "timing": {"mode": 1}},
      {"kind": "hotspot", "name": "Scroll", "id": 3, "rect": [0, 0, 640, 480],
       "onLoad": "setworld(getrect(0, 0, 1280, 480), 0)",
       "on": [{"event": "released inside", "run": "scrollby(makept()json" +
                                     std::to_string(distance) + R"json(, 0))"}]})json"));
    // The title goes straight on to the play page; the click scrolls within its own step.
    auto run = book.Play("30 click 10 10\n31 shot moved.png\n35 shot settled.png\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Column 600 shows world x 600 (left half) before the scroll and 720 or 721 (right half)
    // after it.
    uint32_t moved = PixelAt(book.Dir() / "moved.png", 600, 100);
    EXPECT_EQ(moved, distance == 120 ? 0xC02020u : 0x2040C0u) << distance;
    EXPECT_EQ(PixelAt(book.Dir() / "settled.png", 600, 100), 0x2040C0u) << distance;
  }
}

TEST(ReplayPixels, WideScreenMarginsWhileTheInventoryIsOpen) {
  // A book 560 pixels wide sits 40 pixels in from the left of the canvas, so the page's x = -40
  // is the canvas's left edge. While the inventory is open that margin is blacked out.
  for (bool inventory : {false, true}) {
    ReplayBook book;
    book.Outline("[BookInfo]\nxRes=560\n[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n");
    std::string extra = inventory ? R"json(,
      {"kind": "hotspot", "name": "InvOpen", "id": 2, "rect": [0, 0, 10, 10]})json"
                                  : "";
    book.Archive("C", HalvesPage(book, 640, extra, -40));
    auto run = book.Play("1 shot margins.png\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(PixelAt(book.Dir() / "margins.png", 10, 100), inventory ? 0u : 0xC02020u);
    EXPECT_EQ(PixelAt(book.Dir() / "margins.png", 45, 100), 0xC02020u);
  }
}

}  // namespace
}  // namespace replay_test

namespace replay_test {
namespace {

// Without an audio device a sound still lasts its file's length on the book clock: the sound
// item's pass ends at the first step at or past its end, the same in every run.
TEST(Replay, SilentSoundLastsItsFileOnTheBookClock) {
  ReplayBook book;
  // Half a second: 11025 stereo frames at 22050 Hz.
  testing_support::WriteBytes(
      book.Dir() / "sounds" / "S_7.wav",
      testing_support::WavBytes({22050, 2, 16}, std::vector<int16_t>(2 * 11025, 500)));
  WriteChimeBook(book);
  std::string script;
  for (int step = 0; step <= 40; ++step)
    script += std::to_string(step) + " dump s" + std::to_string(step) + "\n";
  ReplayBook::Run run = book.Play(script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::optional<uint32_t> started;
  std::optional<uint32_t> ended;
  for (int step = 0; step <= 40; ++step) {
    const json& dump = run.dumps.at("s" + std::to_string(step));
    bool playing = ItemNamed(dump, "Chime")["playing"].get<bool>();
    uint32_t clock = dump["clock"].get<uint32_t>();
    if (playing && !started) started = clock;
    if (!playing && started && !ended) ended = clock;
  }
  ASSERT_TRUE(started && ended) << run.out;
  // The pass ends at the first step whose clock reaches start + 500 ms.
  EXPECT_GE(*ended - *started, 500u);
  EXPECT_LT(*ended - *started, 500u + 17u);
}

// Callback 8 finds the prepared file by the key of the tMOV's moov atom, takes the ".mov"
// beside the name the manifest gives, and logs why a movie cannot be opened.
TEST(ReplayMovies, OpenMovieLooksUpThePreparedFile) {
  ReplayBook book;
  const std::vector<testing_support::MovieSpec> specs(1);
  std::filesystem::create_directories(book.Dir() / "work");
  const auto movies = testing_support::MakeMovies(book.Dir() / "work", specs);
  ASSERT_TRUE(movies);
  const auto atoms = testing_support::SplitMovie(movies->front());
  ASSERT_TRUE(atoms);
  const std::vector<uint8_t> bare = {0, 0, 0, 20, 'm', 'o', 'o', 'v', 7, 7,
                                     7, 7, 7, 7,  7,   7,   7,   7,   7, 7};
  std::vector<uint8_t> gone = bare;
  gone.back() = 9;
  testing_support::WriteBytes(book.Dir() / "m5.bin", atoms->moov);
  testing_support::WriteBytes(book.Dir() / "m7.bin", bare);
  testing_support::WriteBytes(book.Dir() / "m8.bin", {0, 0, 0, 8, 'f', 'r', 'e', 'e'});
  testing_support::WriteBytes(book.Dir() / "m9.bin", gone);
  const auto moviesDir = book.Dir() / "movies";
  testing_support::WriteBytes(moviesDir / "M_5.mov", movies->front());
  char lines[256];
  std::snprintf(
      lines, sizeof lines,
      "; movies\r\n%016llx M_5.mp4 600 240 0 32 24\r\n%016llx M_9.mp4 600 240 0 32 24\r\n",
      static_cast<unsigned long long>(port::Fnv1a64(atoms->moov)),
      static_cast<unsigned long long>(port::Fnv1a64(gone)));
  testing_support::WriteText(moviesDir / "movies.manifest", lines);

  book.Outline("[Control]\nPage1.0=\"//CD/VRK/M.VRK\"\n");
  std::string items;
  for (int id : {5, 6, 7, 8, 9}) {
    if (!items.empty()) items += ",\n";
    items += R"({"kind": "movie", "name": "Zoom)" + std::to_string(id) + R"(", "id": )" +
             std::to_string(id) + R"(, "resource": )" + std::to_string(id) +
             R"(, "rect": [0, 0, 32, 24]})";
  }
  book.Archive("M", R"json({"files": [{"type": "tMOV", "id": 5, "file": "m5.bin"},
      {"type": "tMOV", "id": 7, "file": "m7.bin"}, {"type": "tMOV", "id": 8, "file": "m8.bin"},
      {"type": "tMOV", "id": 9, "file": "m9.bin"}],
    "pages": [{"id": 1000, "items": [)json" +
                        items + "]}]}");
  const ReplayBook::Run run = book.Play("2 dump d\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string archive = (book.Dir() / "VRK" / "M.VRK").string();
  EXPECT_EQ(run.out.find("movie 5:"), std::string::npos) << run.out;
  for (const std::string& line :
       {std::string("   movie 6: no tMOV 6\n"), std::string("   movie 8: tMOV has no moov atom\n"),
        "   movie 7: movie not converted (run the tools on " + archive + ")\n",
        "   movie 9: movie file does not decode: " + (moviesDir / "M_9.mp4").string() + "\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  }
}

}  // namespace
}  // namespace replay_test

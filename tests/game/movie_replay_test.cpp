// A book whose Intro plays a movie of two video tracks and a soundtrack, prepared by the game's
// own first-start conversion and played headless on the book clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "atom_builder.h"
#include "movie_fixtures.h"
#include "replay_support.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "support/wav_fixtures.h"
#include "tools/image_io.h"

namespace replay_test {
namespace {

using nlohmann::json;

// The movie: a 160x120 test pattern whose picture changes every 0.1 s, and in front of it a
// 64x48 overlay track at (40, 30), yellow for 0.4 s, then magenta for 0.4 s, then gone, whose
// blue middle lets the pattern through. A 440 Hz soundtrack; 1.2 s in all.
constexpr int kMovieWidth = 160;
constexpr int kMovieHeight = 120;
constexpr int kFrameMs = 100;
constexpr int kOverlayX = 40;
constexpr int kOverlayY = 30;
constexpr int kOverlayWidth = 64;
constexpr int kOverlayHeight = 48;
constexpr int kHoleX = 16;  // within the overlay
constexpr int kHoleY = 12;
constexpr int kHoleWidth = 32;
constexpr int kHoleHeight = 24;
constexpr int kOverlayMs = 800;

// Where the Intro shows the movie, over a page of one colour.
constexpr int kMovieLeft = 100;
constexpr int kMovieTop = 80;
constexpr uint32_t kPageColour = 0x305070;

constexpr int kStepMs = 17;

std::string PatternMovie() {
  return movie_fixtures::Movie(
      "intro_pattern", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1.2", "-c:v",
                        "qtrle", "-pix_fmt", "rgb24"});
}

std::string OverlayMovie() {
  return movie_fixtures::Movie(
      "intro_overlay",
      {"-f", "lavfi", "-i",
       "color=c=0xFFFF00:size=64x48:rate=10:duration=0.4[a];"
       "color=c=0xFF00FF:size=64x48:rate=10:duration=0.4[b];"
       "[a][b]concat=n=2:v=1:a=0,drawbox=x=16:y=12:w=32:h=24:color=0x0000FF@1:t=fill[out0]",
       "-c:v", "qtrle", "-pix_fmt", "rgb24"});
}

std::vector<uint8_t> IntroMovie() {
  const std::string both = movie_fixtures::Movie(
      "intro_movie",
      {"-i",   PatternMovie(), "-i",      OverlayMovie(),
       "-f",   "lavfi",        "-i",      "sine=frequency=440:sample_rate=8000:duration=1.2",
       "-map", "0:v",          "-map",    "1:v",
       "-map", "2:a",          "-c:v",    "copy",
       "-c:a", "pcm_s16le",    "-fflags", "+bitexact"});
  if (both.empty()) return {};
  // ffmpeg places every track at 0, 0 on layer 0: make the second one the overlay, in front
  // (a lower layer), with pure blue as its transparent key colour.
  atoms::Bytes file = movie_fixtures::ReadBytes(both);
  atoms::Found moov, trak, tkhd, mdia, minf, vmhd;
  if (!atoms::FindAtom(file, {"moov"}, moov) || !atoms::FindChild(file, moov, "trak", trak, 1) ||
      !atoms::FindChild(file, trak, "tkhd", tkhd) || !atoms::FindChild(file, trak, "mdia", mdia) ||
      !atoms::FindChild(file, mdia, "minf", minf) || !atoms::FindChild(file, minf, "vmhd", vmhd)) {
    ADD_FAILURE() << "no second video track in " << both;
    return {};
  }
  atoms::PutU16(file, tkhd.payload + 32, static_cast<uint16_t>(-1));
  atoms::PutU32(file, tkhd.payload + 64, kOverlayX << 16);
  atoms::PutU32(file, tkhd.payload + 68, kOverlayY << 16);
  atoms::PutU16(file, vmhd.payload + 4, 0x24);
  atoms::PutU16(file, vmhd.payload + 6, 0);
  atoms::PutU16(file, vmhd.payload + 8, 0);
  atoms::PutU16(file, vmhd.payload + 10, 0xFF00);
  return file;
}

// The Intro: the page's colour and the movie, which plays once as phase 1 begins. It counts
// its ends; a skip request (message 101) stops it, and then its end goes to Control.
void WriteIntroBook(ReplayBook& book) {
  book.Outline(
      "[Globals]\nskips=0\n[Intro]\nPage1.0=\"//CD/VRK/INTRO.VRK\"\n"
      "[Control]\nPage1.0=\"//CD/VRK/CONTROL.VRK\"\n");
  book.Picture("page.png", 640, 480, kPageColour);
  // The conversion wants at least one sound besides the movies.
  testing_support::SoundSpec chime;
  chime.sampleCount = 4;
  chime.data.assign(8, 1);
  testing_support::WriteBytes(book.Dir() / "chime.snd", testing_support::SoundResource(chime));
  json intro = json::parse(R"json({
    "palettes": [{"id": 1000, "colors": ["#000000", "#305070"]}],
    "bitmaps": [{"id": 1, "image": "page.png", "palette": 1000}],
    "files": [{"type": "tWAV", "id": 1, "file": "chime.snd"}],
    "pages": [{"id": 1000, "items": [
      {"kind": "picture", "name": "Page", "id": 1, "resource": 1, "at": [0, 0]},
      {"kind": "movie", "name": "IntroMovie", "id": 2, "resource": 5,
       "rect": [100, 80, 260, 200], "timing": {"mode": 1, "loops": 1},
       "on": [{"event": "message", "message": 101, "run": "skips = skips + 1"},
              {"event": "message", "message": 101, "do": "stop"},
              {"event": "play ended", "run": "ends = ends + 1"},
              {"event": "play ended", "if": "skips > 0", "notify": "control"}]}
    ]}]})json");
  const std::vector<uint8_t> movie = IntroMovie();
  ASSERT_FALSE(movie.empty());
  book.ArchiveWithMovie("INTRO", intro, 5, movie);
  book.Archive("CONTROL", R"json({"pages": [{"id": 1000, "items": [
    {"kind": "hotspot", "name": "Title", "id": 1, "rect": [0, 0, 10, 10]}]}]})json");
  book.Prepare();
}

bool MoviePlaying(const json& dump) {
  return ItemNamed(dump, "IntroMovie")["playing"].get<bool>();
}

struct ManifestLine {
  std::string file;
  uint32_t timeScale = 0;
  uint32_t duration = 0;
};

// The single movie the conversion listed.
std::optional<ManifestLine> PreparedMovie(const std::filesystem::path& movies) {
  std::istringstream in(testing_support::ReadText(movies / "movies.manifest"));
  std::optional<ManifestLine> found;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == ';') continue;
    std::istringstream words(line);
    std::string key;
    ManifestLine entry;
    int loop = 0;
    if (!(words >> key >> entry.file >> entry.timeScale >> entry.duration >> loop)) continue;
    if (found) return std::nullopt;
    found = entry;
  }
  return found;
}

uint32_t Rgb(const varrok::Image& image, int x, int y) {
  const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// ffmpeg's own decode of each track, frame by frame (BGRA).
struct Reference {
  std::vector<std::vector<uint8_t>> pattern;
  std::vector<std::vector<uint8_t>> overlay;
};

uint32_t Bgra(const std::vector<uint8_t>& frame, int width, int x, int y) {
  const uint8_t* p = &frame[(static_cast<size_t>(y) * width + x) * 4];
  return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

// The pixel the movie should show at (x, y) of its picture `ms` into the movie: the overlay's
// frame of that moment where the overlay covers the pattern, else the pattern's.
uint32_t ExpectedMoviePixel(const Reference& ref, int ms, int x, int y) {
  const int ox = x - kOverlayX;
  const int oy = y - kOverlayY;
  const bool onOverlay = ox >= 0 && oy >= 0 && ox < kOverlayWidth && oy < kOverlayHeight;
  const bool inHole =
      ox >= kHoleX && oy >= kHoleY && ox < kHoleX + kHoleWidth && oy < kHoleY + kHoleHeight;
  const auto frame = static_cast<size_t>(ms / kFrameMs);
  if (ms < kOverlayMs && onOverlay && !inHole)
    return Bgra(ref.overlay[frame], kOverlayWidth, ox, oy);
  return Bgra(ref.pattern[frame], kMovieWidth, x, y);
}

// Pixels of the movie's place on screen that differ from `expected`(x, y).
template <typename Expected>
int Mismatches(const varrok::Image& shot, Expected expected) {
  int bad = 0;
  for (int y = 0; y < kMovieHeight; ++y) {
    for (int x = 0; x < kMovieWidth; ++x)
      bad += Rgb(shot, kMovieLeft + x, kMovieTop + y) != expected(x, y);
  }
  return bad;
}

// Every step of the first two seconds is shot and dumped: while the movie plays each shows the
// picture due at that moment of the book clock, so a movie that runs late, early or not at all
// fails; after its end the last picture stays 400 ms, then the page is seen again.
TEST(MovieReplay, IntroMovieFollowsTheBookClock) {
  ReplayBook book;
  WriteIntroBook(book);
  const auto prepared = PreparedMovie(book.Dir() / "movies");
  ASSERT_TRUE(prepared);
  EXPECT_TRUE(
      std::filesystem::exists((book.Dir() / "movies" / prepared->file).replace_extension(".wav")))
      << "no soundtrack";
  const int durationMs =
      static_cast<int>(uint64_t{prepared->duration} * 1000 / prepared->timeScale);
  ASSERT_EQ(durationMs, 1200);
  Reference ref;
  ref.pattern = movie_fixtures::ReferenceFrames(PatternMovie(), kMovieWidth, kMovieHeight);
  ref.overlay = movie_fixtures::ReferenceFrames(OverlayMovie(), kOverlayWidth, kOverlayHeight);
  ASSERT_EQ(ref.pattern.size(), 12u);
  ASSERT_EQ(ref.overlay.size(), 8u);
  ASSERT_NE(ref.pattern[4], ref.pattern[5]) << "the pattern changes from frame to frame";
  ASSERT_NE(Bgra(ref.overlay[3], kOverlayWidth, 0, 0), Bgra(ref.overlay[4], kOverlayWidth, 0, 0))
      << "the overlay changes colour";

  constexpr int kSteps = 130;
  std::string script;
  for (int step = 0; step < kSteps; ++step) {
    const std::string n = std::to_string(step);
    script += n + " dump d" + n + "\n" + n + " shot s" + n + ".png\n";
  }
  const ReplayBook::Run run = book.Play(script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("movie 5:"), std::string::npos) << run.out;

  // A dump and a shot of the same step see the same moment: the book after the previous step.
  std::optional<int> start;
  std::optional<int> end;
  std::set<std::vector<uint8_t>> framesSeen;
  int lastPictureShots = 0;
  int pageShots = 0;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const json& dump = run.dumps.at("d" + std::to_string(step));
    const int clock = dump["clock"].get<int>();
    ASSERT_EQ(dump["section"], "Intro");
    const bool playing = MoviePlaying(dump);
    if (playing && !start) start = clock;
    if (!start) {
      EXPECT_EQ(Global(dump, "ends"), "-");
      continue;
    }
    const int ms = clock - *start;
    if (!end) {
      if (ms < durationMs) {
        // Still playing, and only the step that reaches the duration ends it.
        EXPECT_TRUE(playing) << ms;
        EXPECT_EQ(Global(dump, "ends"), "-");
      } else {
        EXPECT_LT(ms - durationMs, kStepMs) << "the end came late";
        EXPECT_FALSE(playing);
        EXPECT_EQ(Global(dump, "ends"), "1");
        end = clock;
      }
    } else {
      EXPECT_EQ(Global(dump, "ends"), "1") << "one end only";
    }

    const auto shot =
        varrok::LoadImage((book.Dir() / ("s" + std::to_string(step) + ".png")).string());
    ASSERT_TRUE(shot);
    if (!end) {
      // 100 ms frames and 17 ms steps: no step but the first falls on a frame's first moment,
      // so the picture due is never in doubt.
      framesSeen.insert(ref.pattern[static_cast<size_t>(ms / kFrameMs)]);
      EXPECT_EQ(Mismatches(*shot, [&](int x, int y) { return ExpectedMoviePixel(ref, ms, x, y); }),
                0)
          << "movie time " << ms << " ms";
    } else if (clock - *end < 400) {
      ++lastPictureShots;
      EXPECT_EQ(
          Mismatches(*shot,
                     [&](int x, int y) { return ExpectedMoviePixel(ref, durationMs - 1, x, y); }),
          0)
          << "the last picture stays " << clock - *end << " ms after the end";
    } else {
      ++pageShots;
      EXPECT_EQ(Mismatches(*shot, [](int, int) { return kPageColour; }), 0)
          << "the page again " << clock - *end << " ms after the end";
    }
  }
  ASSERT_TRUE(start && end);
  EXPECT_LE(*start, 100) << "the movie starts with the page";
  EXPECT_EQ(framesSeen.size(), 12u) << "every picture of the movie was on screen";
  EXPECT_GT(lastPictureShots, 0);
  EXPECT_GT(pageShots, 0);
}

// Skip input while the Intro's movie plays: a click and Escape stop it (the book then turns to
// Control); Space and Shift+Space are keys for the book, never skips.
TEST(MovieReplay, IntroSkip) {
  struct Case {
    const char* input;
    bool skips;
  } cases[] = {
      {"click 300 300", true},
      {"key Escape", true},
      {"key Space", false},
      {"key Space shift", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ReplayBook book;
    WriteIntroBook(book);
    constexpr int kPress = 30;  // about half a second into the movie
    const ReplayBook::Run run =
        book.Play(std::to_string(kPress) + " dump before\n" + std::to_string(kPress) + " " +
                  c.input + "\n" + std::to_string(kPress + 1) + " dump after\n" +
                  std::to_string(kPress + 2) + " dump next\n" + std::to_string(kPress + 100) +
                  " dump later\n" + std::to_string(kPress + 230) + " dump end\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(MoviePlaying(run.dumps.at("before")));
    const json& after = run.dumps.at("after");
    const json& next = run.dumps.at("next");
    const json& later = run.dumps.at("later");
    const json& end = run.dumps.at("end");
    EXPECT_EQ(Global(later, "ends"), "1");
    if (c.skips) {
      EXPECT_FALSE(MoviePlaying(after));
      EXPECT_EQ(Global(after, "skips"), "1");
      EXPECT_EQ(Global(after, "ends"), "1");
      // The book's turn to Control comes with the next tick; the fade-out runs from the step after.
      EXPECT_GT(next["fade"].get<double>(), 0.0);
      EXPECT_EQ(end["section"], "Control");
    } else {
      EXPECT_TRUE(MoviePlaying(after));
      EXPECT_EQ(Global(after, "skips"), "0");
      EXPECT_EQ(next["fade"], 0.0);
      EXPECT_EQ(Global(end, "skips"), "0");
      EXPECT_EQ(end["section"], "Intro");
    }
  }
}

// An Intro whose first page goes straight on to Control, and a Control page whose hotspot
// (0..100, 0..100) replays the Intro's second page.
void WriteIntroReplayBook(ReplayBook& book) {
  book.Outline(
      "[Intro]\nPage1.0=\"//CD/VRK/FIRST.VRK\"\nPage2.0=\"//CD/VRK/AGAIN.VRK\"\n"
      "[Control]\nPage1.0=\"//CD/VRK/CONTROL.VRK\"\n");
  book.Archive("FIRST", R"json({"pages": [{"id": 1000, "items": [
    {"kind": "hotspot", "name": "Go", "id": 1, "rect": [0, 0, 1, 1],
     "onLoad": "setpagefade(0); gotopage(0, 2, 1, 0)"}]}]})json");
  book.Archive("AGAIN", R"json({"pages": [{"id": 1000, "items": [
    {"kind": "hotspot", "name": "Again", "id": 1, "rect": [0, 0, 1, 1]}]}]})json");
  book.Archive("CONTROL", R"json({"pages": [{"id": 1000, "items": [
    {"kind": "hotspot", "name": "Replay", "id": 1, "rect": [0, 0, 100, 100],
     "on": [{"event": "released inside", "notify": "bookmark", "section": 1, "page": 2,
             "variant": 0}]}]}]})json");
}

// The Intro replayed from Control fades in; during that fade skip input goes to Control at once,
// but not with Shift held.
TEST(MovieReplay, ShiftSpaceDuringTheIntrosFadeInIsIgnored) {
  for (bool shift : {true, false}) {
    SCOPED_TRACE(shift ? "shift" : "plain");
    ReplayBook book;
    WriteIntroReplayBook(book);
    // 3.4 s of fade-out from the click, then 3.4 s of fade-in: the key comes in the middle.
    constexpr int kKey = 10 + 204 + 100;
    const ReplayBook::Run run = book.Play(
        "10 click 50 50\n" + std::to_string(kKey) + " dump before\n" + std::to_string(kKey) +
        " key Space" + (shift ? " shift" : "") + "\n" + std::to_string(kKey + 1) + " dump after\n" +
        std::to_string(kKey + 2) + " dump next\n" + std::to_string(kKey + 215) + " dump end\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json& before = run.dumps.at("before");
    ASSERT_EQ(before["section"], "Intro");
    ASSERT_EQ(before["page"], 1);
    const double fadeIn = before["fade"].get<double>();
    ASSERT_GT(fadeIn, 0.1);
    ASSERT_LT(fadeIn, 0.9);
    const json& after = run.dumps.at("after");
    const json& next = run.dumps.at("next");
    const json& end = run.dumps.at("end");
    if (shift) {
      // Still fading in: the black lightens step by step, and the Intro stays.
      EXPECT_LT(after["fade"].get<double>(), fadeIn);
      EXPECT_LT(next["fade"].get<double>(), after["fade"].get<double>());
      EXPECT_EQ(end["section"], "Intro");
      EXPECT_EQ(end["fade"], 0.0);
    } else {
      // A fade-out towards Control starts from black's other end.
      EXPECT_GT(next["fade"].get<double>(), after["fade"].get<double>());
      EXPECT_EQ(end["section"], "Control");
    }
  }
}

// The Intro replayed from Control: Escape during the fade-out towards it ends the fade on
// Control instead; other input, and Escape with Shift held, leave the Intro coming.
TEST(MovieReplay, EscapeDuringTheFadeOutTowardsTheIntroEndsOnControl) {
  struct Case {
    const char* name;
    const char* input;
    const char* section;
  };
  const Case cases[] = {
      {"escape", "key Escape", "Control"},
      {"shift escape", "key Escape shift", "Intro"},
      {"space", "key Space", "Intro"},
      {"click", "click 300 300", "Intro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBook book;
    WriteIntroReplayBook(book);
    // The click starts 3.4 s of fade-out; the input comes half-way through it.
    const ReplayBook::Run run = book.Play(std::string("10 click 50 50\n110 dump during\n110 ") +
                                          c.input + "\n400 dump end\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json& during = run.dumps.at("during");
    ASSERT_EQ(during["section"], "Control");
    ASSERT_GT(during["fade"].get<double>(), 0.1);
    const json& end = run.dumps.at("end");
    EXPECT_EQ(end["section"], std::string(c.section));
    EXPECT_EQ(end["page"], std::string(c.section) == "Intro" ? 1 : 0);  // indices from 0
  }
}

}  // namespace
}  // namespace replay_test

/*
 * Checks how a movie item plays through the test host, which holds a movie entry keyed by the
 * item's resource id giving time scale, duration, looping and soundtrack. Book::Advance drives the
 * clock in ticks. Each test builds a page with AddMovie and advances once so the item exists. It
 * then calls Play and watches the item's fields, its Player(), the host's sound records and the
 * "trace" global that the end entry appends to. The last test checks that playback identities stay
 * distinct even when a freed playback's memory is reused.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "book/kinds/anim_item.h"
#include "book/kinds/movie_item.h"
#include "book/page.h"
#include "book_test_support.h"

namespace {

using book_test::Book;
using book_test::EntryProperty;
using book_test::PageBuilder;
using book_test::RunsCode;
using book_test::Trace;

// A movie item of tMOV 5 whose end is traced as "end".
varrok::ItemRecord& AddMovie(PageBuilder& page, std::string name = "movie",
                             bk::Rect rect = {0, 0, 320, 240}) {
  // The tests put their movie entry under key 5 in book.host.movies, matching the resource id set
  // next.
  varrok::ItemRecord& record = page.Item(1, std::move(name), rect, varrok::kItemMovie);
  record.resourceId = 5;
  // Entry on event 4 appends "end," to trace, the text every test compares against.
  record.properties.push_back(EntryProperty(RunsCode(4, Trace(page, "end"))));
  return record;
}

// Advances in 17 ms ticks until at least ms have passed, so the total overshoots by up to 16 ms:
// 900 gives 53 ticks (901 ms), 200 gives 12 (204 ms), 420 gives 25 (425 ms), 1200 gives 71 (1207
// ms).
void Steps(Book& book, uint32_t ms) {
  for (uint32_t t = 0; t < ms; t += 17)
    book.Advance(17);
}

TEST(MovieTest, PlaysWithItsSoundtrackUntilTheClockReachesTheDuration) {
  PageBuilder page;
  AddMovie(page);
  Book book(page);
  // 600 units at 600 per second is one second of picture, so the end must fall between the 901 ms
  // and 1105 ms checkpoints below.
  book.host.movies[5] = {.timeScale = 600, .duration = 600, .loop = false, .soundtrack = "m.wav"};
  book.Advance(17);
  auto& movie = book.Named<bk::MovieItem>("movie");
  ASSERT_TRUE(movie.Play(false, true, 0));
  ASSERT_NE(movie.Player(), nullptr);
  EXPECT_TRUE(movie.Player()->Playing());
  EXPECT_EQ(book.host.soundFilesStarted, std::vector<std::string>{"m.wav"});
  // The voice stays nonzero while the soundtrack plays and returns to 0 at the end.
  EXPECT_NE(movie.voice, 0);
  ASSERT_EQ(book.engine.VisibleMovies(true).size(), 1u);

  Steps(book, 900);
  EXPECT_EQ(book.Global("trace"), "");
  // 450 units is 0.75 s of movie time after about 0.9 s of ticks.
  EXPECT_GT(movie.Player()->Clock(), 450);  // kept with the soundtrack's clock
  Steps(book, 200);
  EXPECT_EQ(book.Global("trace"), "end,");
  EXPECT_TRUE(movie.finished);
  EXPECT_EQ(movie.voice, 0);
  EXPECT_TRUE(book.host.playing.empty()) << "the soundtrack stops with the picture";
  EXPECT_NE(book.engine.Flags().LastMovieEnd(), 0xFFFFFFFFu);
  // The last picture stays for 400 ms, then the player goes.
  EXPECT_NE(movie.Player(), nullptr);
  // 425 ms of ticks passes the 400 ms hold, after which the player and its visible entry are gone.
  Steps(book, 420);
  EXPECT_EQ(movie.Player(), nullptr);
  EXPECT_TRUE(book.engine.VisibleMovies(true).empty());

  // Played again, it opens anew and ends again.
  ASSERT_TRUE(movie.Play(false, true, 0));
  // A replay clears finished, and 1207 ms covers a second full one-second run.
  EXPECT_FALSE(movie.finished);
  Steps(book, 1200);
  EXPECT_EQ(book.Global("trace"), "end,end,");
}

// Only a movie named ZoomIn while xvTransition is "AtoB" reports its end about 1200 ms late.
// "NONE", empty text, "AcrossB", no variable at all, or another name report at once.
TEST(MovieTest, ZoomMoviesReportTheirEndLaterDuringATransition) {
  const struct {
    const char* name;
    const char* transition;  // nullptr: no such global
    uint32_t delayMs;
  } cases[] = {
      {"ZoomIn", "AtoB", 1200}, {"ZoomIn", "NONE", 0},  {"ZoomIn", "", 0},
      {"ZoomIn", "AcrossB", 0}, {"ZoomIn", nullptr, 0}, {"Intro", "AtoB", 0},
  };
  for (const auto& c : cases) {
    PageBuilder page;
    AddMovie(page, c.name);
    Book book(page);
    if (c.transition)
      book.engine.Variables().Variable("xvTransition") = bk::Value::FromText(c.transition);
    book.host.movies[5] = {.duration = 60, .soundtrack = ""};
    book.Advance(17);
    auto& movie = book.Named<bk::MovieItem>(c.name);
    ASSERT_TRUE(movie.Play(false, true, 0));
    Steps(book, 120);  // the clock reaches 60 units (0.1 s)
    const uint32_t reached = book.engine.Now();
    // Polls for the end trace for at most 3000 ms after the clock reached its duration, so a
    // missing report cannot hang the loop.
    while (book.Global("trace").empty() && book.engine.Now() < reached + 3000)
      book.Advance(17);
    const uint32_t waited = book.engine.Now() - reached;
    // Three ticks (51 ms) either way absorb tick rounding and an end that fell inside the 136 ms
    // of Steps.
    EXPECT_GE(waited + 17 * 3, c.delayMs) << c.name << " " << (c.transition ? c.transition : "-");
    EXPECT_LE(waited, c.delayMs + 17 * 3) << c.name << " " << (c.transition ? c.transition : "-");
    // Here dropAt is set only for the "Intro" case, never for ZoomIn.
    EXPECT_EQ(movie.dropAt != 0, std::string(c.name) != "ZoomIn") << c.name;
  }
}

// No host.movies entry exists for 5. Play still returns true, the host records the open attempt
// and a log line, and the end entry runs within two ticks.
TEST(MovieTest, WithoutAMovieThePlayIsSkippedAndLogged) {
  PageBuilder page;
  AddMovie(page);
  Book book(page);
  book.Advance(17);
  auto& movie = book.Named<bk::MovieItem>("movie");
  ASSERT_TRUE(movie.Play(false, true, 0));
  EXPECT_EQ(book.host.moviesOpened, std::vector<uint16_t>{5});
  ASSERT_FALSE(book.host.log.empty());
  EXPECT_EQ(book.host.log.back(), "movie: movie 5 not available, skipped");
  book.Advance(17);
  book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "end,");
  EXPECT_FALSE(movie.IsPlaying());
}

// Deactivate then Activate opens a player for ZoomOut with timing mode 0 or for any name with mode
// 7. A plain name with mode 0 stays closed.
TEST(MovieTest, OpensOnActivateOnlyForZoomNamesAndTimingSeven) {
  const struct {
    const char* name;
    uint16_t mode;
    bool opens;
  } cases[] = {{"ZoomOut", 0, true}, {"plain", 7, true}, {"plain", 0, false}};
  for (const auto& c : cases) {
    PageBuilder page;
    AddMovie(page, c.name).properties.push_back(book_test::TimingProperty({.mode = c.mode}));
    Book book(page);
    // An empty entry is enough for the open to succeed.
    book.host.movies[5] = {};
    book.Advance(17);
    auto& movie = book.Named<bk::MovieItem>(c.name);
    movie.Deactivate();
    movie.Activate();
    EXPECT_EQ(movie.Player() != nullptr, c.opens) << c.name << " " << c.mode;
  }
}

TEST(MovieTest, FullScreenMoviesSilenceTheAnimationsAndTrackSwitchesPersist) {
  PageBuilder page;
  AddMovie(page, "big", {0, 0, 640, 400});
  page.Item(2, "anim", {0, 0, 10, 10}, varrok::kItemAnim);
  Book book(page);
  book.host.movies[5] = {};
  book.Advance(17);
  auto& anim = book.Named<bk::AnimItem>("anim");
  // The animation is given voice 77, started at 40 and listed as playing, so the test can see the
  // full-screen Play stop it.
  anim.voice = 77;
  anim.voiceStart = 40;
  book.host.playing.push_back(77);
  auto& movie = book.Named<bk::MovieItem>("big");
  // A switch made before Play is still reported to the host, in order, with the later one.
  movie.SetMovieTrack(2, false);
  ASSERT_TRUE(movie.Play(false, true, 0));
  EXPECT_EQ(anim.voice, 0);
  EXPECT_EQ(anim.voiceStart, 0u);
  EXPECT_TRUE(book.host.playing.empty());
  movie.SetMovieTrack(3, true);
  EXPECT_EQ(book.host.trackSwitches, (std::vector<std::pair<int, bool>>{{2, false}, {3, true}}));

  // StopNow drops the player at once, unlike the 400 ms hold after a natural end. The end entry
  // runs on the next tick.
  movie.StopNow();
  EXPECT_EQ(movie.Player(), nullptr);
  book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "end,");
}

// A playback that shows nothing, for its identity alone.
class StillMovie : public bk::MoviePlayback {
 public:
  // Every override returns a fixed value or does nothing. Only the base class's Identity() is
  // under test.
  double Clock() const override { return 0; }
  void SetClock(double) override {}
  uint32_t TimeScale() const override { return 600; }
  uint32_t Duration() const override { return 0; }
  bool Playing() const override { return false; }
  void SetPlaying(bool) override {}
  void Advance(double) override {}
  void SetTrackEnabled(int, bool) override {}
  const std::string& SoundtrackPath() const override { return path_; }
  std::optional<bk::MoviePicture> CurrentPicture() override { return std::nullopt; }

 private:
  std::string path_;
};

// The renderer keeps each movie's texture under its identity: a playback made after another was
// freed usually lives at the same address, but never shares its identity.
TEST(MoviePlayback, IdentitiesAreNeverReused) {
  // Each playback is destroyed at the end of its iteration, so the next may reuse its address.
  // insert returns false on a repeated identity.
  std::set<uint64_t> identities;
  for (int i = 0; i < 8; ++i) {
    auto playback = std::make_unique<StillMovie>();
    EXPECT_TRUE(identities.insert(playback->Identity()).second) << i;
  }
}

}  // namespace

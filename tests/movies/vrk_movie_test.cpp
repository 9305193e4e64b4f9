/*
 * Runs the vrk executable's movie command in a child process on archives built here. It checks the
 * PNG frames written for a movie resource, the messages and exit codes of failed lookups, and how
 * the media library's complaints reach standard error. MakeBook lays out an archive together with
 * the prepared movie folder and manifest that the command reads with --prepared. ExpectFrames
 * compares the written pictures with ones composed from the library's own decode of the fixture
 * movies.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "atom_builder.h"
#include "base/hash.h"
#include "formats/archive.h"
#include "formats/movie_manifest.h"
#include "formats/write/archive_writer.h"
#include "movie_fixtures.h"
#include "movies/quicktime.h"
#include "support/media_fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tools/image_io.h"

namespace {

using testing_support::RunProcess;

// Owns a temporary folder and the paths MakeBook writes into it. The files last as long as the
// struct.
struct PreparedBook {
  testing_support::TempDir dir;
  std::string archive;
  std::string moviePath;
};

// An archive whose tMOV 5 is the movie's moov atom (by default the two-track movie), prepared
// into dir/prepared/movies as the preparation would; tMOV 7 has a moov the manifest does not
// list, tMOV 8 has none.
void MakeBook(PreparedBook& book, std::vector<uint8_t> movie = {}) {
  if (movie.empty()) movie = movie_fixtures::PlaceOverlay(movie_fixtures::TwoTrackMovie(), -1);
  // Only the moov atom goes into tMOV 5. The whole movie, media included, is written to the
  // prepared folder, and the manifest line ties the two together through the moov's FNV-1a 64
  // hash.
  atoms::Found moov;
  ASSERT_TRUE(atoms::FindAtom(movie, {"moov"}, moov));
  const std::vector<uint8_t> moovAtom(
      movie.begin() + static_cast<std::ptrdiff_t>(moov.start),
      movie.begin() + static_cast<std::ptrdiff_t>(moov.start + moov.size));
  varrok::ArchiveWriter writer;
  writer.Add(varrok::kTagMovie, 5, moovAtom);
  // tMOV 7 is a moov whose hash no manifest line carries, so it reads as not converted. tMOV 8
  // holds only a free atom, so it has no moov.
  writer.Add(varrok::kTagMovie, 7, atoms::Atom("moov", atoms::Bytes(12, 7)));
  writer.Add(varrok::kTagMovie, 8, atoms::Atom("free", atoms::Bytes(12, 7)));
  book.archive = (book.dir / "DEMO.VRK").string();
  ASSERT_TRUE(writer.WriteFile(book.archive));

  const auto movies = book.dir / "prepared" / "movies";
  std::filesystem::create_directories(movies);
  book.moviePath = (movies / "DEMO_00000010.mov").string();
  movie_fixtures::WriteBytes(book.moviePath, movie);
  char line[128];
  // The hash is printed as 16 lowercase hex digits, and the line ends in CRLF after a leading ';'
  // line.
  snprintf(line, sizeof line, "%016llx DEMO_00000010.mp4 600 180 0 320 240\r\n",
           static_cast<unsigned long long>(port::Fnv1a64(moovAtom)));
  testing_support::WriteText(movies / "movies.manifest", std::string("; movies\r\n") + line);
}

// Checks that `out` holds exactly the three pictures of the two-track movie, composed from
// ffmpeg's own decode of its two tracks.
void ExpectFrames(const std::string& out) {
  // Uses the same layer, -1, that MakeBook's default movie places the overlay on.
  const auto expected = movie_fixtures::ComposedOverlayFrames(-1);
  ASSERT_EQ(expected.size(), 3u);
  for (size_t k = 0; k < expected.size(); ++k) {
    char name[32];
    snprintf(name, sizeof name, "frame_%06zu.png", k);
    const auto image = varrok::LoadImage((std::filesystem::path(out) / name).string());
    ASSERT_TRUE(image) << name;
    ASSERT_EQ(image->width, 320u);
    ASSERT_EQ(image->height, 240u);
    size_t bad = 0;
    // Written images are RGB while the expected pictures are BGRA, so red is compared with byte 2
    // and blue with byte 0. Alpha is ignored, and every pixel that differs counts.
    for (uint32_t i = 0; i < image->width * image->height; ++i) {
      const uint8_t* e = expected[k].data() + i * 4;
      const uint8_t* g = image->rgb.data() + i * 3;
      bad += g[0] != e[2] || g[1] != e[1] || g[2] != e[0];
    }
    EXPECT_EQ(bad, 0u) << name;
  }
  // A fourth file would mean a picture beyond the movie's three samples.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out) / "frame_000003.png"));
}

TEST(VrkMovie, WritesTheComposedPictureAtEverySampleTime) {
  PreparedBook book;
  MakeBook(book);
  const std::string out = (book.dir / "frames").string();
  // Both the prepared folder and its movies subfolder are accepted as --prepared. The output
  // folder is cleared first so the second run cannot pass on the first run's frames.
  for (const std::string& prepared :
       {(book.dir / "prepared").string(), (book.dir / "prepared" / "movies").string()}) {
    std::filesystem::remove_all(out);
    const auto result =
        RunProcess({VRK_EXE, "movie", book.archive, "5", out, "--prepared", prepared});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ExpectFrames(out);
  }
}

// Without --prepared the movie comes out of an archive laid out as the disc keeps it (moov and
// mdat in separate resources), through a temporary folder that is gone afterwards.
TEST(VrkMovie, ExtractsTheMovieItselfWithoutAPreparedFolder) {
  testing_support::TempDir dir;
  const std::vector<uint8_t> movie =
      movie_fixtures::PlaceOverlay(movie_fixtures::TwoTrackMovie(), -1);
  const auto atoms = testing_support::SplitMovie(movie);
  ASSERT_TRUE(atoms);
  testing_support::DiscArchive disc;
  disc.AddMovie(5, *atoms);
  disc.Add(varrok::kTagMovie, 8, atoms::Atom("free", atoms::Bytes(12, 7)));
  const auto bytes = disc.Build();
  ASSERT_TRUE(bytes);
  const std::string archive = (dir / "DEMO.VRK").string();
  movie_fixtures::WriteBytes(archive, *bytes);
  const auto temp = dir / "temp";
  std::filesystem::create_directories(temp);
  // TMPDIR points at the test's own folder, so the checks below can tell that extraction leaves
  // nothing behind, on success and on failure.
  const testing_support::ProcessOptions options{.env = {{"TMPDIR", temp.string()}}};

  const std::string out = (dir / "frames").string();
  const auto result = RunProcess({VRK_EXE, "movie", archive, "5", out}, options);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ExpectFrames(out);
  EXPECT_TRUE(std::filesystem::is_empty(temp));

  // With no prepared folder there is no manifest to consult, so only the missing resource and the
  // resource without a moov fail.
  const struct {
    const char* id;
    std::string err;
  } cases[] = {
      {"6", "no tMOV 6\n"},
      {"8", "tMOV has no moov atom\n"},
  };
  for (const auto& c : cases) {
    const auto failed =
        RunProcess({VRK_EXE, "movie", archive, c.id, (dir / "out").string()}, options);
    EXPECT_EQ(failed.exitCode, 1) << c.id;
    EXPECT_EQ(failed.err, c.err) << c.id;
  }
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST(VrkMovie, ReportsTheLookupsErrors) {
  PreparedBook book;
  MakeBook(book);
  const std::string prepared = (book.dir / "prepared").string();
  const struct {
    const char* id;
    std::string err;
  } cases[] = {
      {"6", "no tMOV 6\n"},
      {"7", "movie not converted (run the tools on " + book.archive + ")\n"},
      {"8", "tMOV has no moov atom\n"},
  };
  for (const auto& c : cases) {
    const auto result = RunProcess({VRK_EXE, "movie", book.archive, c.id,
                                    (book.dir / "out").string(), "--prepared", prepared});
    EXPECT_EQ(result.exitCode, 1) << c.id;
    EXPECT_EQ(result.err, c.err) << c.id;
  }
  // An id that is not a number is a usage error, exit code 2, not the lookup failure code 1.
  EXPECT_EQ(RunProcess({VRK_EXE, "movie", book.archive, "x", "out"}).exitCode, 2);
}

// The media library's complaints about a damaged movie reach the log one line each, with the
// codec's name and no address that would change from run to run.
TEST(VrkMovie, MediaLibraryComplaintsAreOneLineWithoutAddresses) {
  // A Cinepak movie of ffmpeg's test pattern. Every sample after the first is overwritten with
  // 0xFF, so the decoder complains while the command still succeeds.
  std::vector<uint8_t> movie = movie_fixtures::ReadBytes(movie_fixtures::Movie(
      "cvid", movie_fixtures::With(movie_fixtures::TestSource("64x48"), {"-c:v", "cinepak"})));
  const auto table = qtshim::ReadTrackTable(movie, -1);
  ASSERT_TRUE(table);
  ASSERT_GE(table->samples.size(), 3u);
  // ReadTrackTable's offsets count from the start of the file, so they index the vector directly.
  for (size_t k = 1; k < table->samples.size(); ++k) {
    const qtshim::MovieSample& sample = table->samples[k];
    std::fill_n(movie.begin() + static_cast<std::ptrdiff_t>(sample.offset), sample.size, 0xFF);
  }
  PreparedBook book;
  MakeBook(book, movie);
  const auto result =
      RunProcess({VRK_EXE, "movie", book.archive, "5", (book.dir / "frames").string(), "--prepared",
                  (book.dir / "prepared").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("media: cinepak: "), std::string::npos) << result.err;
  // An address after ' @ ' in the library's log prefix would change from run to run.
  EXPECT_EQ(result.err.find(" @ 0x"), std::string::npos) << result.err;
  size_t lines = 0;
  // Walks the text newline by newline, and each line must start with 'media: '. The loop ends
  // after the last newline, or after the last line if the text has no final newline.
  for (size_t at = 0; at < result.err.size(); at = result.err.find('\n', at) + 1) {
    EXPECT_EQ(result.err.compare(at, 7, "media: "), 0) << result.err.substr(at);
    ++lines;
    if (result.err.find('\n', at) == std::string::npos) break;
  }
  EXPECT_GE(lines, 1u);
}

}  // namespace

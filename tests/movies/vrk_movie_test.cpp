#include <gtest/gtest.h>

#include <filesystem>

#include "atom_builder.h"
#include "base/hash.h"
#include "formats/archive.h"
#include "formats/movie_manifest.h"
#include "formats/write/archive_writer.h"
#include "movie_fixtures.h"
#include "movies/video_decoder.h"
#include "support/media_fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tools/image_io.h"

namespace {

using testing_support::RunProcess;

struct PreparedBook {
  testing_support::TempDir dir;
  std::string archive;
  std::string moviePath;
};

// An archive whose tMOV 5 is the two-track movie's moov atom, prepared into dir/prepared/movies
// as the preparation would; tMOV 7 has a moov the manifest does not list, tMOV 8 has none.
void MakeBook(PreparedBook& book) {
  const std::vector<uint8_t> movie =
      movie_fixtures::PlaceOverlay(movie_fixtures::TwoTrackMovie(), -1);
  atoms::Found moov;
  ASSERT_TRUE(atoms::FindAtom(movie, {"moov"}, moov));
  const std::vector<uint8_t> moovAtom(
      movie.begin() + static_cast<std::ptrdiff_t>(moov.start),
      movie.begin() + static_cast<std::ptrdiff_t>(moov.start + moov.size));
  varrok::ArchiveWriter writer;
  writer.Add(varrok::kTagMovie, 5, moovAtom);
  writer.Add(varrok::kTagMovie, 7, atoms::Atom("moov", atoms::Bytes(12, 7)));
  writer.Add(varrok::kTagMovie, 8, atoms::Atom("free", atoms::Bytes(12, 7)));
  book.archive = (book.dir / "DEMO.VRK").string();
  ASSERT_TRUE(writer.WriteFile(book.archive));

  const auto movies = book.dir / "prepared" / "movies";
  std::filesystem::create_directories(movies);
  book.moviePath = (movies / "DEMO_00000010.mov").string();
  movie_fixtures::WriteBytes(book.moviePath, movie);
  char line[128];
  snprintf(line, sizeof line, "%016llx DEMO_00000010.mp4 600 180 0 320 240\r\n",
           static_cast<unsigned long long>(port::Fnv1a64(moovAtom)));
  testing_support::WriteText(movies / "movies.manifest", std::string("; movies\r\n") + line);
}

// Checks that `out` holds exactly the three composed pictures of the movie at moviePath.
void ExpectFrames(const std::string& out, const std::string& moviePath) {
  qtshim::CompositeDecoder decoder;
  ASSERT_TRUE(decoder.Open(moviePath));
  for (int k = 0; k < 3; ++k) {
    char name[32];
    snprintf(name, sizeof name, "frame_%06d.png", k);
    const auto image = varrok::LoadImage((std::filesystem::path(out) / name).string());
    ASSERT_TRUE(image) << name;
    const auto expected = decoder.FrameAt(k * 60);
    ASSERT_TRUE(expected);
    ASSERT_EQ(image->width, expected->width);
    ASSERT_EQ(image->height, expected->height);
    size_t bad = 0;
    for (uint32_t i = 0; i < image->width * image->height; ++i) {
      const uint8_t* e = expected->pixels + i * 4;
      const uint8_t* g = image->rgb.data() + i * 3;
      bad += g[0] != e[2] || g[1] != e[1] || g[2] != e[0];
    }
    EXPECT_EQ(bad, 0u) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out) / "frame_000003.png"));
}

TEST(VrkMovie, WritesTheComposedPictureAtEverySampleTime) {
  PreparedBook book;
  MakeBook(book);
  const std::string out = (book.dir / "frames").string();
  for (const std::string& prepared :
       {(book.dir / "prepared").string(), (book.dir / "prepared" / "movies").string()}) {
    std::filesystem::remove_all(out);
    const auto result =
        RunProcess({VRK_EXE, "movie", book.archive, "5", out, "--prepared", prepared});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ExpectFrames(out, book.moviePath);
  }
}

// Without --prepared the movie comes out of an archive laid out as the disc keeps it (moov and
// mdat in separate resources), through a temporary folder that is gone afterwards.
TEST(VrkMovie, ExtractsTheMovieItselfWithoutAPreparedFolder) {
  testing_support::TempDir dir;
  const std::vector<uint8_t> movie =
      movie_fixtures::PlaceOverlay(movie_fixtures::TwoTrackMovie(), -1);
  const std::string moviePath = (dir / "reference.mov").string();
  movie_fixtures::WriteBytes(moviePath, movie);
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
  const testing_support::ProcessOptions options{.env = {{"TMPDIR", temp.string()}}};

  const std::string out = (dir / "frames").string();
  const auto result = RunProcess({VRK_EXE, "movie", archive, "5", out}, options);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ExpectFrames(out, moviePath);
  EXPECT_TRUE(std::filesystem::is_empty(temp));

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
  EXPECT_EQ(RunProcess({VRK_EXE, "movie", book.archive, "x", "out"}).exitCode, 2);
}

}  // namespace

// First-run preparation of a disc copy against the ffmpeg command line extracting the same
// soundtracks to WAV, one process per movie (ffmpeg -i f.mov -vn -acodec pcm_s16le f.wav). The
// "ratio" counter of BM_PrepareVersusFfmpeg is preparation time / ffmpeg time in the same
// iterations; the goal is at most 1.0. The preparation also writes every movie and sound.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/file_io.h"
#include "prepare/prepare_assets.h"
#include "support/media_fixtures.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kArchives = 4;
constexpr int kMoviesPerArchive = 3;
constexpr int kSoundsPerArchive = 20;
// Small enough that every movie's media data fits one archive resource (512 KiB).
constexpr uint32_t kRate = 11025;

// The disc copy: kArchives archives of movies (4 s of 96x72 video with an 11025 Hz stereo
// soundtrack in the disc's formats) and IMA ADPCM sounds, and the movies as plain files.
struct Disc {
  fs::path root;
  fs::path data;
  std::vector<std::string> movieFiles;
  bool ok = false;

  Disc() {
    root = fs::temp_directory_path() / ("tottles prepare bench " + std::to_string(getpid()));
    data = root / "disc";
    fs::create_directories(data / "VRK");
    fs::create_directories(root / "movies");
    const auto stereo = testing_support::TestSignal(kRate * 4, 2);
    const char* codecs[] = {"adpcm_ima_qt", "pcm_s16be", "pcm_u8"};
    std::vector<testing_support::MovieSpec> specs;
    for (int i = 0; i < kArchives * kMoviesPerArchive; ++i) {
      specs.push_back({"qtrle", codecs[i % 3], "s16le", testing_support::RawS16(stereo), kRate, 2});
    }
    auto movies = testing_support::MakeMovies(root / "movies", specs, {"96x72", 4.0, 10});
    if (!movies) return;
    const auto sound = testing_support::TestSignal(11025, 1);
    std::vector<uint8_t> codes(sound.size() / 2, 0x3A);
    for (int a = 0; a < kArchives; ++a) {
      testing_support::DiscArchive archive;
      for (int m = 0; m < kMoviesPerArchive; ++m) {
        const size_t index = static_cast<size_t>(a * kMoviesPerArchive + m);
        auto atoms = testing_support::SplitMovie((*movies)[index]);
        if (!atoms) return;
        archive.AddMovie(static_cast<uint16_t>(m + 1), *atoms);
        movieFiles.push_back(
            (root / "movies" / ("movie" + std::to_string(index) + ".mov")).string());
      }
      for (int s = 0; s < kSoundsPerArchive; ++s) {
        archive.Add(port::FourCC("tWAV"), static_cast<uint16_t>(100 + s),
                    testing_support::SoundResource({11025, 0, 4, 1, 1, codes, {}, {}}));
      }
      auto bytes = archive.Build();
      if (!bytes || !port::WriteFile(data / "VRK" / ("A" + std::to_string(a) + ".VRK"), *bytes)) {
        return;
      }
    }
    ok = true;
  }
  ~Disc() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

const Disc& TheDisc() {
  static const auto disc = std::make_unique<Disc>();
  return *disc;
}

bool Prepare(const Disc& disc) {
  FILE* sink = std::fopen("/dev/null", "w");
  const bool ok = port::PrepareAssets(
      disc.data.string(), (disc.root / "out").string(),
      [](int, int, std::string_view) { return true; }, sink, sink);
  std::fclose(sink);
  return ok;
}

bool FfmpegSoundtracks(const Disc& disc) {
  for (const std::string& movie : disc.movieFiles) {
    if (testing_support::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", movie, "-vn",
                                  "-acodec", "pcm_s16le", "-y", movie + ".wav"}) != 0) {
      return false;
    }
  }
  return true;
}

void BM_PrepareAssets(benchmark::State& state) {
  const Disc& disc = TheDisc();
  if (!disc.ok) return state.SkipWithError("ffmpeg could not make the disc");
  for (auto _ : state) {
    if (!Prepare(disc)) return state.SkipWithError("preparation failed");
  }
}
BENCHMARK(BM_PrepareAssets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegSoundtracks(benchmark::State& state) {
  const Disc& disc = TheDisc();
  if (!disc.ok) return state.SkipWithError("ffmpeg could not make the disc");
  for (auto _ : state) {
    if (!FfmpegSoundtracks(disc)) return state.SkipWithError("ffmpeg failed");
  }
}
BENCHMARK(BM_FfmpegSoundtracks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrepareVersusFfmpeg(benchmark::State& state) {
  const Disc& disc = TheDisc();
  if (!disc.ok) return state.SkipWithError("ffmpeg could not make the disc");
  Clock::duration prepare{};
  Clock::duration ffmpeg{};
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!Prepare(disc)) return state.SkipWithError("preparation failed");
    const auto middle = Clock::now();
    if (!FfmpegSoundtracks(disc)) return state.SkipWithError("ffmpeg failed");
    prepare += middle - start;
    ffmpeg += Clock::now() - middle;
  }
  state.counters["ratio"] = std::chrono::duration<double>(prepare).count() /
                            std::chrono::duration<double>(ffmpeg).count();
}
BENCHMARK(BM_PrepareVersusFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One archive holding one movie with a ten-minute 22050 Hz mono IMA ADPCM soundtrack (its media
// data lies outside the resources, as on the disc), and the movie as a plain file.
struct LongDisc {
  fs::path root;
  fs::path data;
  std::string movieFile;
  bool ok = false;

  LongDisc() {
    root = fs::temp_directory_path() / ("tottles long prepare bench " + std::to_string(getpid()));
    data = root / "disc";
    fs::create_directories(data / "VRK");
    constexpr uint32_t kLongRate = 22050;
    constexpr double kSeconds = 600;
    const auto mono = testing_support::TestSignal(static_cast<size_t>(kLongRate * kSeconds), 1);
    const std::vector<testing_support::MovieSpec> specs = {
        {"qtrle", "adpcm_ima_qt", "s16le", testing_support::RawS16(mono), kLongRate, 1}};
    auto movies = testing_support::MakeMovies(root, specs, {"32x24", kSeconds, 1});
    if (!movies) return;
    movieFile = (root / "movie0.mov").string();
    auto atoms = testing_support::SplitMovie(movies->front());
    if (!atoms) return;
    testing_support::DiscArchive archive;
    archive.AddMovie(1, *atoms);
    // The preparation only counts a success with a sound in it too.
    archive.Add(port::FourCC("tWAV"), 100,
                testing_support::SoundResource({11025, 0, 16, 1, 0, {0, 0, 0, 0}, {}, {}}));
    auto bytes = archive.Build();
    ok = bytes && port::WriteFile(data / "VRK" / "LONG.VRK", *bytes);
  }
  ~LongDisc() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Preparation of the ten-minute soundtrack's movie against ffmpeg extracting its soundtrack to
// WAV (ffmpeg -i MOVIE -vn -f wav), taking turns. The "ratio" counter is preparation time /
// ffmpeg time; the goal is at most 1.0. Preparation that copied everything decoded so far
// for every decoded frame took minutes here.
void BM_TenMinuteSoundtrackVersusFfmpeg(benchmark::State& state) {
  static const auto disc = std::make_unique<LongDisc>();
  if (!disc->ok) return state.SkipWithError("ffmpeg could not make the disc");
  Clock::duration prepare{};
  Clock::duration ffmpeg{};
  for (auto _ : state) {
    const auto start = Clock::now();
    FILE* sink = std::fopen("/dev/null", "w");
    const bool prepared = port::PrepareAssets(
        disc->data.string(), (disc->root / "out").string(),
        [](int, int, std::string_view) { return true; }, sink, sink);
    std::fclose(sink);
    if (!prepared) return state.SkipWithError("preparation failed");
    const auto middle = Clock::now();
    if (testing_support::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", disc->movieFile, "-vn",
                                  "-f", "wav", "-y", disc->movieFile + ".wav"}) != 0) {
      return state.SkipWithError("ffmpeg failed");
    }
    prepare += middle - start;
    ffmpeg += Clock::now() - middle;
  }
  state.counters["ratio"] = std::chrono::duration<double>(prepare).count() /
                            std::chrono::duration<double>(ffmpeg).count();
}
BENCHMARK(BM_TenMinuteSoundtrackVersusFfmpeg)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

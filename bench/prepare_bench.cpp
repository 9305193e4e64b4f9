// First-run preparation of a disc copy against the ffmpeg command line extracting the same
// soundtracks to WAV, one process per movie (ffmpeg -i f.mov -vn -acodec pcm_s16le f.wav). The
// "ratio" counter of BM_PrepareVersusFfmpeg is preparation time / ffmpeg time in the same
// iterations; the goal is at most 1.0. The preparation also writes every movie and sound.
//
// "prepare_bench --make-disc FOLDER [MEGABYTES]" instead writes a disc-sized copy for
// scripts/bench_disc.sh (default about 600 MB): FOLDER/VRK holds four archives of 16, 12, 8 and
// 4 movies at 640x480 (Cinepak and QuickTime RLE) with soundtracks of one to five minutes
// (IMA ADPCM, unsigned 8-bit and big-endian 16-bit, as the disc's movies have them; their media
// data lies outside the resources, as on the disc) and 1,000 sound resources in each encoding.
// Below 600 the soundtracks and the video shrink in proportion.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/file_io.h"
#include "prepare/movie_atoms.h"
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

// ---- the disc-sized copy

constexpr int kDiscMovies[] = {16, 12, 8, 4};  // per archive: one large, one small
constexpr int kDiscSounds = 1000;
constexpr double kDiscMegabytes = 600;
// What the soundtracks, sounds and video add up to at full size: about 190 MB of soundtracks,
// 60 MB of sounds, the rest video.
constexpr double kVideoBytesPerMovie = 10.6e6;

// The two video sources: a short clip per codec, encoded once at one frame a second (Cinepak's
// encoder is slow), then looped into every movie without encoding again.
struct Clip {
  std::string codec;
  fs::path file;
  double bytesPerFrame = 0;
};

std::optional<Clip> MakeClip(const fs::path& work, const std::string& codec) {
  constexpr int kFrames = 12;
  Clip clip{codec, work / (codec + ".mov"), 0};
  if (testing_support::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                "testsrc=size=640x480:rate=1:duration=" + std::to_string(kFrames),
                                "-c:v", codec, "-f", "mov", "-y", clip.file.string()}) != 0) {
    return std::nullopt;
  }
  auto bytes = port::ReadFile(clip.file);
  if (!bytes) return std::nullopt;
  auto atoms = testing_support::SplitMovie(*bytes);
  if (!atoms) return std::nullopt;
  clip.bytesPerFrame = static_cast<double>(atoms->mdat.size()) / kFrames;
  return clip;
}

// Movie i of the disc: its soundtrack's format and length, and how much video it carries.
struct DiscMovie {
  const char* audioCodec;
  unsigned channels;
  double seconds;
};
DiscMovie DiscMoviePlan(int i, double scale) {
  static constexpr DiscMovie kFormats[] = {
      {"adpcm_ima_qt", 1, 0}, {"pcm_u8", 1, 0}, {"pcm_s16be", 1, 0}, {"adpcm_ima_qt", 2, 0}};
  DiscMovie movie = kFormats[i % 4];
  movie.seconds = 60.0 * (1 + i % 5) * scale;  // one to five minutes at full size
  return movie;
}

// ffmpeg's muxer stores IMA ADPCM as one sample per 64-frame block; the QuickTime of the disc's
// time stored it as one sample per audio frame, which the demuxer reads 1,024 frames a packet
// rather than 64. The sound track's sample tables are rewritten into that form.
void UseFrameSamples(std::vector<uint8_t>& moov) {
  constexpr uint32_t kFramesPerBlock = 64;
  struct Track {
    size_t end = 0;
    bool ima = false;
    std::vector<port::Atom> tables;
  };
  std::vector<Track> tracks;
  port::WalkAtoms(moov, [&](const port::Atom& atom) {
    if (atom.type == port::FourCC("trak")) tracks.push_back({atom.offset + atom.size, false, {}});
    if (tracks.empty() || atom.offset >= tracks.back().end) return;
    if (atom.type == port::FourCC("stsd") && atom.size >= 24 &&
        port::LoadU32BE(&moov[atom.offset + 20]) == port::FourCC("ima4")) {
      tracks.back().ima = true;
    }
    for (uint32_t table : {port::FourCC("stts"), port::FourCC("stsz"), port::FourCC("stsc")}) {
      if (atom.type == table && atom.size >= 20) tracks.back().tables.push_back(atom);
    }
  });
  for (const Track& track : tracks) {
    if (!track.ima) continue;
    for (const port::Atom& atom : track.tables) {
      uint8_t* p = &moov[atom.offset];
      const uint32_t count = port::LoadU32BE(p + 12);
      if (atom.type == port::FourCC("stsz")) {  // constant size, count: one byte, every frame
        port::StoreU32BE(p + 12, 1);
        port::StoreU32BE(p + 16, port::LoadU32BE(p + 16) * kFramesPerBlock);
        continue;
      }
      const size_t width = atom.type == port::FourCC("stts") ? 8 : 12;
      for (size_t i = 0; i < count && 16 + (i + 1) * width <= atom.size; ++i) {
        uint8_t* entry = p + 16 + i * width;
        if (width == 8) {  // (samples, duration) -> (frames, 1)
          port::StoreU32BE(entry, port::LoadU32BE(entry) * port::LoadU32BE(entry + 4));
          port::StoreU32BE(entry + 4, 1);
        } else {  // (first chunk, samples per chunk, description): frames per chunk
          port::StoreU32BE(entry + 4, port::LoadU32BE(entry + 4) * kFramesPerBlock);
        }
      }
    }
  }
}

std::optional<testing_support::MovieAtoms> MakeDiscMovie(const fs::path& work, const Clip& clip,
                                                         const DiscMovie& plan, double scale) {
  constexpr uint32_t kSoundtrackRate = 22050;
  const auto frames = static_cast<size_t>(plan.seconds * kSoundtrackRate);
  const fs::path raw = work / "soundtrack.raw";
  const fs::path movie = work / "movie.mov";
  if (!port::WriteFile(
          raw, testing_support::RawS16(testing_support::TestSignal(frames, plan.channels)))) {
    return std::nullopt;
  }
  // The clip's frames spread over the whole soundtrack, as many as the video budget buys.
  const double videoFrames =
      std::max(1.0, kVideoBytesPerMovie * scale / std::max(clip.bytesPerFrame, 1.0));
  const double frameSeconds = plan.seconds / videoFrames;
  const int status = testing_support::RunTool({"ffmpeg",       "-nostdin",
                                               "-v",           "error",
                                               "-stream_loop", "-1",
                                               "-itsscale",    std::to_string(frameSeconds),
                                               "-i",           clip.file.string(),
                                               "-f",           "s16le",
                                               "-ar",          std::to_string(kSoundtrackRate),
                                               "-ac",          std::to_string(plan.channels),
                                               "-i",           raw.string(),
                                               "-map",         "0:v",
                                               "-map",         "1:a",
                                               "-c:v",         "copy",
                                               "-c:a",         plan.audioCodec,
                                               "-t",           std::to_string(plan.seconds),
                                               "-f",           "mov",
                                               "-y",           movie.string()});
  if (status != 0) return std::nullopt;
  auto bytes = port::ReadFile(movie);
  if (!bytes) return std::nullopt;
  auto atoms = testing_support::SplitMovie(*bytes);
  if (atoms) UseFrameSamples(atoms->moov);
  return atoms;
}

// Sound k: IMA ADPCM, unsigned 8-bit or 16-bit, mostly mono, half a second to four seconds.
std::vector<uint8_t> DiscSound(int k) {
  const uint16_t rate = k % 2 ? 22050 : 11025;
  const uint8_t channels = k % 7 == 0 ? 2 : 1;
  const int encoding = k % 3;  // 0 IMA ADPCM, 1 8-bit PCM, 2 16-bit PCM
  const auto frames = static_cast<size_t>(rate * (0.5 + 0.5 * (k % 8)));
  const auto signal = testing_support::TestSignal(frames, channels);
  std::vector<uint8_t> data;
  for (size_t i = 0; i < signal.size(); ++i) {
    const auto u = static_cast<uint16_t>(signal[i]);
    if (encoding == 0 && i % 2 == 0) data.push_back(static_cast<uint8_t>(u >> 8));
    if (encoding == 1) data.push_back(static_cast<uint8_t>((u >> 8) ^ 0x80));
    if (encoding == 2)
      data.insert(data.end(), {static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)});
  }
  // Each sound its own bytes: the writer would share identical ones.
  data[0] = static_cast<uint8_t>(k);
  data[1] = static_cast<uint8_t>(k >> 8);
  const uint8_t bits = encoding == 0 ? 4 : encoding == 1 ? 8 : 16;
  return testing_support::SoundResource({rate,
                                         static_cast<uint32_t>(frames),
                                         bits,
                                         channels,
                                         static_cast<uint16_t>(encoding == 0 ? 1 : 0),
                                         data,
                                         {},
                                         {}});
}

int MakeDisc(const fs::path& folder, double megabytes) {
  const double scale = std::clamp(megabytes / kDiscMegabytes, 0.01, 1.0);
  const fs::path work = folder / "work";
  fs::create_directories(folder / "VRK");
  fs::create_directories(work);
  std::optional<Clip> clips[] = {MakeClip(work, "cinepak"), MakeClip(work, "qtrle")};
  if (!clips[0] || !clips[1]) {
    std::fprintf(stderr, "ffmpeg could not make the video clips\n");
    return 1;
  }
  int movie = 0;
  int sound = 0;
  uintmax_t total = 0;
  const int archives = static_cast<int>(std::size(kDiscMovies));
  for (int a = 0; a < archives; ++a) {
    testing_support::DiscArchive archive;
    for (int m = 0; m < kDiscMovies[a]; ++m, ++movie) {
      const DiscMovie plan = DiscMoviePlan(movie, scale);
      auto atoms = MakeDiscMovie(work, *clips[movie / 4 % 2], plan, scale);
      if (!atoms) {
        std::fprintf(stderr, "ffmpeg could not make movie %d\n", movie);
        return 1;
      }
      archive.AddMovie(static_cast<uint16_t>(m + 1), *atoms);
    }
    for (; sound < kDiscSounds * (a + 1) / archives; ++sound) {
      archive.Add(port::FourCC("tWAV"), static_cast<uint16_t>(1000 + sound), DiscSound(sound));
    }
    auto bytes = archive.Build();
    const fs::path path = folder / "VRK" / ("DISC" + std::to_string(a + 1) + ".VRK");
    if (!bytes || !port::WriteFile(path, *bytes)) {
      std::fprintf(stderr, "could not write %s\n", path.string().c_str());
      return 1;
    }
    total += bytes->size();
    std::printf("%s: %zu bytes\n", path.string().c_str(), bytes->size());
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  std::printf("disc: %d archives, %d movies, %d sounds, %ju bytes\n", archives, movie, sound,
              total);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string_view(argv[1]) == "--make-disc") {
    return MakeDisc(argv[2], argc >= 4 ? std::atof(argv[3]) : kDiscMegabytes);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The whole preparation over a disc copy made at test time: movies written by ffmpeg with every
// audio format the disc's movies use, and sound resources in each encoding, laid into archives
// the way the disc keeps them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <tuple>

#include "base/bytes.h"
#include "base/file_io.h"
#include "base/hash.h"
#include "formats/archive.h"
#include "formats/movie_manifest.h"
#include "prepare/prepare_assets.h"
#include "support/media_fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"

// Designated initializers name only the fields a case changes; GCC 12 warns about the rest.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace fs = std::filesystem;
using port::FourCC;
using testing_support::TempDir;
using Bytes = std::vector<uint8_t>;

// The soundtrack rate of every test movie, and the rate each prepared soundtrack WAV must report.
constexpr uint32_t kRate = 8000;
constexpr size_t kFrames = 3200;  // the video's 0.4 s
// Every manifest starts with this line, even one from a run that finds no movies. The movie lines
// built in the manifest test follow these columns.
constexpr std::string_view kManifestHeader =
    "; key(fnv1a64 of moov)  file  timescale  duration  loop  width  height\r\n";

// The expected conversion of float samples. NaN gives 0, values beyond ±1 clamp to ±32767, and the
// rest are multiplied by 32767 and truncated toward zero. So 0.5 gives 16383 and -2.0 gives
// -32767.
std::vector<int16_t> FromFloatRule(std::span<const float> values) {
  std::vector<int16_t> out;
  for (float v : values) {
    const double x = v;
    out.push_back(std::isnan(x) ? 0
                  : x < -1      ? -32767
                  : x > 1       ? 32767
                                : static_cast<int16_t>(x * 32767.0));
  }
  return out;
}

// channels and rate hold what the header says; canonical is true only when every header field
// matches a plain 16-bit PCM layout.
struct WavFile {
  uint16_t channels = 0;
  uint32_t rate = 0;
  std::vector<int16_t> samples;
  bool canonical = false;
};

// Reads a 44-byte header and checks RIFF and WAVE, a 16-byte fmt chunk of format 1, a byte rate of
// rate × channels × 2 (16000 for 8000 Hz mono), a block size of channels × 2, 16 bits, a data
// chunk right after, a RIFF size of data size + 36, and a data size equal to the file size minus
// 44. Samples are read as little-endian 16-bit values from byte 44 on, whatever the header says. A
// missing file, or one shorter than 44 bytes, gives an empty, non-canonical result.
WavFile ReadWav(const fs::path& path) {
  WavFile wav;
  auto bytes = port::ReadFile(path);
  if (!bytes || bytes->size() < 44) return wav;
  port::ByteReader r(*bytes);
  const bool riff = r.U32BE() == FourCC("RIFF");
  const uint32_t riffSize = r.U32LE();
  const bool wave = r.U32BE() == FourCC("WAVE") && r.U32BE() == FourCC("fmt ") && r.U32LE() == 16 &&
                    r.U16LE() == 1;
  wav.channels = r.U16LE();
  wav.rate = r.U32LE();
  const bool rates =
      r.U32LE() == wav.rate * wav.channels * 2 && r.U16LE() == wav.channels * 2 && r.U16LE() == 16;
  const bool data = r.U32BE() == FourCC("data");
  const uint32_t dataSize = r.U32LE();
  wav.canonical =
      riff && wave && rates && data && riffSize == dataSize + 36 && dataSize == bytes->size() - 44;
  for (size_t i = 44; i + 1 < bytes->size(); i += 2)
    wav.samples.push_back(static_cast<int16_t>((*bytes)[i] | (*bytes)[i + 1] << 8));
  return wav;
}

// One movie of the disc. id is its tMOV resource number, its spec's position plus one. expected is
// the soundtrack its prepared WAV must hold. storedMoov is filled only after the archives are
// built and read back.
struct MovieCase {
  std::string name;  // for messages
  std::string archive;
  uint16_t id = 0;
  Bytes source;                   // the file ffmpeg wrote
  Bytes storedMoov;               // the moov as the archive holds it
  std::vector<int16_t> expected;  // the soundtrack; empty for a movie without audio
  unsigned channels = 0;
};

// One sound resource, with the samples, channel count and rate its prepared WAV must have.
struct SoundCase {
  std::string name;
  uint16_t id = 0;
  std::vector<int16_t> expected;
  unsigned channels = 1;
  uint32_t rate = 0;
};

// The disc copy, made once per test program: "disc/VRK/DEMO.VRK" and "disc/VRK/deep/more.vrk".
struct Disc {
  TempDir dir{"tottles prepare"};
  fs::path data;
  std::vector<MovieCase> movies;
  std::vector<SoundCase> sounds;
  // Resources that the preparation must not turn into WAV files.
  size_t badSounds = 0;
  std::string error;  // empty when everything was made
};

// Writes movies with ffmpeg, splits each into moov and mdat, lays them with the sound resources
// into two archives, and writes those under disc/VRK. Each failure sets error and returns the disc
// built so far, so SetUp can report the reason.
std::unique_ptr<Disc> MakeDisc() {
  auto made = std::make_unique<Disc>();
  Disc& disc = *made;
  disc.data = disc.dir / "disc";
  const fs::path work = disc.dir / "work";
  fs::create_directories(disc.data / "VRK" / "deep");
  fs::create_directories(work);

  const auto mono = testing_support::TestSignal(kFrames, 1);
  const auto stereo = testing_support::TestSignal(kFrames, 2);
  // Floats at the conversion's edges: values beyond ±1, a NaN, and exactly ±1. The remaining
  // frames are filled with 0.25.
  std::vector<float> special = {
      1.5f, -2.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, -0.5f, 1.0f, -1.0f, 0.1f};
  special.resize(kFrames, 0.25f);
  Bytes specialRaw(special.size() * 4);
  std::memcpy(specialRaw.data(), special.data(), specialRaw.size());  // little-endian host

  // Maps every sample through rule, giving the expected soundtrack for codecs that cannot carry
  // the 16-bit input exactly.
  auto scaled = [](std::span<const int16_t> s, auto rule) {
    std::vector<int16_t> out;
    for (int16_t v : s)
      out.push_back(rule(v));
    return out;
  };
  struct Spec {
    std::string archive;
    std::string video;
    std::string codec;
    std::string rawFormat;
    Bytes raw;
    unsigned channels;
    std::vector<int16_t> expected;  // empty: ffmpeg's decode is the reference
  };
  // Nine movies: the first five go in DEMO, the rest in more, with ids 1 to 9 by position. The
  // last has no audio, so the disc holds 9 movies and 8 soundtracks. The pcm_u8 rule keeps only
  // the high byte: -1 >> 8 is -1, giving -256, and 300 gives 256.
  const std::vector<Spec> specs = {
      {"DEMO", "qtrle", "pcm_u8", "s16le", testing_support::RawS16(mono), 1,
       scaled(mono, [](int16_t v) { return static_cast<int16_t>((v >> 8) * 256); })},
      {"DEMO", "qtrle", "pcm_s16be", "s16le", testing_support::RawS16(stereo), 2, stereo},
      {"DEMO", "rawvideo", "pcm_s16le", "s16le", testing_support::RawS16(mono), 1, mono},
      {"DEMO", "qtrle", "pcm_f32be", "s16le", testing_support::RawS16(mono), 1,
       scaled(mono,
              [](int16_t v) {
                // The sample becomes the float v / 32768 and comes back as × 32767, truncated. So
                // 16384 gives 16383 and -32768 gives -32767.
                return static_cast<int16_t>(static_cast<double>(static_cast<float>(v) / 32768.0f) *
                                            32767.0);
              })},
      {"DEMO", "qtrle", "pcm_f32le", "f32le", specialRaw, 1, FromFloatRule(special)},
      {"more", "mjpeg", "pcm_s32be", "s16le", testing_support::RawS16(stereo), 2, stereo},
      {"more", "qtrle", "pcm_f64be", "f32le", specialRaw, 1, FromFloatRule(special)},
      {"more", "qtrle", "adpcm_ima_qt", "s16le", testing_support::RawS16(stereo), 2, {}},
      {"more", "qtrle", "", "", {}, 0, {}},
  };

  std::vector<testing_support::MovieSpec> movieSpecs;
  for (const Spec& spec : specs) {
    movieSpecs.push_back({spec.video, spec.codec, spec.rawFormat, spec.raw, kRate, spec.channels});
  }
  auto files = testing_support::MakeMovies(work, movieSpecs);
  if (!files) {
    disc.error = "ffmpeg could not write the movies";
    return made;
  }

  testing_support::DiscArchive demo;
  testing_support::DiscArchive more;
  std::vector<fs::path> references;  // movies whose soundtrack ffmpeg decodes for comparison
  for (size_t i = 0; i < specs.size(); ++i) {
    const Spec& spec = specs[i];
    const auto id = static_cast<uint16_t>(i + 1);
    auto atoms = testing_support::SplitMovie((*files)[i]);
    if (!atoms) {
      disc.error = "no moov and mdat in the " + spec.codec + " movie";
      return made;
    }
    // Only a movie with audio and no computed expectation, here the IMA ADPCM one, gets an ffmpeg
    // decode as its reference; its path in work is named movie<i>.mov.
    if (!spec.codec.empty() && spec.expected.empty()) {
      references.push_back(work / ("movie" + std::to_string(i) + ".mov"));
    }
    (spec.archive == "DEMO" ? demo : more).AddMovie(id, *atoms);
    // source keeps ffmpeg's whole file for the playback comparison. storedMoov is left empty here.
    disc.movies.push_back({spec.codec.empty() ? "no audio" : spec.codec,
                           spec.archive,
                           id,
                           (*files)[i],
                           {},
                           spec.expected,
                           spec.channels});
  }

  // Sound resources: PCM in both depths, and IMA ADPCM from ffmpeg's kvag encoder (its
  // adpcm_ima_ssi codec shares the tables, nibble order and channel alternation).
  const std::string kvagMono = (work / "mono.kvg").string();
  const std::string kvagStereo = (work / "stereo.kvg").string();
  // The ADPCM sources are the first 2000 mono samples and the first 4000 stereo values (2000
  // frames), written as raw 16-bit input for ffmpeg.
  if (!port::WriteFile(work / "mono.raw", testing_support::RawS16(std::span(mono).first(2000))) ||
      !port::WriteFile(work / "stereo.raw",
                       testing_support::RawS16(std::span(stereo).first(4000)))) {
    disc.error = "the raw sound samples could not be written";
    return made;
  }
  // One ffmpeg run encodes both raw files at 11025 Hz, each input mapped to its own kvag output.
  if (testing_support::RunTool({"ffmpeg", "-nostdin", "-v",      "error",
                                "-f",     "s16le",    "-ar",     "11025",
                                "-ac",    "1",        "-i",      (work / "mono.raw").string(),
                                "-f",     "s16le",    "-ar",     "11025",
                                "-ac",    "2",        "-i",      (work / "stereo.raw").string(),
                                "-map",   "0:a",      "-acodec", "adpcm_ima_ssi",
                                "-f",     "kvag",     "-y",      kvagMono,
                                "-map",   "1:a",      "-acodec", "adpcm_ima_ssi",
                                "-f",     "kvag",     "-y",      kvagStereo}) != 0) {
    disc.error = "ffmpeg could not write IMA ADPCM";
    return made;
  }
  references.push_back(kvagMono);
  references.push_back(kvagStereo);
  // The decodes come back in the order given: the movie references first, then the mono and stereo
  // kvag files. The loop below and the two lines after it hand them out in that same order.
  auto decoded = testing_support::DecodeAudio(work, references);
  if (!decoded || decoded->size() != references.size()) {
    disc.error = "ffmpeg could not decode the references";
    return made;
  }
  size_t next = 0;
  for (MovieCase& c : disc.movies) {
    if (c.name != "no audio" && c.expected.empty()) c.expected = (*decoded)[next++];
  }
  const std::vector<int16_t> adpcmMono = (*decoded)[next++];
  const std::vector<int16_t> adpcmStereo = (*decoded)[next++];
  auto codes = [](const std::string& kvag) {
    auto bytes = port::ReadFile(port::PathFromUtf8(kvag));  // minus its 14-byte header
    return bytes && bytes->size() > 14 ? Bytes(bytes->begin() + 14, bytes->end()) : Bytes();
  };
  const Bytes monoCodes = codes(kvagMono);
  const Bytes stereoCodes = codes(kvagStereo);
  // The sizes confirm the decode yields exactly as many values as were encoded.
  if (monoCodes.empty() || stereoCodes.empty() || adpcmMono.size() != 2000 ||
      adpcmStereo.size() != 4000) {
    disc.error = "unexpected IMA ADPCM reference";
    return made;
  }
  using testing_support::SoundResource;
  Bytes pcm8;
  std::vector<int16_t> pcm8Expected;
  // Every 8-bit value appears once, read as unsigned with 128 as silence: 0 gives -32768, 128
  // gives 0 and 255 gives 32512.
  for (int i = 0; i < 256; ++i) {
    pcm8.push_back(static_cast<uint8_t>(i));
    pcm8Expected.push_back(static_cast<int16_t>((i - 128) * 256));
  }
  Bytes pcm16;
  // The first 600 stereo values (300 frames) as big-endian bytes, high byte first.
  for (int16_t s : std::span(stereo).first(600)) {
    pcm16.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    pcm16.push_back(static_cast<uint8_t>(s & 0xFF));
  }
  demo.Add(FourCC("tWAV"), 10, SoundResource({.rate = 11025, .bits = 8, .data = pcm8}));
  disc.sounds.push_back({"pcm8", 10, pcm8Expected, 1, 11025});
  demo.Add(FourCC("tWAV"), 11,
           SoundResource({.rate = 22050, .bits = 16, .channels = 2, .data = pcm16}));
  disc.sounds.push_back(
      {"pcm16", 11, std::vector<int16_t>(stereo.begin(), stereo.begin() + 600), 2, 22050});
  // sampleCount 1999 is one below the 2000 samples the codes decode to, so the prepared sound must
  // end one sample early.
  more.Add(FourCC("tWAV"), 12,
           SoundResource({.rate = 11025, .sampleCount = 1999, .encoding = 1, .data = monoCodes}));
  disc.sounds.push_back({"adpcm mono, cut", 12,
                         std::vector<int16_t>(adpcmMono.begin(), adpcmMono.begin() + 1999), 1,
                         11025});
  more.Add(FourCC("tWAV"), 13,
           SoundResource({.rate = 11025, .channels = 2, .encoding = 1, .data = stereoCodes}));
  disc.sounds.push_back({"adpcm stereo", 13, adpcmStereo, 2, 11025});
  // Ids 14 and 15 are malformed resources, one in each archive. They make the two problems of the
  // info line and produce no WAV.
  demo.Add(FourCC("tWAV"), 14, SoundResource({.bits = 8, .encoding = 3, .data = {1, 2}}));
  more.Add(FourCC("tWAV"), 15, Bytes{'V', 'R', 'R', 'K', 0, 0, 0, 12, 'J', 'U', 'N', 'K'});
  disc.badSounds = 2;
  // Stray "moov" and "mdat" bytes in a picture: a moov without chunk offsets and an mdat too
  // small to hold any movie's chunks.
  port::ByteWriter stray;
  // A 16-byte moov (an 8-byte header plus 8 zero bytes) and a 12-byte mdat (a header plus 4 zero
  // bytes), stored as picture 1. The expected counts show that they yield no movie and no problem.
  stray.U32BE(16);
  stray.Text("moov");
  stray.Zeros(8);
  stray.U32BE(12);
  stray.Text("mdat");
  stray.Zeros(4);
  demo.Add(FourCC("tBMP"), 1, stray.Take());

  auto demoBytes = demo.Build();
  auto moreBytes = more.Build();
  if (!demoBytes || !moreBytes || !port::WriteFile(disc.data / "VRK" / "DEMO.VRK", *demoBytes) ||
      !port::WriteFile(disc.data / "VRK" / "deep" / "more.vrk", *moreBytes)) {
    disc.error = "cannot build the archives";
    return made;
  }
  // Each moov is read back from the built archive, because the manifest key hashes the bytes as
  // the archive holds them.
  for (MovieCase& c : disc.movies) {
    const fs::path path = c.archive == "DEMO" ? disc.data / "VRK" / "DEMO.VRK"
                                              : disc.data / "VRK" / "deep" / "more.vrk";
    varrok::Archive archive;
    if (!archive.Open(path.string())) {
      disc.error = "the archive reader refuses " + path.string();
      return made;
    }
    c.storedMoov = archive.ReadResource(*archive.Find(FourCC("tMOV"), c.id));
  }
  return made;
}

// Built on first use and kept for the whole program, shared by every PrepareAssets test. Those
// tests read disc.data but must not change it, which is why the in-place test copies it first.
const Disc& TheDisc() {
  static const std::unique_ptr<Disc> disc = MakeDisc();
  return *disc;
}

// The archive offset of a movie's moov: where its tMOV resource starts.
size_t MoovOffset(const Disc& disc, const MovieCase& c) {
  const fs::path path = c.archive == "DEMO" ? disc.data / "VRK" / "DEMO.VRK"
                                            : disc.data / "VRK" / "deep" / "more.vrk";
  varrok::Archive archive;
  // An archive that cannot be opened gives offset 0.
  if (!archive.Open(path.string())) return 0;
  return archive.Find(FourCC("tMOV"), c.id)->offset;
}

// The prepared movie's base name: the archive name, then the moov offset in eight hex digits.
// Offset 0x1a2c in DEMO gives "DEMO_00001a2c".
std::string MovieName(const Disc& disc, const MovieCase& c) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "_%08zx", MoovOffset(disc, c));
  return c.archive + hex;
}

// Rewinds first, because PrepareAssets leaves the file position at the end of what it wrote.
std::string ReadStream(FILE* stream) {
  std::string text;
  std::rewind(stream);
  char buffer[512];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
    text.append(buffer, n);
  return text;
}

struct PrepareRun {
  bool result = false;
  std::string info;
  std::string errors;
  std::vector<std::tuple<int, int, std::string>> progress;
};

// Progress calls are recorded in order. The callback returns false when done equals stopAt, which
// stops the run; the default of -1 never matches. Both streams are temporary files, so their text
// can be compared after the run.
PrepareRun Prepare(const std::string& data, const std::string& out, int stopAt = -1) {
  PrepareRun run;
  FILE* info = std::tmpfile();
  FILE* errors = std::tmpfile();
  run.result = port::PrepareAssets(
      data, out,
      [&](int done, int total, std::string_view name) {
        run.progress.emplace_back(done, total, std::string(name));
        return done != stopAt;
      },
      info, errors);
  run.info = ReadStream(info);
  run.errors = ReadStream(errors);
  std::fclose(info);
  std::fclose(errors);
  return run;
}

class PrepareAssets : public testing::Test {
 protected:
  // A disc that could not be made fails every test here with its reason, and the fatal assert in
  // SetUp skips the test body.
  void SetUp() override { ASSERT_EQ(TheDisc().error, ""); }
  const Disc& disc = TheDisc();
  // Each test gets a fresh output folder.
  TempDir out{"tottles prepared"};
};

TEST_F(PrepareAssets, WritesEveryMovieSoundtrackAndSound) {
  const PrepareRun run = Prepare(disc.data.string(), out.Str());
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.info, "prepare: 2 archives, 9 movies (8 soundtracks), 4 sounds, 2 problems\n");
  EXPECT_EQ(run.errors, "");
  // One call per archive as it starts, with done counting the archives finished so far, then one
  // final call with an empty name.
  const std::vector<std::tuple<int, int, std::string>> progress = {
      {0, 2, "DEMO"}, {1, 2, "more"}, {2, 2, ""}};
  EXPECT_EQ(run.progress, progress);

  for (const MovieCase& c : disc.movies) {
    SCOPED_TRACE(c.name);
    const std::string name = MovieName(disc, c);
    const fs::path mov = out / "movies" / (name + ".mov");
    ASSERT_TRUE(fs::exists(mov)) << mov;
    const fs::path wav = out / "movies" / (name + ".wav");
    if (c.expected.empty()) {
      EXPECT_FALSE(fs::exists(wav));
      continue;
    }
    const WavFile soundtrack = ReadWav(wav);
    EXPECT_TRUE(soundtrack.canonical);
    EXPECT_EQ(soundtrack.rate, kRate);
    EXPECT_EQ(soundtrack.channels, c.channels);
    EXPECT_EQ(soundtrack.samples, c.expected);
  }
  for (const SoundCase& s : disc.sounds) {
    SCOPED_TRACE(s.name);
    // Sound files are named after the archive in capitals and the resource id. Ids 10, 11 and 14
    // are in DEMO; 12, 13 and 15 are in more.
    const std::string archive = s.id <= 11 || s.id == 14 ? "DEMO" : "MORE";
    const WavFile wav = ReadWav(out / "sounds" / (archive + "_" + std::to_string(s.id) + ".wav"));
    EXPECT_TRUE(wav.canonical);
    EXPECT_EQ(wav.rate, s.rate);
    EXPECT_EQ(wav.channels, s.channels);
    EXPECT_EQ(wav.samples, s.expected);
  }
  // The two malformed resources must leave no file.
  EXPECT_FALSE(fs::exists(out / "sounds" / "DEMO_14.wav"));
  EXPECT_FALSE(fs::exists(out / "sounds" / "MORE_15.wav"));
}

TEST_F(PrepareAssets, ManifestListsEachMovieUnderItsStoredMoovKey) {
  ASSERT_TRUE(Prepare(disc.data.string(), out.Str()).result);
  std::string expected(kManifestHeader);
  for (const MovieCase& c : disc.movies) {
    // mvhd is the moov's first child; 32 x 24 is the test pattern's size.
    ASSERT_EQ(port::LoadU32BE(&c.storedMoov[12]), FourCC("mvhd"));
    char line[256];
    // Each line holds the 64-bit FNV-1a hash of the stored moov in 16 hex digits, the movie name
    // with .mp4, the timescale, the duration, loop 0 and the 32 × 24 size, in the disc's movie
    // order.
    std::snprintf(line, sizeof line, "%016llx %s.mp4 %u %u 0 32 24\r\n",
                  static_cast<unsigned long long>(port::Fnv1a64(c.storedMoov)),
                  MovieName(disc, c).c_str(), port::LoadU32BE(&c.storedMoov[28]),
                  port::LoadU32BE(&c.storedMoov[32]));
    expected += line;
  }
  EXPECT_EQ(testing_support::ReadText(out / "movies" / "movies.manifest"), expected);
  EXPECT_TRUE(port::IsPrepared(out.Str()));

  // The game's reader takes every line back.
  const varrok::MovieManifest manifest = varrok::ParseMovieManifest(expected);
  EXPECT_EQ(manifest.size(), disc.movies.size());
}

TEST_F(PrepareAssets, MoviesPlayAsTheSourceFilesDo) {
  ASSERT_TRUE(Prepare(disc.data.string(), out.Str()).result);
  // Every video frame (and the audio) of the written movie hashes as in the file ffmpeg wrote:
  // the rewritten chunk offsets find the same media data. One ffmpeg run hashes them all.
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-xerror"};
  std::vector<std::pair<fs::path, fs::path>> hashes;  // written, source
  for (const MovieCase& c : disc.movies) {
    const fs::path source = out / (std::to_string(c.id) + "_source.mov");
    ASSERT_TRUE(port::WriteFile(source, c.source));
    const fs::path written = out / "movies" / (MovieName(disc, c) + ".mov");
    // Inputs alternate: case i's written movie is input 2i and its source is input 2i + 1. Each is
    // mapped to its own framemd5 file below.
    argv.insert(argv.end(), {"-i", written.string(), "-i", source.string()});
    hashes.emplace_back(out / (std::to_string(c.id) + "w.md5"),
                        out / (std::to_string(c.id) + "o.md5"));
  }
  for (size_t i = 0; i < hashes.size(); ++i) {
    argv.insert(argv.end(), {"-map", std::to_string(2 * i), "-f", "framemd5", "-y",
                             hashes[i].first.string(), "-map", std::to_string(2 * i + 1), "-f",
                             "framemd5", "-y", hashes[i].second.string()});
  }
  ASSERT_EQ(testing_support::RunTool(argv), 0);
  for (size_t i = 0; i < hashes.size(); ++i) {
    SCOPED_TRACE(disc.movies[i].name);
    const std::string written = testing_support::ReadText(hashes[i].first);
    const std::string source = testing_support::ReadText(hashes[i].second);
    ASSERT_NE(written.find("\n0,"), std::string::npos) << written;
    // The comparison starts at the first line of stream 0, skipping the header lines above it.
    EXPECT_EQ(written.substr(written.find("\n0,")), source.substr(source.find("\n0,")));
  }
}

TEST_F(PrepareAssets, EmptyOutputFolderMeansTheDataFolder) {
  TempDir copy{"tottles prepare in place"};
  // The run writes into the data folder, so it works on a copy and the shared disc stays
  // unchanged.
  fs::copy(disc.data, copy.Path(), fs::copy_options::recursive);
  const PrepareRun run = Prepare(copy.Str(), "");
  EXPECT_TRUE(run.result);
  EXPECT_TRUE(port::IsPrepared(copy.Str()));
}

TEST_F(PrepareAssets, OutputFolderThatLooksLikeAnAddressIsAFolder) {
  // A relative folder "http:127.0.0.1" must not send the soundtrack decoder to the network.
  const fs::path here = fs::current_path();
  // The current folder moves to out, so the relative folder lands inside it. It is restored right
  // after the run, so later tests resolve relative paths as before.
  fs::current_path(out.Path());
  const PrepareRun run = Prepare(disc.data.string(), "http:127.0.0.1");
  fs::current_path(here);
  EXPECT_EQ(run.info, "prepare: 2 archives, 9 movies (8 soundtracks), 4 sounds, 2 problems\n");
  EXPECT_TRUE(port::IsPrepared((out / "http:127.0.0.1").string()));
}

TEST_F(PrepareAssets, SecondRunOverwritesAndRewritesTheManifest) {
  ASSERT_TRUE(Prepare(disc.data.string(), out.Str()).result);
  // The second run must replace this corrupted manifest.
  testing_support::WriteText(out / "movies" / "movies.manifest", "stale");
  ASSERT_TRUE(Prepare(disc.data.string(), out.Str()).result);
  EXPECT_EQ(testing_support::ReadText(out / "movies" / "movies.manifest")
                .substr(0, kManifestHeader.size()),
            kManifestHeader);
}

TEST_F(PrepareAssets, StoppedRunWritesNoManifest) {
  // stopAt 1 stops at the second progress call, just before more. Only DEMO's five movies, its two
  // good sounds and its one malformed sound are counted.
  const PrepareRun run = Prepare(disc.data.string(), out.Str(), 1);
  EXPECT_FALSE(run.result);
  const std::vector<std::tuple<int, int, std::string>> progress = {{0, 2, "DEMO"}, {1, 2, "more"}};
  EXPECT_EQ(run.progress, progress);
  EXPECT_FALSE(fs::exists(out / "movies" / "movies.manifest"));
  EXPECT_TRUE(fs::exists(out / "sounds" / "DEMO_10.wav")) << "the first archive was done";
  EXPECT_FALSE(fs::exists(out / "sounds" / "MORE_12.wav"));
  EXPECT_EQ(run.info, "prepare: 2 archives, 5 movies (5 soundtracks), 2 sounds, 1 problems\n");
}

TEST_F(PrepareAssets, UnwritableOutputCountsProblems) {
  // "movies" and "sounds" are files, so nothing can be written below them (also as root).
  testing_support::WriteText(out / "movies", "");
  testing_support::WriteText(out / "sounds", "");
  const PrepareRun run = Prepare(disc.data.string(), out.Str());
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.info, "prepare: 2 archives, 0 movies (0 soundtracks), 0 sounds, 16 problems\n");
  EXPECT_FALSE(port::IsPrepared(out.Str()));
}

// Every file under a folder with its bytes, by relative path.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = testing_support::ReadText(entry.path());
    }
  }
  return files;
}

TEST_F(PrepareAssets, GameAndToolPrintAndWriteTheSame) {
  TempDir runtime;
  testing_support::ProcessOptions options;
  // The game runs with a private runtime folder and SDL's dummy video driver, so it needs no
  // display.
  options.env["XDG_RUNTIME_DIR"] = runtime.Str();
  options.env["SDL_VIDEODRIVER"] = std::string("dummy");
  const std::string game = (out / "game").string();
  const std::string tool = (out / "tool").string();
  auto fromGame = testing_support::RunProcess(
      {TOTTLES_EXE, "--data", disc.data.string(), "--prepare", game}, options);
  auto fromTool = testing_support::RunProcess({VRK_EXE, "prepare", disc.data.string(), tool});
  // Both programs print one progress line per archive, with the counts padded to three places,
  // then the summary line.
  const std::string lines =
      "[  0/  2] DEMO\n"
      "[  1/  2] more\n"
      "[  2/  2] \n"
      "prepare: 2 archives, 9 movies (8 soundtracks), 4 sounds, 2 problems\n";
  EXPECT_EQ(fromGame.out, lines);
  EXPECT_EQ(fromTool.out, lines);
  EXPECT_EQ(fromGame.err, "");
  EXPECT_EQ(fromTool.err, "");
  EXPECT_EQ(fromGame.exitCode, 0);
  EXPECT_EQ(fromTool.exitCode, 0);
  const auto files = Tree(game);
  // 9 movies, 8 soundtracks, one manifest and 4 sounds.
  EXPECT_EQ(files.size(), 9u + 8u + 1u + 4u);
  EXPECT_TRUE(files == Tree(tool)) << "the two outputs differ";

  // A folder without archives ends with exit code 1; a prepare with only one folder argument ends
  // with 2.
  auto failing = testing_support::RunProcess({VRK_EXE, "prepare", runtime.Str(), tool});
  EXPECT_EQ(failing.exitCode, 1);
  EXPECT_EQ(failing.err, "prepare: no .VRK archives under " + runtime.Str() + "\n");
  EXPECT_EQ(testing_support::RunProcess({VRK_EXE, "prepare", tool}).exitCode, 2);
}

// A movie whose media data and soundtrack are each larger than the blocks the preparation copies
// and writes them in: every block boundary must keep every byte and sample.
TEST(PrepareAssetsLarge, MediaDataAndSoundtrackLargerThanOneBlockArriveWhole) {
  constexpr uint32_t kLongRate = 22050;
  // 22050 × 13 = 286650 frames of 2 × 2 bytes make 1,146,600 bytes, above the 1,048,576 bytes of 1
  // MiB.
  const size_t frames = kLongRate * 13;  // 1.1 MB of 16-bit stereo, past 1 MiB
  TempDir dir{"tottles prepare large"};
  const auto stereo = testing_support::TestSignal(frames, 2);
  const std::vector<testing_support::MovieSpec> specs = {
      {"qtrle", "pcm_s16be", "s16le", testing_support::RawS16(stereo), kLongRate, 2}};
  auto files = testing_support::MakeMovies(dir.Path(), specs);
  ASSERT_TRUE(files);
  auto atoms = testing_support::SplitMovie(files->front());
  ASSERT_TRUE(atoms);
  ASSERT_GT(atoms->mdat.size(), size_t{1} << 20);
  testing_support::DiscArchive archive;
  archive.AddMovie(1, *atoms);
  // A small sound resource, counted as the run's one sound.
  archive.Add(FourCC("tWAV"), 2, testing_support::SoundResource({.bits = 8, .data = {1, 2}}));
  auto bytes = archive.Build();
  ASSERT_TRUE(bytes);
  fs::create_directories(dir / "disc");
  ASSERT_TRUE(port::WriteFile(dir / "disc" / "BIG.VRK", *bytes));

  const PrepareRun run = Prepare((dir / "disc").string(), (dir / "out").string());
  EXPECT_EQ(run.info, "prepare: 1 archives, 1 movies (1 soundtracks), 1 sounds, 0 problems\n");
  std::vector<std::string> movies;
  for (const auto& entry : fs::directory_iterator(dir / "out" / "movies")) {
    if (entry.path().extension() == ".mov") movies.push_back(entry.path().string());
  }
  ASSERT_EQ(movies.size(), 1u);
  auto written = port::ReadFile(port::PathFromUtf8(movies[0]));
  ASSERT_TRUE(written);
  // The written movie is the moov followed by the mdat, so its size is exactly their sum.
  ASSERT_EQ(written->size(), atoms->moov.size() + atoms->mdat.size());
  EXPECT_TRUE(std::equal(atoms->mdat.begin(), atoms->mdat.end(),
                         written->begin() + static_cast<ptrdiff_t>(atoms->moov.size())))
      << "the media data follows the moov unchanged";
  const WavFile soundtrack = ReadWav(fs::path(movies[0]).replace_extension(".wav"));
  EXPECT_TRUE(soundtrack.canonical);
  EXPECT_EQ(soundtrack.rate, kLongRate);
  EXPECT_EQ(soundtrack.channels, 2);
  // The soundtrack must match the 16-bit input sample for sample.
  EXPECT_EQ(soundtrack.samples, stereo);
}

TEST(PrepareAssetsWithout, ArchivesWritesNothingButTheFolders) {
  TempDir data;
  TempDir out;
  // The only archive lies four folders deep, beyond the two levels searched, so none is found. The
  // run still creates empty movies and sounds folders and prints no summary.
  testing_support::WriteText(data / "VRK" / "a" / "b" / "c" / "DEEP.VRK", "too deep");
  const PrepareRun run = Prepare(data.Str(), out.Str());
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.errors, "prepare: no .VRK archives under " + data.Str() + "\n");
  EXPECT_EQ(run.info, "");
  EXPECT_TRUE(run.progress.empty());
  EXPECT_TRUE(fs::is_empty(out / "movies"));
  EXPECT_TRUE(fs::is_empty(out / "sounds"));
}

TEST(PrepareAssetsWithout, ArchivesThatAreNotArchivesAreReadAndGiveNothing) {
  TempDir data;
  TempDir out;
  // A .VRK file with no real archive content still counts as an archive. The run reports failure
  // yet writes a manifest holding only the header.
  testing_support::WriteText(data / "JUNK.VRK", "VRRK but nothing else moov mdat");
  const PrepareRun run = Prepare(data.Str(), out.Str());
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.info, "prepare: 1 archives, 0 movies (0 soundtracks), 0 sounds, 0 problems\n");
  EXPECT_EQ(testing_support::ReadText(out / "movies" / "movies.manifest"), kManifestHeader);
}

TEST(Archives, TwoLevelsDeepSortedByUpperCasedName) {
  TempDir data;
  // Only .VRK names in any letter case count, in the data folder or up to two folders below it.
  // ".VRK", "C.VRKX", the text file, the folder DIR.VRK and the file three levels down are all
  // left out.
  for (const char* file : {"b.vrk", "VRK/AB.VRK", "VRK/x/A.Vrk", "VRK/x/y/TOODEEP.VRK", ".VRK",
                           "C.VRKX", "NOTES.TXT"}) {
    testing_support::WriteText(data / file, "");
  }
  fs::create_directories(data / "DIR.VRK");
  // Sorting uses the upper-cased file name, not the path: A.VRK, AB.VRK, B.VRK. So the deepest
  // file comes first.
  const std::vector<std::string> expected = {
      (data / "VRK/x/A.Vrk").string(), (data / "VRK/AB.VRK").string(), (data / "b.vrk").string()};
  EXPECT_EQ(port::Archives(data.Str()), expected);
}

// The manifest must be a regular file, and sounds must hold at least one entry; an empty file
// named X_1.wav is enough.
TEST(IsPrepared, NeedsTheManifestAndSomeSound) {
  TempDir a;
  EXPECT_FALSE(port::IsPrepared(a.Str()));
  testing_support::WriteText(a / "movies" / "movies.manifest", "");
  fs::create_directories(a / "sounds");
  EXPECT_FALSE(port::IsPrepared(a.Str())) << "sounds is empty";
  testing_support::WriteText(a / "sounds" / "X_1.wav", "");
  EXPECT_TRUE(port::IsPrepared(a.Str()));
  fs::remove(a / "movies" / "movies.manifest");
  fs::create_directories(a / "movies" / "movies.manifest");
  EXPECT_FALSE(port::IsPrepared(a.Str())) << "the manifest must be a file";
}

}  // namespace

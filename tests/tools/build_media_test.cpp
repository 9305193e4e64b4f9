// vrk build's sounds and movies: what it stores must come back out of the first-run
// preparation as the files it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/file_io.h"
#include "formats/archive.h"
#include "movies/quicktime.h"
#include "movies/video_decoder.h"
#include "prepare/prepare_assets.h"
#include "support/media_fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wav_fixtures.h"

namespace varrok {
namespace {

using testing_support::RunProcess;
using testing_support::TempDir;
using testing_support::WriteText;

// Builds the manifest into VRK/M.VRK. Each test creates the VRK folder first, and the preparation
// is later run on the test folder that holds it.
testing_support::ProcessResult Build(const TempDir& dir, const std::string& manifest) {
  WriteText(dir / "m.json", manifest);
  return RunProcess(
      {VRK_EXE, "build", (dir / "m.json").string(), (dir / "VRK" / "M.VRK").string()});
}

// Reads a WAV as 16-bit samples, assuming the canonical 44-byte header and a host whose byte order
// matches the file's little-endian samples. A missing or shorter file gives no samples, and an odd
// trailing byte is dropped.
std::vector<int16_t> WavSamples(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = port::ReadFile(path).value_or(std::vector<uint8_t>{});
  std::vector<int16_t> samples(bytes.size() < 44 ? 0 : (bytes.size() - 44) / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

// Every sample time's picture of a movie file, decoded by the game's own decoder.
std::vector<std::vector<uint8_t>> Pictures(const std::string& path, int frames) {
  // Frames are requested 120 time units apart. Decoding stops at the first time with no picture,
  // so a short result means the movie ended or failed to decode.
  qtshim::CompositeDecoder decoder;
  std::vector<std::vector<uint8_t>> pictures;
  if (!decoder.Open(path)) return pictures;
  for (int i = 0; i < frames; ++i) {
    const std::optional<qtshim::VideoImage> image = decoder.FrameAt(i * 120);  // 5 a second
    if (!image) break;
    // Copies pitch times height bytes: whole rows, including any padding past the visible width.
    pictures.emplace_back(image->pixels, image->pixels + size_t{image->pitch} * image->height);
  }
  return pictures;
}

TEST(VrkBuildMedia, SoundsAndMoviesComeBackOutOfThePreparation) {
  TempDir dir;
  std::filesystem::create_directories(dir / "VRK");
  // One 16-bit stereo WAV and one 8-bit mono WAV, both made from test signals.
  const std::vector<int16_t> stereo = testing_support::TestSignal(3000, 2);
  testing_support::WriteBytes(dir / "stereo.wav",
                              testing_support::WavBytes({22050, 2, 16}, stereo));
  const std::vector<int16_t> mono = testing_support::TestSignal(1001, 1);
  testing_support::WriteBytes(dir / "mono8.wav", testing_support::WavBytes({11025, 1, 8}, mono));
  // Two movies, so that the second one's media data does not start where the first one's did.
  std::vector<testing_support::MovieSpec> specs(2);
  // The second movie carries a 16-bit big-endian PCM soundtrack, the one soundtrack counted in the
  // preparation's summary.
  specs[1].audioCodec = "pcm_s16be";
  specs[1].raw = testing_support::RawS16(testing_support::TestSignal(3200, 1));
  const auto movies = testing_support::MakeMovies(dir.Path(), specs);
  ASSERT_TRUE(movies);
  // The ZZZZ entry stores a file under a type outside movies and sounds, and the summary below
  // still counts exactly two of each.
  const auto result = Build(dir, R"({
    "sounds": [{"id": 3, "wav": "stereo.wav"}, {"id": 4, "name": "eight", "wav": "mono8.wav"}],
    "movies": [{"id": 1, "file": "movie0.mov"}, {"id": 2, "name": "talkie", "file": "movie1.mov"}],
    "files": [{"type": "ZZZZ", "id": 1, "file": "mono8.wav"}]
  })");
  ASSERT_EQ(result.exitCode, 0) << result.err;

  Archive archive;
  ASSERT_TRUE(archive.Open((dir / "VRK" / "M.VRK").string()));
  EXPECT_NE(archive.Find(kTagMovie, 1), nullptr);
  EXPECT_EQ(archive.Find(kTagMovie, 2)->name, "talkie");
  EXPECT_EQ(archive.Find(kTagSound, 4)->name, "eight");

  testing::internal::CaptureStdout();
  // PrepareAssets prints its summary to stdout, which is captured here to check the counts.
  const bool prepared = port::PrepareAssets(dir.Str(), (dir / "out").string(), {});
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(prepared) << out;
  EXPECT_NE(out.find("2 movies (1 soundtracks), 2 sounds, 0 problems"), std::string::npos) << out;

  EXPECT_EQ(WavSamples(dir / "out" / "sounds" / "M_3.wav"), stereo);
  // 8-bit samples stay 8-bit: the preparation widens their high byte.
  std::vector<int16_t> high(mono);
  // Worked example: s = -300 (0xFED4) is stored as (-300 >> 8) + 128 = 126, and the expected
  // widened value is -512 (0xFE00), the same as s & 0xFF00.
  for (int16_t& s : high)
    s = static_cast<int16_t>(s & 0xFF00);
  // The size grows by one byte per sample for the 1001 samples, so the resource keeps them 8-bit
  // instead of widening them.
  EXPECT_EQ(archive.Find(kTagSound, 4)->size, 12u + 8 + 20 + 1001 + 1);
  EXPECT_EQ(WavSamples(dir / "out" / "sounds" / "M_4.wav"), high);

  // Each prepared movie shows the pictures of the file it was built from.
  int checked = 0;
  // The preparation chooses the movie file names, so each .mov is checked by its content rather
  // than by its name.
  for (const auto& entry : std::filesystem::directory_iterator(dir / "out" / "movies")) {
    if (entry.path().extension() != ".mov") continue;
    const std::vector<std::vector<uint8_t>> pictures = Pictures(entry.path().string(), 2);
    ASSERT_EQ(pictures.size(), 2u) << entry.path();
    // Both sources show the same test pattern.
    EXPECT_EQ(pictures, Pictures((dir / "movie0.mov").string(), 2)) << entry.path();
    ++checked;
  }
  // Both movies came out, not one of them counted twice.
  EXPECT_EQ(checked, 2);
  EXPECT_TRUE(std::filesystem::exists(dir / "out" / "movies" / "movies.manifest"));
}

// The second video track, a 16x16 green square, is placed at 40, 30 on layer -2 with colour key
// #00ff02, which reads back as green 0xFF and blue 0x02. The first track keeps position 0 and has
// no key.
TEST(VrkBuildMedia, TracksArePlacedKeyedAndLayered) {
  TempDir dir;
  std::filesystem::create_directories(dir / "VRK");
  const int made =
      testing_support::RunTool({"ffmpeg", "-nostdin",
                                "-v",     "error",
                                "-f",     "lavfi",
                                "-i",     "testsrc=size=64x48:rate=5:duration=0.4",
                                "-f",     "lavfi",
                                "-i",     "color=c=0x00FF00:size=16x16:rate=5:duration=0.4",
                                "-map",   "0:v",
                                "-map",   "1:v",
                                "-c:v",   "qtrle",
                                "-f",     "mov",
                                "-y",     (dir / "two.mov").string()});
  ASSERT_EQ(made, 0);
  const auto result = Build(dir, R"({"movies": [{"id": 5, "file": "two.mov", "tracks": [
    {"track": 2, "at": [40, 30], "layer": -2, "transparent": "#00ff02"}]}]})");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  Archive archive;
  ASSERT_TRUE(archive.Open((dir / "VRK" / "M.VRK").string()));
  // ScanTracks reads the track settings from the stored moov resource itself.
  const std::vector<uint8_t> moov = archive.ReadResource(*archive.Find(kTagMovie, 5));
  const std::vector<qtshim::TrackSummary> tracks = qtshim::ScanTracks(moov);
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].x, 0);
  EXPECT_FALSE(tracks[0].transparent);
  EXPECT_EQ(tracks[1].x, 40);
  EXPECT_EQ(tracks[1].y, 30);
  EXPECT_EQ(tracks[1].layer, -2);
  EXPECT_TRUE(tracks[1].transparent);
  EXPECT_EQ(tracks[1].keyGreen, 0xFF);
  EXPECT_EQ(tracks[1].keyBlue, 0x02);
  // The media data follows in the archive where the chunk offsets say.
  const ResourceEntry* data = archive.Find(port::FourCC("MDAT"), 5);
  ASSERT_NE(data, nullptr);
  const std::vector<uint8_t> mdat = archive.ReadResource(*data);
  // The MDAT resource holds a whole atom: a 4-byte size, then the type.
  EXPECT_EQ(std::string(mdat.begin() + 4, mdat.begin() + 8), "mdat");
}

// ffmpeg's decode of every stream of a movie, one checksum line per frame.
std::string DecodedFrames(const std::filesystem::path& movie) {
  // Runs ffmpeg through env so it is found on the PATH. On failure the returned text carries
  // ffmpeg's error, so a failed comparison shows the reason.
  const auto result = RunProcess({"/usr/bin/env", "ffmpeg", "-nostdin", "-v", "error", "-i",
                                  movie.string(), "-f", "framemd5", "-"});
  return result.exitCode == 0 ? result.out : "ffmpeg failed: " + result.err;
}

// Media data beyond what one resource holds is stored outside any resource, as discs keep long
// movies, and the preparation gives back the very movie that was built (with a small movie
// before it, whose media data stays a resource).
TEST(VrkBuildMedia, LargeMediaDataLiesOutsideTheResources) {
  TempDir dir;
  std::filesystem::create_directories(dir / "VRK");
  // Twelve uncompressed 640x480 pictures: 11 MB of media data, made in well under a second.
  const int made =
      testing_support::RunTool({"ffmpeg",   "-nostdin",
                                "-v",       "error",
                                "-f",       "lavfi",
                                "-i",       "testsrc=size=640x480:rate=10:duration=1.2",
                                "-f",       "lavfi",
                                "-i",       "sine=frequency=440:sample_rate=22050:duration=1.2",
                                "-c:v",     "rawvideo",
                                "-pix_fmt", "rgb24",
                                "-c:a",     "pcm_s16be",
                                "-f",       "mov",
                                "-y",       (dir / "long.mov").string()});
  ASSERT_EQ(made, 0);
  // 10u << 20 is 10 MiB; twelve 640x480 RGB pictures are 12 * 921600 = 11059200 bytes.
  ASSERT_GE(std::filesystem::file_size(dir / "long.mov"), 10u << 20);
  const auto small =
      testing_support::MakeMovies(dir.Path(), std::vector<testing_support::MovieSpec>(1));
  ASSERT_TRUE(small);
  const auto result = Build(dir, R"({"movies": [{"id": 1, "file": "movie0.mov"},
                                                {"id": 2, "file": "long.mov"}]})");
  ASSERT_EQ(result.exitCode, 0) << result.err;

  Archive archive;
  ASSERT_TRUE(archive.Open((dir / "VRK" / "M.VRK").string()));
  // The small movie's media data is an MDAT resource, and the long movie's gets none.
  EXPECT_NE(archive.Find(port::FourCC("MDAT"), 1), nullptr);
  EXPECT_EQ(archive.Find(port::FourCC("MDAT"), 2), nullptr);
  // Its chunks lie past every resource's bytes, inside an mdat atom of the archive.
  uint64_t resourcesEnd = 0;
  // The end of the furthest movie or MDAT resource. The archive's mdat atom for the long movie is
  // expected to start exactly there.
  for (const uint32_t type : {kTagMovie, port::FourCC("MDAT")}) {
    for (const ResourceEntry* entry : archive.ListType(type))
      resourcesEnd = std::max<uint64_t>(resourcesEnd, uint64_t{entry->offset} + entry->size);
  }
  const std::vector<uint8_t> moov = archive.ReadResource(*archive.Find(kTagMovie, 2));
  const std::vector<testing_support::ChunkEntry> chunks = testing_support::ChunkEntries(moov);
  ASSERT_FALSE(chunks.empty());
  const std::vector<uint8_t> bytes = port::ReadFile(dir / "VRK" / "M.VRK").value();
  const uint64_t mdatAt = resourcesEnd;
  ASSERT_LE(mdatAt + 8, bytes.size());
  EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(mdatAt + 4),
                        bytes.begin() + static_cast<std::ptrdiff_t>(mdatAt + 8)),
            "mdat");
  for (const testing_support::ChunkEntry& chunk : chunks) {
    // Each chunk offset is a 4-byte big-endian stco entry at chunk.at in the moov, and each one
    // must point past the mdat atom's 8-byte header.
    ASSERT_EQ(chunk.width, 4u);
    EXPECT_GE(port::LoadU32BE(moov.data() + chunk.at), mdatAt + 8);
  }

  testing::internal::CaptureStdout();
  const bool prepared = port::PrepareAssets(dir.Str(), (dir / "out").string(), {});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(prepared) << "no sounds";
  EXPECT_NE(out.find("2 movies (1 soundtracks), 0 sounds, 0 problems"), std::string::npos) << out;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "out" / "movies")) {
    if (entry.path().extension() != ".mov") continue;
    // The long movie is the only prepared file over 10 MiB, which tells which source to compare it
    // with. It is also the one expected to have a .wav soundtrack beside it.
    const bool isLong = std::filesystem::file_size(entry.path()) > (10u << 20);
    EXPECT_EQ(DecodedFrames(entry.path()),
              DecodedFrames(dir / (isLong ? "long.mov" : "movie0.mov")))
        << entry.path();
    EXPECT_EQ(
        std::filesystem::exists(std::filesystem::path(entry.path()).replace_extension(".wav")),
        isLong);
    ++checked;
  }
  EXPECT_EQ(checked, 2);
}

// A moov atom holding one stco table with the given chunk offsets.
std::vector<uint8_t> Moov(std::initializer_list<uint32_t> offsets) {
  port::ByteWriter stco;
  // The stco size is 8 header bytes, 4 of version and flags, 4 of count, then 4 per offset. For
  // example, Moov({8}) gives a 20-byte stco inside a 28-byte moov.
  stco.U32BE(static_cast<uint32_t>(16 + 4 * offsets.size()));
  stco.Text("stco");
  stco.U32BE(0);
  stco.U32BE(static_cast<uint32_t>(offsets.size()));
  for (uint32_t o : offsets)
    stco.U32BE(o);
  port::ByteWriter moov;
  moov.U32BE(static_cast<uint32_t>(8 + stco.Size()));
  moov.Text("moov");
  moov.Bytes(stco.Data());
  return moov.Take();
}

// The atom's size counts its own 8-byte header, so Atom("mdat", 8) is 16 bytes long.
std::vector<uint8_t> Atom(const char* type, size_t payload) {
  port::ByteWriter w;
  w.U32BE(static_cast<uint32_t>(8 + payload));
  w.Text(type);
  w.Zeros(payload);
  return w.Take();
}

// Appends b to a copy of a, putting atoms one after another as they lie in a file.
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(VrkBuildMedia, ErrorsNameTheEntry) {
  TempDir dir;
  std::filesystem::create_directories(dir / "VRK");
  // An mdat of 16 bytes at 0, then the moov: chunks at 8 lie inside it, at 40 do not.
  testing_support::WriteBytes(dir / "good.mov", Join(Atom("mdat", 8), Moov({8})));
  testing_support::WriteBytes(dir / "outside.mov", Join(Atom("mdat", 8), Moov({40})));
  testing_support::WriteBytes(dir / "nochunks.mov", Join(Atom("mdat", 8), Moov({})));
  testing_support::WriteBytes(dir / "nomdat.mov", Moov({8}));
  WriteText(dir / "text.wav", "not a sound");
  // The data of long.wav alone is kMaxResourceSize bytes (half as many 16-bit samples), so with
  // its header it cannot fit in one resource.
  testing_support::WriteBytes(
      dir / "long.wav",
      testing_support::WavBytes({22050, 1, 16}, std::vector<int16_t>(kMaxResourceSize / 2, 1)));
  struct Case {
    const char* name;
    const char* manifest;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"ChunkOutsideTheMediaData", R"({"movies": [{"id": 1, "file": "outside.mov"}]})",
       "movies[0] (id 1): "},
      {"NoChunkOffsets", R"({"movies": [{"id": 1, "file": "nochunks.mov"}]})",
       "has no chunk offsets"},
      {"NoMediaData", R"({"movies": [{"id": 1, "file": "nomdat.mov"}]})",
       "is not a QuickTime movie with a moov and an mdat atom"},
      {"NoSuchTrack", R"({"movies": [{"id": 1, "file": "good.mov", "tracks": [{"track": 1}]}]})",
       "movies[0] (id 1).tracks[0]: the movie has no track 1"},
      {"MissingMovie", R"({"movies": [{"id": 1, "file": "gone.mov"}]})", "cannot read"},
      {"MisspeltTrackKey",
       R"({"movies": [{"id": 1, "file": "good.mov", "tracks": [{"trak": 1}]}]})",
       "unknown key \"trak\""},
      {"NotASound", R"({"sounds": [{"id": 1, "wav": "text.wav"}]})", "sounds[0] (id 1): "},
      {"SoundTooLong", R"({"sounds": [{"id": 1, "wav": "long.wav"}]})",
       "is longer than a sound resource holds"},
      {"SoundWithoutFile", R"({"sounds": [{"id": 1}]})", "needs \"wav\""},
  };
  // All cases share one folder, so checking that M.VRK is absent after each case also shows that
  // no earlier failing build left an archive behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = Build(dir, c.manifest);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "VRK" / "M.VRK"));
  }
  // The smallest good movie builds, its chunk offset moved onto its MDAT's data.
  ASSERT_EQ(Build(dir, R"({"movies": [{"id": 1, "file": "good.mov"}]})").exitCode, 0);
  Archive archive;
  ASSERT_TRUE(archive.Open((dir / "VRK" / "M.VRK").string()));
  const std::vector<uint8_t> moov = archive.ReadResource(*archive.Find(kTagMovie, 1));
  // Offset 24 in the moov is the first stco entry (8 bytes of moov header, 8 of stco header, 4 of
  // version, 4 of count). It held 8, the first payload byte of good.mov's mdat. It must now be the
  // MDAT resource's offset plus the same 8-byte header.
  EXPECT_EQ(port::LoadU32BE(moov.data() + 24), archive.Find(port::FourCC("MDAT"), 1)->offset + 8);
}

}  // namespace
}  // namespace varrok

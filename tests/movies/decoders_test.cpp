/*
 * Checks the video decoders against ffmpeg's own decoding of the same fixture movies, under many
 * seek orders, along with the movie player's clock, robustness to damaged files, routing of
 * library log lines and opening of names that look like protocols. Fixtures come from
 * movie_fixtures, and some tests edit real movie bytes in place with the atoms helpers before
 * decoding them. All timing uses kFrameTicks, so frame k of a ten-frame-a-second movie is due at
 * 60 k ticks. Pixels turns a decoder image into the packed BGRA layout of the reference frames, so
 * Differences can compare the two.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "atom_builder.h"
#include "movie_fixtures.h"
#include "movies/libav_ptr.h"
#include "movies/library_log.h"
#include "movies/movie_player.h"
#include "movies/video_decoder.h"
#include "support/temp_dir.h"

namespace {

using movie_fixtures::Movie;
using movie_fixtures::PlaceOverlay;
using movie_fixtures::ReadBytes;
using movie_fixtures::ReferenceFrames;
using movie_fixtures::TestSource;
using movie_fixtures::TwoTrackMovie;
using movie_fixtures::With;
using movie_fixtures::WriteBytes;
using qtshim::VideoImage;

// Ten frames a second: frame k is due at 60 k ticks.
constexpr int64_t kFrameTicks = 60;

// The split graph builds a palette from the very frames it then maps onto. -g 1 makes every frame
// a key frame, so any frame can be decoded alone.
std::string SmcMovie() {
  return Movie("smc",
               With(TestSource("64x48"),
                    {"-vf", "split[a][b];[a]palettegen=reserve_transparent=0[p];[b][p]paletteuse",
                     "-c:v", "smc", "-g", "1"}));
}

// Copies width*4 bytes from the start of each row at row*pitch, which drops any row padding. A
// 64-wide image gives 256 bytes per row, packed like a ReferenceFrames frame.
std::vector<uint8_t> Pixels(const VideoImage& image) {
  std::vector<uint8_t> out;
  for (uint32_t row = 0; row < image.height; ++row) {
    const uint8_t* p = image.pixels + static_cast<size_t>(row) * image.pitch;
    out.insert(out.end(), p, p + image.width * 4);
  }
  return out;
}

// Pixels that differ by more than the tolerance in any channel, alpha ignored.
size_t Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                   int tolerance = 0) {
  // Mismatched sizes return the larger byte count, which is always nonzero, so the comparison
  // fails.
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t bad = 0;
  // Steps one 4-byte pixel at a time and checks only channels 0 to 2. The break counts a pixel
  // once, however many channels differ; for example, 10 against 12 with tolerance 1 counts.
  for (size_t i = 0; i < a.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      // The uint8_t operands are promoted to int before subtracting, so a negative difference does
      // not wrap around.
      if (std::abs(a[i + c] - b[i + c]) > tolerance) {
        ++bad;
        break;
      }
    }
  }
  return bad;
}

struct CodecCase {
  const char* name;
  std::string movie;
  int width;
  int height;
  bool qtTrack;  // the codec is one the QuickTime track decoder knows
  // Per-channel slack passed to Differences; only mjpeg uses 1.
  int tolerance;
};

// raw8 has qtTrack false, so only the libav and composite decoders are tried on it.
std::vector<CodecCase> CodecCases() {
  return {
      {"cinepak", Movie("cvid", With(TestSource("64x48"), {"-c:v", "cinepak"})), 64, 48, true, 0},
      {"rle24", Movie("rle24", With(TestSource("64x48"), {"-c:v", "qtrle", "-pix_fmt", "rgb24"})),
       64, 48, true, 0},
      {"rle16",
       Movie("rle16", With(TestSource("64x48"), {"-c:v", "qtrle", "-pix_fmt", "rgb555be"})), 64, 48,
       true, 0},
      {"rle32", Movie("rle32", With(TestSource("64x48"), {"-c:v", "qtrle", "-pix_fmt", "argb"})),
       64, 48, true, 0},
      {"rleGrey",
       Movie("rlegrey", With(TestSource("64x48"), {"-c:v", "qtrle", "-pix_fmt", "gray"})), 64, 48,
       true, 0},
      // ffmpeg writes grey Cinepak with depth 24; QuickTime's own grey depth is 40.
      {"cinepakGrey",
       movie_fixtures::WithDepth(
           Movie("cvidgrey", With(TestSource("64x48"), {"-c:v", "cinepak", "-pix_fmt", "gray"})),
           40),
       64, 48, true, 0},
      {"rpza",
       Movie("rpza", With(TestSource("320x240", "0.3"), {"-c:v", "rpza", "-pix_fmt", "rgb555le"})),
       320, 240, true, 0},
      {"smc", SmcMovie(), 64, 48, true, 0},
      // The JPEG decoder's output is converted from YUV by both sides with the same flags.
      {"mjpeg",
       Movie("mjpeg", With(TestSource("64x48"), {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"})), 64, 48,
       true, 1},
      {"raw8", Movie("raw8", With(TestSource("64x48"), {"-vf", "format=pal8", "-c:v", "rawvideo"})),
       64, 48, false, 0},
  };
}

// Asks for time k*60+10, inside frame k, and expects the returned time to snap back to the frame
// start: k=5 asks for 310 and expects 300. Indices at or past ref.size() are skipped, so an order
// list can name frames a short movie lacks.
void ExpectFrames(qtshim::IVideoDecoder& decoder, const CodecCase& c,
                  const std::vector<std::vector<uint8_t>>& ref, std::initializer_list<size_t> order,
                  const char* which) {
  for (size_t k : order) {
    if (k >= ref.size()) continue;
    const auto image = decoder.FrameAt(static_cast<int64_t>(k) * kFrameTicks + 10);
    ASSERT_TRUE(image) << c.name << " " << which << " frame " << k;
    EXPECT_EQ(image->width, static_cast<uint32_t>(c.width)) << c.name;
    // The pitch must equal width*4, so images have no row padding.
    EXPECT_EQ(image->pitch, image->width * 4) << c.name;
    EXPECT_EQ(image->time, static_cast<int64_t>(k) * kFrameTicks) << c.name << " " << which;
    EXPECT_EQ(Differences(Pixels(*image), ref[k], c.tolerance), 0u)
        << c.name << " " << which << " frame " << k;
  }
}

// The order lists go backwards (3 after 5, 0 after 3) and repeat a frame (4 twice), so seeking
// back and asking twice are both tested.
TEST(Decoders, EveryCodecDecodesLikeTheLibraryInAnyOrder) {
  for (const CodecCase& c : CodecCases()) {
    ASSERT_FALSE(c.movie.empty()) << c.name;
    const auto ref = ReferenceFrames(c.movie, c.width, c.height);
    ASSERT_GE(ref.size(), 3u) << c.name;
    {
      qtshim::LibavDecoder d;
      ASSERT_TRUE(d.Open(c.movie)) << c.name;
      EXPECT_EQ(d.Width(), c.width);
      EXPECT_EQ(d.Height(), c.height);
      EXPECT_EQ(d.StartTime(), 0) << c.name;
      // A movie of n frames ends at n*60 ticks.
      EXPECT_EQ(d.EndTime(), static_cast<int64_t>(ref.size()) * kFrameTicks) << c.name;
      ExpectFrames(d, c, ref, {0, 1, 2, 5, 3, 0, 4}, "libav");
    }
    {
      qtshim::CompositeDecoder d;
      ASSERT_TRUE(d.Open(c.movie)) << c.name;
      // These fixtures have a single video track.
      EXPECT_EQ(d.TrackCount(), 1);
      ExpectFrames(d, c, ref, {0, 2, 1, 5}, "composite");
    }
    if (c.qtTrack) {
      qtshim::QtTrackDecoder d;
      ASSERT_TRUE(d.Open(c.movie)) << c.name;
      EXPECT_EQ(d.EndTime(), static_cast<int64_t>(ref.size()) * kFrameTicks) << c.name;
      ExpectFrames(d, c, ref, {0, 1, 2, 5, 3, 0, 4, 4}, "qt track");
    }
  }
}

// Ticks 130 and 170 both fall in the frame that starts at 120. The second request must hand back
// the same pixel buffer with unchanged contents.
TEST(Decoders, SameTimeTwiceKeepsThePicture) {
  const std::string movie = Movie("cvid", With(TestSource("64x48"), {"-c:v", "cinepak"}));
  for (int kind = 0; kind < 2; ++kind) {
    std::unique_ptr<qtshim::TrackDecoder> d;
    if (kind == 0)
      d = std::make_unique<qtshim::LibavDecoder>();
    else
      d = std::make_unique<qtshim::QtTrackDecoder>();
    ASSERT_TRUE(d->Open(movie));
    const auto first = d->FrameAt(130);
    ASSERT_TRUE(first);
    const std::vector<uint8_t> before = Pixels(*first);
    const auto again = d->FrameAt(170);  // still before the next frame at 180
    ASSERT_TRUE(again);
    EXPECT_EQ(again->time, 120);
    EXPECT_EQ(again->pixels, first->pixels);
    EXPECT_EQ(Pixels(*again), before);
  }
}

// The smc movie with a second description whose colour table inverts every colour; chunks map
// samples to descriptions 1, 2, 1, 2, ...
std::vector<uint8_t> TwoDescriptionMovie(const std::string& movie, size_t& samples) {
  using namespace atoms;
  Bytes file = ReadBytes(movie);
  // A null result leaves samples unset and returns an empty vector, which the caller treats as
  // failure.
  const auto table = qtshim::ReadTrackTable(file, -1);
  if (!table) return {};
  samples = table->samples.size();
  Found moov, trak, mdia, minf, stbl, stsd, stsc, stco;
  // Each step searches inside the atom found by the step before it, so a missing level stops the
  // chain.
  if (!FindAtom(file, {"moov"}, moov) || !FindChild(file, moov, "trak", trak) ||
      !FindChild(file, trak, "mdia", mdia) || !FindChild(file, mdia, "minf", minf) ||
      !FindChild(file, minf, "stbl", stbl)) {
    return {};
  }
  // One sample per chunk, alternating descriptions.
  std::vector<std::vector<uint32_t>> runs;
  std::vector<uint32_t> offsets;
  for (size_t i = 0; i < samples; ++i) {
    // Run i starts at 1-based chunk i+1 and holds 1 sample, with description i%2+1. For example,
    // i=3 gives {4, 1, 2}.
    runs.push_back({static_cast<uint32_t>(i + 1), 1, static_cast<uint32_t>(i % 2 + 1)});
    // Each chunk offset is the parsed offset of its sample, so the media bytes stay where they
    // are.
    offsets.push_back(static_cast<uint32_t>(table->samples[i].offset));
  }
  FindChild(file, stbl, "stco", stco);
  // Replacing an atom changes the sizes of its ancestors and can move the atoms after it. The
  // Found values held here are therefore stale and are looked up again before the next edit.
  ReplaceAtom(file, {moov, trak, mdia, minf, stbl, stco}, Stco(offsets));
  // A comma-operator chain: every call runs left to right and their results are ignored.
  FindAtom(file, {"moov"}, moov), FindChild(file, moov, "trak", trak),
      FindChild(file, trak, "mdia", mdia), FindChild(file, mdia, "minf", minf),
      FindChild(file, minf, "stbl", stbl);
  FindChild(file, stbl, "stsc", stsc);
  ReplaceAtom(file, {moov, trak, mdia, minf, stbl, stsc}, Stsc(runs));
  FindAtom(file, {"moov"}, moov), FindChild(file, moov, "trak", trak),
      FindChild(file, trak, "mdia", mdia), FindChild(file, mdia, "minf", minf),
      FindChild(file, minf, "stbl", stbl);
  FindChild(file, stbl, "stsd", stsd);
  // The first entry, copied, with every colour-table entry inverted.
  const size_t entryAt = stsd.payload + 8;
  // The entry's first four bytes are its big-endian size; this copy spans exactly that one entry.
  const uint32_t entrySize = static_cast<uint32_t>(file[entryAt]) << 24 | file[entryAt + 1] << 16 |
                             file[entryAt + 2] << 8 | file[entryAt + 3];
  Bytes second(file.begin() + static_cast<std::ptrdiff_t>(entryAt),
               file.begin() + static_cast<std::ptrdiff_t>(entryAt + entrySize));
  // The colour-table records are taken to start at byte 94 of the entry. Each 8-byte record keeps
  // its first two bytes and has the six bytes after them inverted.
  for (size_t at = 94; at + 8 <= second.size(); at += 8) {
    for (size_t c = 2; c < 8; ++c)
      second[at + c] = static_cast<uint8_t>(~second[at + c]);
  }
  // The untouched first entry, followed by the inverted copy, which has the same size.
  Bytes entries(file.begin() + static_cast<std::ptrdiff_t>(entryAt),
                file.begin() + static_cast<std::ptrdiff_t>(entryAt + entrySize));
  entries.insert(entries.end(), second.begin(), second.end());
  // Version and flags are zero, and the entry count is 2.
  ReplaceAtom(file, {moov, trak, mdia, minf, stbl, stsd},
              Atom("stsd", Cat({U32(0), U32(2), entries})));
  return file;
}

TEST(Decoders, EachSampleUsesItsOwnDescriptionsColourTable) {
  const std::string movie = SmcMovie();
  const auto ref = ReferenceFrames(movie, 64, 48);
  size_t samples = 0;
  const std::vector<uint8_t> edited = TwoDescriptionMovie(movie, samples);
  ASSERT_FALSE(edited.empty());
  ASSERT_EQ(samples, ref.size());
  testing_support::TempDir dir;
  const std::string path = (dir / "two.mov").string();
  WriteBytes(path, edited);
  // ScanTracks must see both descriptions, or the decoding below would not test the switching.
  ASSERT_EQ(qtshim::ScanTracks(edited).at(0).descriptionCount, 2u);

  qtshim::CompositeDecoder d;
  ASSERT_TRUE(d.Open(path));
  // Returning to frame 1 after frame 3 checks that the description is chosen again for each sample
  // and not remembered from the last decode.
  for (size_t k : {0, 1, 2, 3, 1, 4, 5}) {
    const auto image = d.FrameAt(static_cast<int64_t>(k) * kFrameTicks);
    ASSERT_TRUE(image) << k;
    std::vector<uint8_t> expected = ref[k];
    // Odd samples were mapped to description 2, whose table is inverted, so their expected colours
    // are inverted too.
    if (k % 2 == 1) {
      for (size_t i = 0; i < expected.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c)
          expected[i + c] = static_cast<uint8_t>(~expected[i + c]);
      }
    }
    EXPECT_EQ(Differences(Pixels(*image), expected), 0u) << "frame " << k;
  }
}

TEST(CompositeDecoder, LaysTracksByLayerPositionAndKeyColour) {
  const std::string movie = TwoTrackMovie();
  ASSERT_FALSE(movie.empty());
  const auto bg = ReferenceFrames(movie_fixtures::BackgroundMovie(), 320, 240);
  ASSERT_EQ(bg.size(), 3u);
  testing_support::TempDir dir;

  // Layer -1 places the overlay in front of the background; layer 1 places it behind.
  for (const int16_t layer : {-1, 1}) {
    const std::string path = (dir / ("layer" + std::to_string(layer) + ".mov")).string();
    WriteBytes(path, PlaceOverlay(movie, layer));
    const auto tracks = qtshim::ScanTracks(ReadBytes(path));
    ASSERT_EQ(tracks.size(), 2u);
    // PlaceOverlay's vmhd edit is what makes the second track transparent.
    ASSERT_TRUE(tracks[1].transparent);

    qtshim::CompositeDecoder d;
    ASSERT_TRUE(d.Open(path));
    EXPECT_EQ(d.TrackCount(), 2);
    std::vector<size_t> keyed;
    const auto composed = movie_fixtures::ComposedOverlayFrames(layer, &keyed);
    ASSERT_EQ(composed.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
      const std::vector<uint8_t>& expected = composed[k];
      if (layer < 0) {
        // 100*80 - 30*40 = 6800 green pixels are keyed out, leaving only the 30 by 40 box.
        EXPECT_EQ(keyed[k], 100u * 80 - 30 * 40) << "the box alone is drawn";
      }
      const auto image = d.FrameAt(static_cast<int64_t>(k) * kFrameTicks);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->width, 320u);
      EXPECT_EQ(image->height, 240u);
      EXPECT_EQ(Differences(Pixels(*image), expected), 0u) << "layer " << layer << " frame " << k;
      // Every output pixel must be opaque, whatever the tracks supplied.
      for (size_t i = 3; i < expected.size(); i += 4)
        ASSERT_EQ(image->pixels[i], 255);
    }

    // After every track's end the last composed picture stays.
    const auto last = d.FrameAt(2 * kFrameTicks);
    ASSERT_TRUE(last);
    const std::vector<uint8_t> lastPixels = Pixels(*last);
    // Tick 6000 lies far past the end, yet the image keeps the time of the last frame, 120.
    const auto after = d.FrameAt(100 * kFrameTicks);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->time, 2 * kFrameTicks);
    EXPECT_EQ(Pixels(*after), lastPixels);

    // A switched-off overlay leaves the background alone; out-of-range numbers are ignored.
    d.SetTrackEnabled(2, false);
    d.SetTrackEnabled(3, false);
    d.SetTrackEnabled(0, false);
    // With the overlay off, tick 60 must equal background frame 1 exactly.
    const auto plain = d.FrameAt(kFrameTicks);
    ASSERT_TRUE(plain);
    EXPECT_EQ(Differences(Pixels(*plain), bg[1]), 0u);
  }
}

// Only the path and the entry's time scale, duration and loop flag are filled in; every other
// field keeps its default.
varrok::MovieSource Source(const std::string& path, uint32_t timeScale, uint32_t duration,
                           bool loop) {
  varrok::MovieSource s;
  s.moviePath = path;
  s.entry.timeScale = timeScale;
  s.entry.duration = duration;
  s.entry.loop = loop;
  return s;
}

TEST(MoviePlayer, ClockLoopsOrStopsAtTheDuration) {
  const std::string movie = Movie("cvid", With(TestSource("64x48"), {"-c:v", "cinepak"}));
  for (const bool loop : {true, false}) {
    qtshim::MoviePlayer player;
    ASSERT_TRUE(player.Open(Source(movie, 600, 600, loop)));
    EXPECT_FALSE(player.Playing());
    // The player is not yet playing, so one second of Advance leaves the clock at 0.
    player.Advance(1.0);
    EXPECT_EQ(player.Clock(), 0) << "not playing: the clock stands";
    player.SetPlaying(true);
    player.SetClock(590);
    // 1/60 s at time scale 600 is 10 units, so 590 reaches the duration of 600. A looping player
    // wraps to 0 and keeps playing; a non-looping one stops at 600.
    player.Advance(1.0 / 60);
    EXPECT_EQ(player.Playing(), loop);
    EXPECT_NEAR(player.Clock(), loop ? 0 : 600, 1e-9);
  }

  qtshim::MoviePlayer player;
  // Before any Open there is no frame.
  EXPECT_FALSE(player.CurrentFrame());
  ASSERT_TRUE(player.Open(Source(movie, 1200, 1200, false)));
  player.SetClock(261.9);  // 261 units of 1/1200 s: tick 130, in the frame at 120
  const auto image = player.CurrentFrame();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->time, 120);
  // A path that does not exist makes Open fail.
  EXPECT_FALSE(player.Open(Source(movie + ".missing", 600, 600, false)));
}

// Each case damages a copy of a good Cinepak movie. QtTrackDecoder must open it exactly when
// qtOpens says so. The libav and composite decoders may refuse a file, but if they open it they
// must survive requests for any time.
TEST(Decoders, BadFilesFailOrDecodeNothingWithoutCrashing) {
  using namespace atoms;
  const std::string movie = Movie("cvid", With(TestSource("64x48"), {"-c:v", "cinepak"}));
  const Bytes good = ReadBytes(movie);
  testing_support::TempDir dir;
  struct Case {
    const char* name;
    std::function<bool(Bytes&)> edit;
    bool qtOpens;
  };
  // Finds the named child of the first track's stbl.
  const auto stbl = [](Bytes& f, const char* type, Found& out) {
    Found moov, trak, mdia, minf, s;
    return FindAtom(f, {"moov"}, moov) && FindChild(f, moov, "trak", trak) &&
           FindChild(f, trak, "mdia", mdia) && FindChild(f, mdia, "minf", minf) &&
           FindChild(f, minf, "stbl", s) && FindChild(f, s, type, out);
  };
  const Case cases[] = {
      {"NotAMovie",
       [](Bytes& f) {
         f.assign(100, 0x41);
         return true;
       },
       false},
      {"TruncatedHalfway",
       [](Bytes& f) {
         f.resize(f.size() / 2);
         return true;
       },
       false},
      {"ChunksOutsideTheFile",
       [&](Bytes& f) {
         Found stco;
         if (!stbl(f, "stco", stco)) return false;
         // Only the low byte of the big-endian entry count is read.
         const uint32_t count = f[stco.payload + 7];
         for (uint32_t i = 0; i < count; ++i)
           PutU32(f, stco.payload + 8 + i * 4, 0xFFFFFF00u - i);
         return true;
       },
       false},  // no sample lies in the file: the track has none
      {"ZeroLengthSamples",
       [&](Bytes& f) {
         Found stsz;
         if (!stbl(f, "stsz", stsz)) return false;
         // The per-sample size table begins 12 bytes into the payload, after version and flags,
         // the constant size and the count; every entry up to the atom's end is set to zero.
         for (size_t at = stsz.payload + 12; at + 4 <= stsz.start + stsz.size; at += 4)
           PutU32(f, at, 0);
         return true;
       },
       false},  // samples without bytes are no samples
      {"AbsurdFrameSize",
       [&](Bytes& f) {
         Found stsd, moov, trak, tkhd;
         if (!stbl(f, "stsd", stsd) || !FindAtom(f, {"moov"}, moov) ||
             !FindChild(f, moov, "trak", trak) || !FindChild(f, trak, "tkhd", tkhd)) {
           return false;
         }
         // Width and height become 60000 in the first description, and also in the track header as
         // 16.16 fixed point.
         PutU16(f, stsd.payload + 8 + 32, 60000);
         PutU16(f, stsd.payload + 8 + 34, 60000);
         PutU32(f, tkhd.payload + 76, 60000u << 16);
         PutU32(f, tkhd.payload + 80, 60000u << 16);
         return true;
       },
       false},
      {"DescriptionWithoutCodec",
       [&](Bytes& f) {
         Found stsd;
         if (!stbl(f, "stsd", stsd)) return false;
         // The first entry's four-character format code sits 12 bytes into the payload, after the
         // count and the entry size. Replacing it leaves a description that no decoder claims.
         std::memcpy(f.data() + stsd.payload + 12, "xxxx", 4);
         return true;
       },
       true},
  };
  for (const Case& c : cases) {
    Bytes file = good;
    ASSERT_TRUE(c.edit(file)) << c.name;
    const std::string path = (dir / (std::string(c.name) + ".mov")).string();
    WriteBytes(path, file);
    qtshim::QtTrackDecoder qt;
    EXPECT_EQ(qt.Open(path), c.qtOpens) << c.name;
    if (c.qtOpens) {
      // Nothing decodable: the picture stays the zeroed buffer.
      const auto image = qt.FrameAt(120);
      ASSERT_TRUE(image) << c.name;
      // A zeroed 64 by 48 BGRA buffer.
      EXPECT_EQ(Pixels(*image), std::vector<uint8_t>(64 * 48 * 4, 0)) << c.name;
    }
    for (int kind = 0; kind < 2; ++kind) {
      std::unique_ptr<qtshim::IVideoDecoder> d;
      if (kind == 0)
        d = std::make_unique<qtshim::LibavDecoder>();
      else
        d = std::make_unique<qtshim::CompositeDecoder>();
      if (!d->Open(path)) continue;
      // The times include a repeat, one far past the end and one negative; only the absence of a
      // crash is checked.
      for (int64_t t : {0, 60, 3000, 30, -5})
        (void)d->FrameAt(t);
    }
  }
  // A file that is not there makes Open fail for both decoders.
  EXPECT_FALSE(qtshim::CompositeDecoder().Open((dir / "missing.mov").string()));
  EXPECT_FALSE(qtshim::QtTrackDecoder().Open((dir / "missing.mov").string()));
}

// A file name that looks like a protocol ("pipe:0" would read standard input) is still the
// local file of that name.
TEST(LibraryLog, WarningsAndWorseBecomeOneLineEachWithTheWritersName) {
  std::vector<std::string> lines;
  // Every library message that is routed arrives as a complete line through this callback.
  qtshim::RouteLibraryLog([&](std::string_view line) { lines.emplace_back(line); });
  port::CodecContextPtr cinepak(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_CINEPAK)));
  ASSERT_TRUE(cinepak);
  av_log(cinepak.get(), AV_LOG_ERROR, "broken strip %d\n", 7);
  av_log(cinepak.get(), AV_LOG_INFO, "chatter\n");
  av_log(cinepak.get(), AV_LOG_DEBUG, "detail\n");
  av_log(cinepak.get(), AV_LOG_WARNING, "said in ");
  av_log(cinepak.get(), AV_LOG_WARNING, "two parts\nand a second line\n");
  av_log(nullptr, AV_LOG_FATAL, "nobody's\n");
  qtshim::RouteLibraryLog();
  // Info and debug messages are dropped. Two partial warning calls are joined into one line, and a
  // message holding two lines becomes two entries. Each line is prefixed with the writer's name,
  // or "ffmpeg" when the context is null.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "media: cinepak: broken strip 7\n", "media: cinepak: said in two parts\n",
                       "media: cinepak: and a second line\n", "media: ffmpeg: nobody's\n"}));
}

TEST(Decoders, OpenLocalFilesOnly) {
  testing_support::TempDir dir;
  const auto before = std::filesystem::current_path();
  for (const std::string& name : {std::string("pipe:0"), std::string("http:movie.mov")}) {
    WriteBytes((dir / name).string(), ReadBytes(TwoTrackMovie()));
  }
  // The current directory changes so that the bare names below resolve to the copies just written.
  std::filesystem::current_path(dir / "");
  for (const std::string& name : {std::string("pipe:0"), std::string("http:movie.mov")}) {
    for (int kind = 0; kind < 2; ++kind) {
      std::unique_ptr<qtshim::IVideoDecoder> d;
      if (kind == 0)
        d = std::make_unique<qtshim::LibavDecoder>();
      else
        d = std::make_unique<qtshim::CompositeDecoder>();
      // Opening must succeed, which shows the name was read as a local file and not treated as a
      // protocol.
      EXPECT_TRUE(d->Open(name)) << name << " " << kind;
      EXPECT_TRUE(d->FrameAt(0)) << name << " " << kind;
    }
  }
  // EXPECT failures do not leave the test, so the working directory is always restored here.
  std::filesystem::current_path(before);
}

}  // namespace

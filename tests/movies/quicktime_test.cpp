/*
 * Tests the QuickTime reader in qtshim against movies built byte by byte with the atom builder.
 * WalkAtoms splits a buffer into atoms, ScanTracks summarises each trak of the moov, and
 * ReadTrackTable turns one video track's sample tables into samples with offsets, sizes, times,
 * descriptions and keyframe flags. Most cases feed damaged or oversized tables and check that the
 * reader stops, or drops samples, instead of reading past the file. Times are compared in ticks,
 * 600 of them to a second of movie time.
 */
#include "movies/quicktime.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "atom_builder.h"

namespace {

using namespace atoms;
using qtshim::Codec;

// Renders each atom as its four type characters, top byte first, followed by its payload size in
// brackets, so one string can compare a whole walk: an 'aaaa' atom with three payload bytes gives
// aaaa(3).
std::string Types(const std::vector<qtshim::Atom>& list) {
  std::string out;
  for (const auto& a : list) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out += static_cast<char>(a.type >> shift);
    out += "(" + std::to_string(a.payload.size()) + ")";
  }
  return out;
}

TEST(WalkAtoms, EndsEachLevelAtTheFirstBadHeader) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string expected;
  };
  const Bytes a = Atom("aaaa", Bytes(3, 1));
  // Atom a is 11 bytes, 8 of header and 3 of payload. A size of 0 claims the rest of the buffer,
  // so 'zero' keeps its 2 bytes. A 64-bit size of zero does the same, so 'wide' gets its 5 bytes
  // plus the 11 of the a after it. A size below the 8- or 16-byte header, a size past the end, or
  // a header cut short ends the walk, and no atom after the bad one is reached.
  const Case cases[] = {
      {"TwoAtoms", Cat({a, Atom("bbbb", {})}), "aaaa(3)bbbb(0)"},
      {"SizeZeroRunsToEnd", Cat({a, U32(0), Bytes{'z', 'e', 'r', 'o', 1, 2}}), "aaaa(3)zero(2)"},
      {"ExtendedSize", Cat({Atom64("wide", Bytes(5, 0)), a}), "wide(5)aaaa(3)"},
      {"ExtendedSizeZeroRunsToEnd", Cat({a, Atom64("wide", Bytes(5, 0), true), a}),
       "aaaa(3)wide(16)"},
      {"SizeBelowHeader", Cat({a, U32(7), Bytes{'s', 'h', 'r', 't'}, a}), "aaaa(3)"},
      {"SizePastEnd", Cat({a, U32(100), Bytes{'l', 'o', 'n', 'g', 0}}), "aaaa(3)"},
      {"ExtendedSizeBelowHeader", Cat({a, U32(1), Bytes{'w', 'i', 'd', 'e'}, U32(0), U32(15)}),
       "aaaa(3)"},
      {"ExtendedHeaderCutShort", Cat({a, U32(1), Bytes{'w', 'i', 'd', 'e'}, U32(0)}), "aaaa(3)"},
      {"FewerThanEightBytesLeft", Cat({a, Bytes(7, 0)}), "aaaa(3)"},
      {"Empty", {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Types(qtshim::WalkAtoms(c.bytes)), c.expected) << c.name;
  }
}

// Two 10-byte samples of duration 100 in one chunk at offset 1000, both using the first entry of
// stsd.
Bytes SimpleStbl(const Bytes& stsd) {
  return Cat({stsd, Stts({{2, 100}}), Stsc({{1, 2, 1}}), Stsz(10, 2), Stco({1000})});
}

TEST(ScanTracks, ReadsPlacementHandlerAndKeyColour) {
  // Graphics mode 0x24 marks the track transparent. Each 16-bit opcolor component keeps only its
  // high byte as the key colour: 0xFE12, 0x0134 and 0x8056 give 0xFE, 0x01 and 0x80.
  const Bytes trak1 =
      VideoTrak(Tkhd({.trackId = 7, .layer = -1, .x = 200, .y = -3, .enabled = false}),
                SimpleStbl(Stsd({VideoEntry({}), VideoEntry({})})), 600, {},
                Vmhd(0x24, 0xFE12, 0x0134, 0x8056));
  // Offset 8 + 64 skips the atom header and lands on the matrix's horizontal translation, a 16.16
  // fixed-point value.
  Bytes tkhdFraction = Tkhd({.trackId = 8});
  PutU32(tkhdFraction, 8 + 64, static_cast<uint32_t>(-(3 * 65536 / 2)));  // -1.5 truncates to -1
  const Bytes trak2 = VideoTrak(tkhdFraction, SimpleStbl(Stsd({VideoEntry({})})));
  // A sound trak with a handler but no minf still gets a summary, marked as not video.
  const Bytes soundTrak = Atom("trak", Cat({Tkhd({.trackId = 9}), Atom("mdia", Hdlr("soun"))}));
  const Bytes file =
      Cat({Atom("ftyp", U32(0)), Atom("moov", Cat({Mvhd(600), trak1, trak2, soundTrak}))});

  const auto tracks = qtshim::ScanTracks(file);
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0],
            (qtshim::TrackSummary{7, -1, 200, -3, false, true, true, 0xFE, 0x01, 0x80, 2}));
  EXPECT_EQ(tracks[1].x, -1);
  EXPECT_TRUE(tracks[1].enabled);
  EXPECT_FALSE(tracks[1].transparent);
  EXPECT_EQ(tracks[1].descriptionCount, 1u);
  EXPECT_FALSE(tracks[2].isVideo);
  EXPECT_EQ(tracks[2].trackId, 9u);
}

TEST(ScanTracks, DefaultsWithoutHeadersAndNothingWithoutMoov) {
  // A trak without tkhd gets trackId 0 and stays enabled. A tkhd of 83 payload bytes, one short of
  // a version-0 header, is ignored whole, so that track, which has no handler either, keeps every
  // default.
  const Bytes bare = Atom("trak", Atom("mdia", Hdlr("vide")));
  Bytes shortTkhd = Atom("tkhd", Bytes(83, 0xFF));
  const auto tracks = qtshim::ScanTracks(Atom("moov", Cat({bare, Atom("trak", shortTkhd)})));
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].trackId, 0u);
  EXPECT_TRUE(tracks[0].isVideo);
  EXPECT_TRUE(tracks[0].enabled);
  EXPECT_EQ(tracks[1], qtshim::TrackSummary{});

  // A trak counts only inside a moov, and a moov with no trak yields no tracks.
  EXPECT_TRUE(qtshim::ScanTracks(Atom("trak", bare)).empty());
  EXPECT_TRUE(qtshim::ScanTracks(Atom("moov", Mvhd(600))).empty());
}

// The tables' chunk offsets point below 4 KiB: the media data after the moov holds them.
constexpr size_t kMediaBytes = 4096;

// Wraps the traks in a moov with the given movie time scale and appends a zero-filled mdat, so
// that chunk offsets below 4096 fall inside the file.
Bytes Movie(const Bytes& traks, uint32_t movieTimeScale = 600) {
  return Cat({Atom("moov", Cat({Mvhd(movieTimeScale), traks})), Atom("mdat", Bytes(kMediaBytes))});
}

TEST(ReadTrackTable, PlacesSamplesInChunksWithTimesInTicks) {
  // Chunks of 2, 1 and (run from chunk 3) 2 samples; media time scale 1200 halves the ticks.
  const Bytes stbl =
      Cat({Stsd({VideoEntry({.width = 32, .height = 16}), VideoEntry({.fourcc = "rle "})}),
           Stts({{3, 100}, {0, 999}, {2, 300}}), Stsc({{1, 2, 1}, {2, 1, 2}, {3, 2, 1}}),
           Stsz(0, 5, {10, 20, 30, 40, 50}), Stco({1000, 2000, 3000}), Stss({4, 1})});
  // Traced: chunk 1 holds samples 0 and 1 at 1000 and 1010. Chunk 2 holds sample 2 at 2000 with
  // description index 2, which is description 1. Chunk 3 holds samples 3 and 4 at 3000 and 3040.
  // The stts run of zero samples adds nothing, so media times 0, 100, 200, 300 and 600, at 1200 a
  // second, become 0, 50, 100, 150 and 300 ticks, and the 900 media units end at 450. The
  // unordered stss entries 4 and 1 mark samples 3 and 0 as keyframes.
  const auto t = qtshim::ReadTrackTable(Movie(VideoTrak(Tkhd({.trackId = 3}), stbl, 1200)), -1);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->trackId, 3);
  ASSERT_EQ(t->samples.size(), 5u);
  const uint64_t offsets[] = {1000, 1010, 2000, 3000, 3040};
  const uint32_t sizes[] = {10, 20, 30, 40, 50};
  const int64_t times[] = {0, 50, 100, 150, 300};
  const uint16_t descs[] = {0, 0, 1, 0, 0};
  const bool keys[] = {true, false, false, true, false};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(t->samples[i].offset, offsets[i]) << i;
    EXPECT_EQ(t->samples[i].size, sizes[i]) << i;
    EXPECT_EQ(t->samples[i].time, times[i]) << i;
    EXPECT_EQ(t->samples[i].description, descs[i]) << i;
    EXPECT_EQ(t->samples[i].keyframe, keys[i]) << i;
  }
  EXPECT_EQ(t->startTime, 0);
  EXPECT_EQ(t->endTime, (300 + 600) / 2);
  ASSERT_EQ(t->descriptions.size(), 2u);
  EXPECT_EQ(t->descriptions[0].codec, Codec::Cinepak);
  EXPECT_EQ(t->descriptions[1].codec, Codec::QtRle);
  // No tkhd size: the first description's.
  EXPECT_EQ(t->width, 32u);
  EXPECT_EQ(t->height, 16u);
}

TEST(ReadTrackTable, EmptyEditDelaysEverySample) {
  // Elst(600, -1) is an edit with media time -1, an empty edit of 600 movie units, so every
  // sample, the start and the end all shift by it. The tkhd size of 320x240 wins over the
  // description's 8x8.
  const Bytes trak =
      VideoTrak(Tkhd({.width = 320, .height = 240}),
                SimpleStbl(Stsd({VideoEntry({.width = 8, .height = 8})})), 600, Elst(600, -1));
  const auto t = qtshim::ReadTrackTable(Movie(trak), -1);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->samples[0].time, 600);
  EXPECT_EQ(t->samples[1].time, 700);
  EXPECT_EQ(t->startTime, 600);
  EXPECT_EQ(t->endTime, 800);
  EXPECT_EQ(t->width, 320u);
  EXPECT_EQ(t->height, 240u);

  // The delay is in movie units; an edit that is not empty delays nothing.
  const auto slow = qtshim::ReadTrackTable(Movie(trak, 300), -1);
  ASSERT_TRUE(slow);
  // At a movie time scale of 300 the same 600 units are two seconds, so 1200 ticks.
  EXPECT_EQ(slow->samples[0].time, 1200);
  const Bytes plain = VideoTrak(Tkhd({}), SimpleStbl(Stsd({VideoEntry({})})), 600, Elst(600, 0));
  // Media time 0 starts the media right at the edit, so no sample moves.
  EXPECT_EQ(qtshim::ReadTrackTable(Movie(plain), -1)->samples[0].time, 0);
}

TEST(ReadTrackTable, ColourTables) {
  // Entry i is i times 0x010203 kept to 24 bits, so a shifted or reordered table shows up as a
  // mismatch.
  std::vector<uint32_t> colours(256);
  for (uint32_t i = 0; i < 256; ++i)
    colours[i] = i * 0x010203 & 0xFFFFFF;
  const std::vector<uint32_t> sixteen(colours.begin(), colours.begin() + 16);
  struct Case {
    const char* name;
    VideoEntryFields entry;
    size_t filled;  // entries taken from the table; 0 = no palette at all
  };
  // By the case names, a size value of 255 fills 256 entries and 15 fills 16. Depth 40, 8-bit
  // grey, still takes a table it is given. A ctabId of -1 at depth 8, or a depth of 24, leaves the
  // palette empty.
  const Case cases[] = {
      {"SizeValue255FillsAll",
       {.fourcc = "smc ", .depth = 8, .ctabId = 0, .colours = colours},
       256},
      {"SizeValue15FillsSixteen", {.depth = 8, .ctabId = 0, .colours = sixteen}, 16},
      {"GreyDepth40WithTable", {.depth = 40, .ctabId = 0, .colours = sixteen}, 16},
      {"DefaultTableIdGivesNone", {.depth = 8, .ctabId = -1}, 0},
      {"DeepColourGivesNone", {.depth = 24, .ctabId = 0, .colours = sixteen}, 0},
      // The size field claims more entries than the description holds: only whole ones count.
      {"SizeValueBeyondEntry",
       {.depth = 8, .ctabId = 0, .colours = sixteen, .tableSizeValue = 200},
       16},
  };
  for (const Case& c : cases) {
    const auto t = qtshim::ReadTrackTable(
        Movie(VideoTrak(Tkhd({}), SimpleStbl(Stsd({VideoEntry(c.entry)})))), -1);
    ASSERT_TRUE(t) << c.name;
    const auto& palette = t->descriptions[0].palette;
    if (c.filled == 0) {
      EXPECT_TRUE(palette.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(palette.size(), 256u) << c.name;
    for (size_t i = 0; i < 256; ++i) {
      // A filled palette always has 256 opaque entries: given colours get alpha 0xFF, and entries
      // past the table are opaque black.
      const uint32_t want = i < c.filled ? 0xFF000000 | colours[i] : 0xFF000000;
      ASSERT_EQ(palette[i], want) << c.name << " entry " << i;
    }
  }
}

TEST(ReadTrackTable, GreyDepthWithoutTableGetsTheGreyRamp) {
  // Depths 33 to 40 are grey at 1, 2, 4 and 8 bits. With no table, the palette is a ramp from
  // white down to black in 2, 4, 16 or 256 even steps: 0xFF, 0xAA, 0x55, 0 for 2 bits, and steps
  // of 0x11 for 4 bits. Entries after the ramp are opaque black, so entry 255 is black at every
  // depth.
  const struct {
    uint16_t depth;
    std::vector<uint32_t> head;  // the first entries; the rest opaque black
  } cases[] = {{40, {0xFFFFFFFF, 0xFFFEFEFE}},
               {36, {0xFFFFFFFF, 0xFFEEEEEE}},
               {34, {0xFFFFFFFF, 0xFFAAAAAA, 0xFF555555, 0xFF000000}},
               {33, {0xFFFFFFFF, 0xFF000000}}};
  for (const auto& c : cases) {
    const auto t = qtshim::ReadTrackTable(
        Movie(
            VideoTrak(Tkhd({}), SimpleStbl(Stsd({VideoEntry({.depth = c.depth, .ctabId = -1})})))),
        -1);
    ASSERT_TRUE(t);
    const auto& palette = t->descriptions[0].palette;
    ASSERT_EQ(palette.size(), 256u) << c.depth;
    for (size_t i = 0; i < c.head.size(); ++i)
      EXPECT_EQ(palette[i], c.head[i]) << c.depth << " " << i;
    EXPECT_EQ(palette[255], 0xFF000000u);
  }
}

TEST(ReadTrackTable, DescriptionIndexZeroOrTooLargeMapsToFirst) {
  // Description indices 0 and 9 fall outside the two descriptions and map to the first, while
  // index 2 picks the second. Co64 supplies 64-bit chunk offsets.
  const Bytes stbl = Cat({Stsd({VideoEntry({}), VideoEntry({.fourcc = "jpeg"})}), Stts({{3, 10}}),
                          Stsc({{1, 1, 0}, {2, 1, 2}, {3, 1, 9}}), Stsz(4, 3), Co64({10, 20, 30})});
  const auto t = qtshim::ReadTrackTable(Movie(VideoTrak(Tkhd({}), stbl)), -1);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->samples.size(), 3u);
  EXPECT_EQ(t->samples[0].offset, 10u);
  EXPECT_EQ(t->samples[0].description, 0);
  EXPECT_EQ(t->samples[1].description, 1);
  EXPECT_EQ(t->samples[2].description, 0);
  EXPECT_TRUE(t->samples[2].keyframe);  // no stss: every sample
}

TEST(ReadTrackTable, PicksTheWantedTrack) {
  const Bytes stbl = SimpleStbl(Stsd({VideoEntry({})}));
  const Bytes noTkhd =
      Atom("trak", Atom("mdia", Cat({Mdhd(600), Hdlr("vide"), Atom("minf", Atom("stbl", stbl))})));
  const Bytes sound =
      Atom("trak", Cat({Tkhd({.trackId = 1}),
                        Atom("mdia", Cat({Hdlr("soun"), Atom("minf", Atom("stbl", stbl))}))}));
  const Bytes second =
      VideoTrak(Tkhd({.trackId = 2}), Cat({Stsd({VideoEntry({.fourcc = "rpza"})}), Stts({{1, 5}}),
                                           Stsc({{1, 1, 1}}), Stsz(3, 1), Stco({50})}));
  const Bytes file = Movie(Cat({noTkhd, sound, second}));

  // With -1 the first video trak in file order wins, here the one without tkhd, and its id then
  // reads -1.
  const auto any = qtshim::ReadTrackTable(file, -1);
  ASSERT_TRUE(any);
  EXPECT_EQ(any->trackId, -1);
  const auto two = qtshim::ReadTrackTable(file, 2);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->descriptions[0].codec, Codec::Rpza);
  EXPECT_FALSE(qtshim::ReadTrackTable(file, 1));  // sound
  EXPECT_FALSE(qtshim::ReadTrackTable(file, 0));  // the tkhd-less trak is never picked by id
}

TEST(ReadTrackTable, RejectsTracksWithoutUsableTables) {
  const Bytes desc = Stsd({VideoEntry({})});
  struct Case {
    const char* name;
    Bytes stbl;
  };
  // Each case lacks a table the reader needs, has no sample, starts its only stsc run at chunk 5
  // when there is one chunk, gives a description entry size of 15, or claims counts far beyond the
  // entries present. In every case the track is refused.
  const Case cases[] = {
      {"NoDescription", Cat({Stts({{2, 1}}), Stsc({{1, 2, 1}}), Stsz(1, 2), Stco({0})})},
      {"NoChunkOffsets", Cat({desc, Stts({{2, 1}}), Stsc({{1, 2, 1}}), Stsz(1, 2)})},
      {"NoSampleToChunk", Cat({desc, Stts({{2, 1}}), Stsz(1, 2), Stco({0})})},
      {"NoSamples", Cat({desc, Stts({{2, 1}}), Stsc({{1, 2, 1}}), Stsz(1, 0), Stco({0})})},
      {"RunStartsAfterLastChunk",
       Cat({desc, Stts({{2, 1}}), Stsc({{5, 2, 1}}), Stsz(1, 2), Stco({0})})},
      {"DescriptionSizeBelowHeader",
       Cat({Atom("stsd", Cat({U32(0), U32(1), U32(15), Bytes(12, 0)})), Stsc({{1, 2, 1}}),
            Stsz(1, 2), Stco({0})})},
      {"CountsThatLie",
       Cat({Atom("stsd", Cat({U32(0), U32(99)})), Atom("stsc", Cat({U32(0), U32(99)})),
            Atom("stco", Cat({U32(0), U32(0xFFFFFFFF), U32(5)}))})},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(qtshim::ReadTrackTable(Movie(VideoTrak(Tkhd({}), c.stbl)), -1)) << c.name;
  }
  // An empty buffer and a moov with no trak are refused as well.
  EXPECT_FALSE(qtshim::ReadTrackTable(Bytes{}, -1));
  EXPECT_FALSE(qtshim::ReadTrackTable(Atom("moov", Mvhd(600)), -1));
}

// Every listed sample has bytes inside the file, and all of them together take no more.
void ExpectHeldByTheFile(const qtshim::TrackTable& t, size_t fileSize, const char* name) {
  // The sum of sizes catches a table that lists the same bytes many times over, which the check on
  // each sample alone would pass.
  uint64_t bytes = 0;
  for (const qtshim::MovieSample& s : t.samples) {
    ASSERT_GT(s.size, 0u) << name;
    ASSERT_LE(s.offset + s.size, fileSize) << name;
    bytes += s.size;
  }
  EXPECT_LE(bytes, fileSize) << name;
}

TEST(ReadTrackTable, OnlySamplesTheFileHoldsAreListed) {
  // Tables may claim billions of samples in a few bytes; samples left out still count, so
  // the others keep the times of their own numbers.
  struct Case {
    const char* name;
    Bytes stbl;
    std::vector<uint64_t> offsets;  // of the listed samples; none: the track is refused
    std::vector<int64_t> times;
  };
  const Bytes desc = Stsd({VideoEntry({})});
  // With size 0 and no per-sample sizes, no sample has a size, so the track is refused. A
  // zero-sized second sample is dropped, but the third still sits at 107 and keeps time 2. With
  // 2000-byte samples, chunk 1 at 3000 would end at 5000 or later, past the end. Only chunk 2's
  // samples at 100 and 2100, numbers 2 and 3, remain, at times 20 and 30.
  const Case cases[] = {
      {"FourBillionWithoutSizes",
       Cat({desc, Stts({{0xFFFFFFFF, 1}}), Stsc({{1, 0xFFFFFFFF, 1}}), Stsz(0, 0xFFFFFFFF),
            Stco({0})}),
       {},
       {}},
      {"FewerSizesThanSamples",
       Cat({desc, Stts({{3, 1}}), Stsc({{1, 3, 1}}), Stsz(0, 3, {7, 0, 5}), Stco({100})}),
       {100, 107},
       {0, 2}},
      {"ChunkPastTheEnd",
       Cat({desc, Stts({{4, 10}}), Stsc({{1, 2, 1}}), Stsz(2000, 4), Stco({3000, 100})}),
       {100, 2100},
       {20, 30}},
      // The high word of a 64-bit offset counts: 2^32 + 20 is not 20.
      {"Offset64PastTheEnd",
       Cat({desc, Stts({{2, 10}}), Stsc({{1, 1, 1}}), Stsz(4, 2), Co64({0x100000014ull, 30})}),
       {30},
       {10}},
  };
  for (const Case& c : cases) {
    const Bytes file = Movie(VideoTrak(Tkhd({}), c.stbl));
    const auto t = qtshim::ReadTrackTable(file, -1);
    if (c.offsets.empty()) {
      EXPECT_FALSE(t) << c.name;
      continue;
    }
    ASSERT_TRUE(t) << c.name;
    ExpectHeldByTheFile(*t, file.size(), c.name);
    ASSERT_EQ(t->samples.size(), c.offsets.size()) << c.name;
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      EXPECT_EQ(t->samples[i].offset, c.offsets[i]) << c.name << " " << i;
      EXPECT_EQ(t->samples[i].time, c.times[i]) << c.name << " " << i;
    }
  }

  // Two thousand chunks over the same bytes, each claiming four billion samples.
  const Bytes shared = Cat({desc, Stts({{0xFFFFFFFF, 1}}), Stsc({{1, 0xFFFFFFFF, 1}}),
                            Stsz(1000, 0xFFFFFFFF), Stco(std::vector<uint32_t>(2000, 0))});
  const Bytes file = Movie(VideoTrak(Tkhd({}), shared));
  const auto t = qtshim::ReadTrackTable(file, -1);
  ASSERT_TRUE(t);
  ExpectHeldByTheFile(*t, file.size(), "ChunksOverTheSameBytes");
  // Listing stops once the samples would take more bytes than the file holds. A file of, say, 4500
  // bytes keeps 4 samples of 1000.
  EXPECT_EQ(t->samples.size(), file.size() / 1000);
}

TEST(ReadTrackTable, TimesStopAtTheLargestTick) {
  // A time scale of 1 and the longest deltas: after 3.6 million samples the media time alone
  // passes the largest tick, and the edit's delay comes on top. Sample 1 is at 2^32 seconds.
  constexpr uint32_t kSamples = 3'700'000;
  constexpr uint32_t kSize = 5;
  const Bytes stbl = Cat({Stsd({VideoEntry({})}), Stts({{kSamples, 0xFFFFFFFF}}),
                          Stsc({{1, kSamples, 1}}), Stsz(kSize, kSamples), Stco({0})});
  // The empty edit of 0xFFFFFFFF movie seconds delays everything by 0xFFFFFFFF * 600 ticks.
  const Bytes trak = VideoTrak(Tkhd({}), stbl, 1, Elst(0xFFFFFFFF, -1));
  const Bytes file =
      Cat({Atom("moov", Cat({Mvhd(1), trak})), Atom("mdat", Bytes(kSamples * kSize))});
  const auto t = qtshim::ReadTrackTable(file, -1);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->samples.size(), kSamples);
  constexpr int64_t kDelay = 0xFFFFFFFFll * 600;
  EXPECT_EQ(t->startTime, kDelay);
  EXPECT_EQ(t->samples[1].time, kDelay + 0xFFFFFFFFll * 600);
  // Times must never decrease. Once a sum would pass the largest int64 it stays there, as the last
  // sample and the end time show.
  for (size_t i = 1; i < t->samples.size(); ++i)
    ASSERT_GE(t->samples[i].time, t->samples[i - 1].time) << i;
  EXPECT_EQ(t->samples.back().time, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(t->endTime, std::numeric_limits<int64_t>::max());
}

}  // namespace

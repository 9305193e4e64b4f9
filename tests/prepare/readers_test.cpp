// The preparation's readers over small hand-made inputs: sound resources, the archive scanner,
// the atom walker, movie info, the movie locator and the positioned reads under them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/bytes.h"
#include "base/file_io.h"
#include "base/hash.h"
#include "formats/movie_manifest.h"
#include "formats/write/archive_writer.h"
#include "prepare/byte_source.h"
#include "prepare/movie_atoms.h"
#include "prepare/prepare_assets.h"
#include "prepare/resource_scan.h"
#include "prepare/sound_resource.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

// Designated initializers name only the fields a case changes; GCC 12 warns about the rest.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using port::FourCC;
using testing_support::SoundResource;
using testing_support::SoundSpec;
using Bytes = std::vector<uint8_t>;

// One atom: size, type, payload.
Bytes AtomBytes(const char (&type)[5], const Bytes& payload) {
  port::ByteWriter w;
  // The size field counts the 8-byte header as well as the payload, so an empty payload gives 8
  // and a 4-byte one gives 12; that is why the moov in the walker test starts at offset 12.
  w.U32BE(static_cast<uint32_t>(payload.size() + 8));
  w.Text(std::string_view(type, 4));
  w.Bytes(payload);
  return w.Take();
}

// Joins the parts end to end in the order given, so nested atoms are built by wrapping a Cat of
// the children in AtomBytes.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Mvhd(uint32_t timeScale, uint32_t duration) {
  port::ByteWriter w;
  // The time scale lands at payload byte 12 and the duration at 16, so the payload must reach byte
  // 20 to hold both; the short-header test gives 19 bytes, one too few.
  w.Zeros(12);  // version, flags, creation, modification
  w.U32BE(timeScale);
  w.U32BE(duration);
  // The 80 zero bytes pad the payload out to 100 bytes, 108 with the atom header.
  w.Zeros(80);
  return AtomBytes("mvhd", w.Take());
}

Bytes Tkhd(uint32_t width, uint32_t height) {
  port::ByteWriter w;
  // Width and height start at payload bytes 76 and 80, so a payload needs 84 bytes to hold both;
  // the short-header test's 83 bytes is one short.
  w.Zeros(76);
  // Stored as 16.16 fixed point: 320 becomes 0x01400000, and the integer part is what Info is
  // expected to report.
  w.U32BE(width << 16);
  w.U32BE(height << 16);
  return AtomBytes("tkhd", w.Take());
}

Bytes Stco(std::initializer_list<uint32_t> offsets, std::optional<uint32_t> count = {}) {
  port::ByteWriter w;
  // Version and flags, then the entry count. The optional count lets a case claim more entries
  // than it writes, as CountPastTheAtom does with 2 claimed and 1 present.
  w.U32BE(0);
  w.U32BE(count.value_or(static_cast<uint32_t>(offsets.size())));
  for (uint32_t o : offsets)
    w.U32BE(o);
  return AtomBytes("stco", w.Take());
}

Bytes Co64(std::initializer_list<uint64_t> offsets) {
  port::ByteWriter w;
  w.U32BE(0);
  w.U32BE(static_cast<uint32_t>(offsets.size()));
  // Each 64-bit offset goes out as its high 32 bits then its low 32 bits, both big-endian; Load64
  // reads them back in the same order.
  for (uint64_t o : offsets) {
    w.U32BE(static_cast<uint32_t>(o >> 32));
    w.U32BE(static_cast<uint32_t>(o));
  }
  return AtomBytes("co64", w.Take());
}

Bytes Moov(const Bytes& stbl) {
  // The caller's stbl children end up at moov > trak > mdia > minf > stbl, beside a 600/1200 mvhd
  // and a 320 by 240 tkhd, which LocateMovies' first test reads back through Info.
  const Bytes media = AtomBytes("mdia", AtomBytes("minf", AtomBytes("stbl", stbl)));
  return AtomBytes("moov", Cat({Mvhd(600, 1200), AtomBytes("trak", Cat({Tkhd(320, 240), media}))}));
}

uint64_t Load64(const Bytes& b, size_t at) {
  // Reassembles a co64 entry from its two big-endian halves so a rewritten 64-bit offset can be
  // compared as one number.
  return uint64_t{port::LoadU32BE(&b[at])} << 32 | port::LoadU32BE(&b[at + 4]);
}

// ---- sound resources

TEST(SoundResource, PcmEightBitIsCentredAndScaled) {
  // Eight-bit samples are unsigned around 0x80 and shifted up by 8: 0x00 gives -128*256 = -32768,
  // 0x80 gives 0, 0xFF gives 127*256 = 32512 and 0x7F gives -1*256 = -256.
  auto sound = port::DecodeSoundResource(
      SoundResource({.rate = 11025, .bits = 8, .data = {0x00, 0x80, 0xFF, 0x7F}}));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->samples, (std::vector<int16_t>{-32768, 0, 32512, -256}));
  EXPECT_EQ(sound->sampleRate, 11025u);
  EXPECT_EQ(sound->channels, 1);
}

TEST(SoundResource, PcmSixteenBitIsBigEndianAndDropsAnOddByte) {
  // 0x12 0x34 reads as 0x1234 and 0x80 0x00 as -32768; the trailing 0xFF has no partner byte and
  // yields no sample. The channel count is reported as given even though the samples are not split
  // per channel.
  auto sound = port::DecodeSoundResource(
      SoundResource({.bits = 16, .channels = 2, .data = {0x12, 0x34, 0x80, 0x00, 0xFF}}));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->samples, (std::vector<int16_t>{0x1234, -32768}));
  EXPECT_EQ(sound->channels, 2);
}

TEST(SoundResource, ChunksBeforeDataArePaddedToEvenLengths) {
  // A 3-byte chunk takes 4 bytes; a walk without the pad byte would miss "Data".
  auto sound = port::DecodeSoundResource(
      SoundResource({.bits = 8,
                     .data = {0x81},
                     .chunksBefore = {{'N', 'a', 'm', 'e', 0, 0, 0, 3, 'a', 'b', 'c', 0},
                                      {'I', 'n', 'f', 'o', 0, 0, 0, 2, 1, 2}}}));
  ASSERT_TRUE(sound);
  // 0x81 is one above the 0x80 centre, so it decodes to 1 << 8 = 256.
  EXPECT_EQ(sound->samples, (std::vector<int16_t>{256}));
}

TEST(SoundResource, ZeroChannelsMeansMono) {
  auto sound = port::DecodeSoundResource(SoundResource({.bits = 8, .channels = 0, .data = {1}}));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->channels, 1);
}

TEST(SoundResource, CutToTheSampleCount) {
  struct Case {
    const char* name;
    uint32_t count;
    uint8_t channels;
    size_t expected;
  };
  const Case cases[] = {
      {"AdpcmOddCount", 1001, 1, 1001},   // 501 bytes decode to 1002 samples
      {"CountZeroKeepsAll", 0, 1, 1002},  // no count, no cut
      {"CountAboveDecoded", 5000, 1, 1002},
      {"StereoCountsFrames", 400, 2, 800},
  };
  for (const Case& c : cases) {
    // Encoding 1 is ADPCM with two 4-bit codes per byte, so 501 bytes decode to 1002 samples. A
    // count of 1001 cuts to 1001, a count of 0 or one above 1002 leaves all 1002, and in stereo
    // the count is per frame, so 400 keeps 400 × 2 = 800 samples.
    auto sound = port::DecodeSoundResource(SoundResource(
        {.sampleCount = c.count, .channels = c.channels, .encoding = 1, .data = Bytes(501, 0x17)}));
    ASSERT_TRUE(sound) << c.name;
    EXPECT_EQ(sound->samples.size(), c.expected) << c.name;
  }
}

TEST(SoundResource, DataRunningPastTheResourceIsCut) {
  // The data chunk claims 0x7FFFFFFF bytes but only 2 follow; both are kept, and 0x90 is 0x10
  // above centre, giving 0x10 << 8 = 0x1000.
  Bytes resource = SoundResource({.bits = 8, .data = {0x90, 0x90}, .chunkSize = 0x7FFFFFFF});
  auto sound = port::DecodeSoundResource(resource);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->samples, (std::vector<int16_t>{0x1000, 0x1000}));
}

TEST(SoundResource, RejectsWhatItCannotDecode) {
  const Bytes good = SoundResource({.bits = 8, .data = {1, 2}});
  Bytes noMagic = good;
  noMagic[0] = 'X';
  Bytes noWave = good;
  // Bytes 0 and 11 each fall inside a tag that the decoder checks, so a single changed byte must
  // cause a rejection.
  noWave[11] = 'X';
  Bytes noData = good;
  noData[12] = 'd';  // tags match case-sensitively
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"Empty", {}},
      {"ShorterThanTheHeader", Bytes(good.begin(), good.begin() + 11)},
      {"NoVrrk", noMagic},
      {"NoWave", noWave},
      {"NoDataChunk", noData},
      {"DataHeaderCut", Bytes(good.begin(), good.begin() + 12 + 27)},
      {"UnknownEncoding", SoundResource({.bits = 8, .encoding = 2, .data = {1}})},
      {"PcmTwelveBits", SoundResource({.bits = 12, .data = {1, 2}})},
      {"ChunkSizeRunsPastTheEnd",
       SoundResource({.bits = 8,
                      .data = {1},
                      .chunksBefore = {{'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xFF}}})},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(port::DecodeSoundResource(c.bytes)) << c.name;
  }
}

TEST(ImaAdpcm, StereoAlternatesNibblesBetweenTheChannels) {
  // Codes 7, 0, 7, 0. Stereo: each channel starts fresh, so code 0 leaves the right one at 0
  // and the left one's second 7 uses the step that its first 7 raised (index 8, step 16).
  const Bytes data = {0x70, 0x70};
  EXPECT_EQ(port::DecodeImaAdpcm(data, 2), (std::vector<int16_t>{11, 0, 41, 0}));
  // In mono, one state takes all four codes. 7 at step 7 adds 0+1+3+7 = 11 and raises the index to
  // 8 (step 16). 0 adds 16 >> 3 = 2, giving 13, and lowers the index to 7 (step 14). 7 adds
  // 1+3+7+14 = 25, giving 38, and raises the index to 15 (step 31). 0 adds 31 >> 3 = 3, giving 41.
  EXPECT_EQ(port::DecodeImaAdpcm(data, 1), (std::vector<int16_t>{11, 13, 38, 41}));
}

TEST(ImaAdpcm, PredictorAndStepIndexClamp) {
  // Code 7 over and over climbs to the top step and stays at 32767; code 15 goes to -32768.
  const auto up = port::DecodeImaAdpcm(Bytes(200, 0x77), 1);
  EXPECT_EQ(up.back(), 32767);
  const auto down = port::DecodeImaAdpcm(Bytes(200, 0xFF), 1);
  EXPECT_EQ(down.back(), -32768);
  // After the clamp, a small code moves by the largest step's eighth: 32767 >> 3.
  Bytes mixed(200, 0x77);
  mixed.push_back(0x80);  // 8: minus step/8; then 0: plus step/8 (index now lowered by 1)
  const auto back = port::DecodeImaAdpcm(mixed, 1);
  EXPECT_EQ(back[back.size() - 2], 32767 - (32767 >> 3));
}

TEST(Wav, CanonicalHeader) {
  const std::vector<int16_t> samples = {1, -2, 0x1234};
  const Bytes wav = port::EncodeWav(samples, 22050, 1);
  // RIFF size 42 is 36 plus 6 data bytes. Rate 22050 is 0x5622 and byte rate 44100 is 0xAC44, both
  // little-endian. Block align is 2 and bits are 16. The samples 1, -2 and 0x1234 appear as 01 00,
  // FE FF and 34 12.
  const Bytes expected = {'R', 'I', 'F',  'F',  42, 0, 0, 0,    'W',  'A',  'V', 'E',  'f',
                          'm', 't', ' ',  16,   0,  0, 0, 1,    0,    1,    0,   0x22, 0x56,
                          0,   0,   0x44, 0xAC, 0,  0, 2, 0,    16,   0,    'd', 'a',  't',
                          'a', 6,   0,    0,    0,  1, 0, 0xFE, 0xFF, 0x34, 0x12};
  EXPECT_EQ(wav, expected);
  const Bytes stereo = port::EncodeWav({}, 8000, 2);
  // 32000 is 0x7D00, stored little-endian as 00 7D 00 00, so reading those four bytes big-endian
  // gives 0x007D0000.
  EXPECT_EQ(port::LoadU32BE(&stereo[28]), 0x007D0000u) << "byte rate 32000, little-endian";
  // Block align is 2 channels times 2 bytes per sample.
  EXPECT_EQ(stereo[32], 4) << "block align";
}

// ---- the archive scanner

TEST(ScanResources, ListsEveryResourceWithItsRange) {
  varrok::ArchiveWriter writer;
  writer.Add(FourCC("tWAV"), 7, Bytes(10, 1));
  writer.Add(FourCC("tWAV"), 3, Bytes(5, 2), "named");
  writer.Add(FourCC("tBMP"), 1, Bytes(3, 3));
  const Bytes archive = *writer.Build();
  auto found = port::ScanResources(archive);
  ASSERT_EQ(found.size(), 3u);
  // The order of the results is not asserted, so each one is matched by its type and id, and its
  // range is checked to lie inside the archive before it is sliced.
  for (const auto& r : found) {
    ASSERT_LE(uint64_t{r.offset} + r.size, archive.size());
    const Bytes data(archive.begin() + r.offset, archive.begin() + r.offset + r.size);
    const Bytes expected = r.type == FourCC("tBMP") ? Bytes(3, 3)
                           : r.id == 7              ? Bytes(10, 1)
                                                    : Bytes(5, 2);
    EXPECT_EQ(data, expected) << r.id;
  }
}

// The archive of one resource, and where its file-table entry is.
struct OneResource {
  // A one-resource archive paired with the position of that resource's file-table entry, which the
  // tests patch directly.
  Bytes archive;
  size_t fileEntry;
};
OneResource OneResourceArchive() {
  varrok::ArchiveWriter writer;
  writer.Add(FourCC("tWAV"), 9, Bytes(4, 0xAB));
  OneResource one{*writer.Build(), 0};
  // Header byte 20 holds the directory's offset and byte 24 holds the file table's offset relative
  // to the directory. The table starts with a 4-byte count, so the first 10-byte entry begins 4
  // bytes later.
  const size_t directory = port::LoadU32BE(&one.archive[20]);
  one.fileEntry = directory + port::LoadU16BE(&one.archive[24]) + 4;
  return one;
}

TEST(ScanResources, SizeHighPartIsByteSixWhole) {
  OneResource one = OneResourceArchive();
  // The entry holds the offset in bytes 0–3, the low 16 bits of the size in bytes 4–5 and its high
  // part in byte 6, so 0xFF there with a low part of 4 gives 0xFF0004.
  one.archive[one.fileEntry + 6] = 0xFF;
  auto found = port::ScanResources(one.archive);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 0xFF0004u);
}

TEST(ScanResources, SkipsBadIndexesAndWhatDoesNotFit) {
  OneResource one = OneResourceArchive();
  Bytes indexZero = one.archive;
  const size_t directory = port::LoadU32BE(&indexZero[20]);
  // The type's resource table, found through the directory-relative offset at directory + 8. Each
  // of its entries follows a 2-byte count and holds an id and then a 2-byte file index, so table +
  // 5 is the low byte of the only index.
  const size_t table = directory + port::LoadU16BE(&indexZero[directory + 8]);
  indexZero[table + 5] = 0;  // the only resource's file index
  EXPECT_TRUE(port::ScanResources(indexZero).empty());
  Bytes indexTooBig = one.archive;
  // File indexes start at 1, so with one file both 0 and 2 point at no entry.
  indexTooBig[table + 5] = 2;
  EXPECT_TRUE(port::ScanResources(indexTooBig).empty());
  Bytes notRsrc = one.archive;
  notRsrc[8] = 'X';
  EXPECT_TRUE(port::ScanResources(notRsrc).empty());
  // Every cut of the file: never a read outside it, and the full entry only when it all fits.
  for (size_t n = 0; n < one.archive.size(); ++n) {
    auto found = port::ScanResources(std::span(one.archive).first(n));
    // The entry is usable only with its first 7 bytes present (offset, size, high byte), so every
    // cut ending before fileEntry + 7 must list nothing. Longer cuts carry no expectation here.
    if (n < one.fileEntry + 7) {
      EXPECT_TRUE(found.empty()) << n;
    }
  }
  EXPECT_EQ(port::ScanResources(one.archive).size(), 1u);
}

TEST(ScanResources, TypesSharingOneTableListItsEntriesOnce) {
  // 200 type entries all pointing at one table of 65,535 entries, as a damaged directory may:
  // listed per type that would be 13 million resources.
  constexpr uint16_t kTypes = 200;
  constexpr uint16_t kFileTable = 1700;  // from the directory, between the types and the table
  constexpr uint16_t kTable = 2000;
  port::ByteWriter w;
  w.Text("VRRK");
  w.Zeros(4);
  w.Text("RSRC");
  w.Zeros(8);
  // The directory starts at 26, and byte 24 gives the file table at 1700 relative to it. Type
  // entries start 4 bytes into the directory, 8 bytes each: the tag, a table offset and a name
  // offset.
  w.U32BE(26);  // the directory follows the header
  w.U16BE(kFileTable);
  w.Zeros(2);
  w.U16BE(kTypes);
  for (uint16_t t = 0; t < kTypes; ++t) {
    w.U32BE(FourCC("snd "));
    w.U16BE(kTable);
    w.Zeros(2);
  }
  // The 200 type entries end 4 + 1600 bytes into the directory; zeros fill the gap to the file
  // table at 1700.
  w.Zeros(kFileTable - 4 - size_t{kTypes} * 8);
  // The file table is a count of 1, then one 10-byte entry: offset 0, size 4, and four zero bytes
  // for the size's high byte and the rest.
  w.U32BE(1);  // one file: offset, size
  w.U32BE(0);
  w.U16BE(4);
  w.Zeros(4);
  // 14 bytes of the file table have been written, so the padding reaches the shared resource table
  // at directory offset 2000.
  w.Zeros(kTable - kFileTable - 14);
  w.U16BE(0xFFFF);
  // 65,535 entries with distinct ids, all pointing at file 1; the expected count is one listing of
  // these, not 200.
  for (uint32_t r = 0; r < 0xFFFF; ++r) {
    w.U16BE(static_cast<uint16_t>(r));
    w.U16BE(1);
  }
  const Bytes archive = w.Take();
  // Confirms the table's count sits at 26 + 2000, where every type entry points.
  ASSERT_EQ(port::LoadU16BE(&archive[26 + kTable]), 0xFFFF);
  EXPECT_EQ(port::ScanResources(archive).size(), 0xFFFFu);
}

// ---- atoms

TEST(WalkAtoms, VisitsInOrderAndDescendsIntoContainers) {
  const Bytes bytes = Cat({AtomBytes("ftyp", Bytes(4)),
                           AtomBytes("moov", Cat({AtomBytes("udta", AtomBytes("LOOP", {})),
                                                  AtomBytes("free", AtomBytes("trak", {}))}))});
  std::vector<std::pair<uint32_t, size_t>> seen;
  port::WalkAtoms(bytes, [&](const port::Atom& a) { seen.emplace_back(a.type, a.offset); });
  // ftyp is 12 bytes, so moov starts at 12 and its first child at 20. udta holds only an 8-byte
  // LOOP, so udta spans 16 bytes and free begins at 20 + 16 = 36. The trak inside free is not
  // visited.
  const std::vector<std::pair<uint32_t, size_t>> expected = {
      {FourCC("ftyp"), 0},
      {FourCC("moov"), 12},
      {FourCC("udta"), 20},
      {FourCC("LOOP"), 28},
      {FourCC("free"), 36}};  // "free" is not a container
  EXPECT_EQ(seen, expected);
}

TEST(WalkAtoms, EndsALevelAtAnAtomThatDoesNotFit) {
  struct Case {
    const char* name;
    uint32_t size;
  };
  const Case cases[] = {
      {"SizeZero", 0}, {"SixtyFourBit", 1}, {"SizeSeven", 7}, {"PastTheEnd", 100}};
  for (const Case& c : cases) {
    port::ByteWriter w;
    // An outer moov of 24 bytes whose first child has the case's size; with sizes 0, 1, 7 or 100
    // that child cannot be walked, so neither it nor the valid free after it is visited.
    w.U32BE(24);
    w.Text("moov");
    w.U32BE(c.size);
    w.Text("skip");
    w.U32BE(8);
    w.Text("free");
    w.U32BE(8);
    // Starts at byte 24, just after the moov's 24 bytes, so it is reached only if the outer level
    // carries on after the inner level stops.
    w.Text("last");  // after the moov: the outer level goes on
    std::vector<uint32_t> types;
    port::WalkAtoms(w.Data(), [&](const port::Atom& a) { types.push_back(a.type); });
    EXPECT_EQ(types, (std::vector<uint32_t>{FourCC("moov"), FourCC("last")})) << c.name;
  }
}

TEST(WalkAtoms, DeepNestingDoesNotExhaustTheStack) {
  // 200,000 moov atoms, each holding the next: recursion would overflow the stack.
  const size_t depth = 200000;
  Bytes bytes(depth * 8);
  for (size_t i = 0; i < depth; ++i) {
    // The atom at i*8 has size (depth - i) * 8, so it covers every atom after it, and the last is
    // an empty 8-byte moov; the buffer holds 1.6 MB of headers and no payload.
    const auto size = static_cast<uint32_t>((depth - i) * 8);
    const uint8_t header[8] = {static_cast<uint8_t>(size >> 24),
                               static_cast<uint8_t>(size >> 16),
                               static_cast<uint8_t>(size >> 8),
                               static_cast<uint8_t>(size),
                               'm',
                               'o',
                               'o',
                               'v'};
    std::memcpy(&bytes[i * 8], header, 8);
  }
  size_t visited = 0;
  port::WalkAtoms(bytes, [&](const port::Atom&) { ++visited; });
  EXPECT_EQ(visited, depth);
}

TEST(Info, ReadsHeadersLastSizedTrackAndLoop) {
  const Bytes moov = AtomBytes(
      "moov", Cat({Mvhd(600, 4321), AtomBytes("trak", Tkhd(320, 240)),
                   AtomBytes("trak", Tkhd(0, 99)),  // no width: not taken
                   AtomBytes("trak", Tkhd(160, 120)), AtomBytes("udta", AtomBytes("LOOP", {}))}));
  // The time scale and duration come from mvhd. The size comes from the last trak with a non-zero
  // width, 160 by 120, not the 0 by 99 one. The loop flag is set by the LOOP atom under udta.
  EXPECT_EQ(port::Info(moov), (port::MovieInfo{600, 4321, 160, 120, true}));
}

TEST(Info, ShortHeadersAreIgnored) {
  const Bytes shortMvhd = AtomBytes("mvhd", Bytes(19, 1));  // 27 bytes with its header
  const Bytes shortTkhd = AtomBytes("tkhd", Bytes(83, 1));  // 91 bytes
  EXPECT_EQ(port::Info(AtomBytes("moov", Cat({shortMvhd, shortTkhd}))), port::MovieInfo{});
  EXPECT_EQ(port::Info({}), port::MovieInfo{});
}

// ---- the movie locator

// An archive-like buffer: some bytes, an mdat at `mdatAt` holding `mdatSize` bytes in all,
// then the moov.
struct Layout {
  Bytes bytes;
  size_t moovAt = 0;
};
Layout Place(const Bytes& before, size_t mdatSize, const Bytes& moov) {
  // mdatSize counts the mdat's 8-byte header, so a size of 100 is written as a header plus 92 zero
  // bytes; moovAt records where the moov follows.
  Layout layout;
  layout.bytes = before;
  port::ByteWriter mdat;
  mdat.U32BE(static_cast<uint32_t>(mdatSize));
  mdat.Text("mdat");
  mdat.Zeros(mdatSize - 8);
  layout.bytes.insert(layout.bytes.end(), mdat.Data().begin(), mdat.Data().end());
  layout.moovAt = layout.bytes.size();
  layout.bytes.insert(layout.bytes.end(), moov.begin(), moov.end());
  return layout;
}

TEST(LocateMovies, RewritesOffsetsToFollowTheMoov) {
  // mdat at 16 with 100 bytes; chunks at 30 and 60 (both inside it).
  const Bytes moov = Moov(Stco({30, 60}));
  const Layout layout = Place(Bytes(16, 'x'), 100, moov);
  auto movies = port::LocateMovies(layout.bytes);
  ASSERT_EQ(movies.size(), 1u);
  const port::LocatedMovie& m = movies[0];
  // The mdat spans bytes 16 up to 116, which contains both chunk offsets.
  EXPECT_EQ(m.moovOffset, layout.moovAt);
  EXPECT_EQ(m.mdatOffset, 16u);
  EXPECT_EQ(m.mdatSize, 100u);
  // The key is computed from the bytes before the offsets are rewritten, so it identifies the
  // movie as found in the archive.
  EXPECT_EQ(m.key, port::Fnv1a64(moov)) << "the key is over the moov as stored";
  const auto entries = testing_support::ChunkEntries(m.moov);
  ASSERT_EQ(entries.size(), 2u);
  // Each offset is made relative to the mdat's start and then moved past the moov: 30 - 16 +
  // moov.size(). This is the offset in a file with the moov first and the whole mdat, header
  // included, right after it.
  EXPECT_EQ(port::LoadU32BE(&m.moov[entries[0].at]), 30 + moov.size() - 16);
  EXPECT_EQ(port::LoadU32BE(&m.moov[entries[1].at]), 60 + moov.size() - 16);
  EXPECT_EQ(port::Info(m.moov), (port::MovieInfo{600, 1200, 320, 240, false}));
}

TEST(LocateMovies, StcoAndCo64AreBothRewritten) {
  // The mdat starts far above the moov's size, so the shift is negative in both widths.
  const size_t mdatAt = 0x400;
  const Bytes moov = Moov(Cat({Stco({0x410}), Co64({0x4FF})}));
  const Layout layout = Place(Bytes(mdatAt, 'x'), 0x100, moov);
  auto movies = port::LocateMovies(layout.bytes);
  ASSERT_EQ(movies.size(), 1u);
  const auto entries = testing_support::ChunkEntries(movies[0].moov);
  ASSERT_EQ(entries.size(), 2u);
  // 0x410 sits 0x10 into the mdat at 0x400 and is expected at 0x10 + moov.size(). The co64 entry
  // 0x4FF, near the end of the mdat's 0x100 bytes, is expected at 0xFF + moov.size().
  EXPECT_EQ(port::LoadU32BE(&movies[0].moov[entries[0].at]), 0x410 - mdatAt + moov.size());
  EXPECT_EQ(Load64(movies[0].moov, entries[1].at), 0x4FF - mdatAt + moov.size());
}

TEST(LocateMovies, SkipsInconsistentMovies) {
  struct Case {
    const char* name;
    Bytes stbl;
    size_t mdatSize;
  };
  // The mdat covers 16 up to 116, so 10 lies before it and 116 is the first byte after it. A count
  // of 0x40000000 four-byte entries claims 4 GiB. An empty table or one with no chunk offsets
  // gives no way to place the mdat.
  const Case cases[] = {
      {"NoChunkOffsets", AtomBytes("stsz", Bytes(12)), 100},
      {"EmptyTable", Stco({}), 100},
      {"CountPastTheAtom", Stco({30}, 2), 100},
      {"CountPastTheCopy", Stco({30}, 0x40000000), 100},
      {"OffsetBeforeTheMdat", Stco({10}), 100},
      {"OffsetPastTheMdat", Stco({30, 116}), 100},
      {"OffsetPastTheArchive", Stco({30, 0x10000}), 100},
  };
  for (const Case& c : cases) {
    const Layout layout = Place(Bytes(16, 'x'), c.mdatSize, Moov(c.stbl));
    EXPECT_TRUE(port::LocateMovies(layout.bytes).empty()) << c.name;
  }
}

TEST(LocateMovies, CountPastTheAtomLeavesTheNextAtomAlone) {
  // A table claiming two entries with room for one, followed by another stbl child: the movie
  // is skipped rather than having the child's bytes rewritten as a chunk offset.
  const Bytes moov = Moov(Cat({Stco({30}, 2), AtomBytes("stsz", Bytes(12, 0))}));
  EXPECT_TRUE(port::LocateMovies(Place(Bytes(16, 'x'), 100, moov).bytes).empty());
}

TEST(LocateMovies, StrayBytesAreSkipped) {
  // Before the real mdat: "mdat" too small for the chunks, "mdat" with a size past the end,
  // "moov" with a lying size, and "moov" at the very start (no room for a size before it).
  port::ByteWriter stray;
  stray.Text("moov");
  // Tags sit at 0, 8, 16 and 24, each one after the 4-byte size field the locator reads. The
  // size-20 mdat starts at 4 and ends at 24, the 0xFFFFFF00 one runs past the end, and the moov at
  // 0 has no room for a size before it.
  stray.U32BE(20);
  stray.Text("mdat");  // size 20: ends before the chunks
  stray.U32BE(0xFFFFFF00);
  stray.Text("mdat");
  stray.U32BE(0x7FFFFFFF);
  stray.Text("moov");
  // These four bytes end the stray run at 32, where the real mdat starts.
  stray.Zeros(4);
  const Bytes moov = Moov(Stco({40, 90}));
  const Layout layout = Place(stray.Data(), 100, moov);
  auto movies = port::LocateMovies(layout.bytes);
  ASSERT_EQ(movies.size(), 1u);
  EXPECT_EQ(movies[0].moovOffset, layout.moovAt);
  EXPECT_EQ(movies[0].mdatOffset, stray.Size());
}

TEST(LocateMovies, TwoMoviesShareOneArchive) {
  // The first movie's mdat spans 8 up to 48. The second moov follows the first directly, and its
  // chunks at 20 and 30 fall in the same mdat, so both movies are expected to point to it.
  const Bytes first = Moov(Stco({20}));
  Layout layout = Place(Bytes(8, 'x'), 40, first);
  const Bytes second = Moov(Stco({20, 30}));
  layout.bytes.insert(layout.bytes.end(), second.begin(), second.end());
  auto movies = port::LocateMovies(layout.bytes);
  ASSERT_EQ(movies.size(), 2u);
  EXPECT_EQ(movies[0].moovOffset, layout.moovAt);
  EXPECT_EQ(movies[1].moovOffset, layout.moovAt + first.size());
  // The two moovs differ in their chunk tables, so their keys, taken over the stored bytes, must
  // differ too.
  EXPECT_NE(movies[0].key, movies[1].key);
}

TEST(LocateMovies, EveryCutOfAnArchiveIsSafe) {
  const Layout layout = Place(Bytes(16, 'x'), 100, Moov(Cat({Stco({30}), Co64({60})})));
  for (size_t n = 0; n <= layout.bytes.size(); ++n) {
    auto movies = port::LocateMovies(std::span(layout.bytes).first(n));
    // The moov is the last thing in the buffer, so any shorter cut truncates it and must yield no
    // movie, without reading past the cut.
    EXPECT_EQ(movies.size(), n == layout.bytes.size() ? 1u : 0u) << n;
  }
}

// ---- positioned reads

// A file holding `bytes`, in its own folder.
struct FileOf {
  // Declared before path because path's initializer uses dir, and members are built in declaration
  // order.
  testing_support::TempDir dir{"tottles positioned"};
  std::filesystem::path path;
  explicit FileOf(const Bytes& bytes) : path(dir / "archive.vrk") {
    // EXPECT rather than ASSERT, since a constructor cannot return early; a failed write is
    // recorded and the test goes on.
    EXPECT_TRUE(port::WriteFile(path, bytes));
  }
};

// Claims `claimed` bytes but yields none from `failAt` on, as a disc that cannot be read there.
class FailingSource final : public port::ByteSource {
 public:
  FailingSource(std::span<const uint8_t> bytes, uint64_t failAt) : bytes_(bytes), failAt_(failAt) {}
  uint64_t Size() const override { return bytes_.Size(); }
  // Reads that start at failAt or later give 0, and reads crossing failAt are cut there: with
  // failAt 99, asking for 10 bytes at 95 gives 4.
  size_t ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    if (offset >= failAt_) return 0;
    return bytes_.ReadAt(offset, out.first(std::min<uint64_t>(out.size(), failAt_ - offset)));
  }

 private:
  port::MemorySource bytes_;
  uint64_t failAt_;
};

TEST(ByteSource, FileAndMemoryReadTheSameRanges) {
  Bytes bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i * 7);
  const FileOf file(bytes);
  auto opened = port::FileSource::Open(file.path);
  ASSERT_TRUE(opened);
  port::MemorySource memory(bytes);
  struct Case {
    const char* name;
    uint64_t offset;
    size_t size;
    size_t expected;
  };
  // The same cases run against both sources. Reading at 95 for 10 gives 5. At or past the end
  // gives 0. The final whole read shows that earlier short reads leave the source usable.
  const Case cases[] = {{"Start", 0, 10, 10},       {"Middle", 37, 20, 20},
                        {"UpToTheEnd", 90, 10, 10}, {"AcrossTheEnd", 95, 10, 5},
                        {"AtTheEnd", 100, 4, 0},    {"PastTheEnd", 1000, 4, 0},
                        {"Nothing", 5, 0, 0},       {"WholeAfterAShortRead", 0, 100, 100}};
  for (port::ByteSource* source :
       {static_cast<port::ByteSource*>(&*opened), static_cast<port::ByteSource*>(&memory)}) {
    EXPECT_EQ(source->Size(), 100u);
    for (const Case& c : cases) {
      // Filled with 0xEE so that bytes reported as read can be told apart from untouched ones;
      // only the first `expected` bytes are compared.
      Bytes out(c.size, 0xEE);
      ASSERT_EQ(source->ReadAt(c.offset, out), c.expected) << c.name;
      for (size_t i = 0; i < c.expected; ++i)
        ASSERT_EQ(out[i], bytes[c.offset + i]) << c.name << " byte " << i;
    }
  }
}

TEST(ByteSource, FileCutAfterOpeningReadsWhatIsLeft) {
  const FileOf file(Bytes(100, 0x5A));
  auto source = port::FileSource::Open(file.path);
  ASSERT_TRUE(source);
  // Shrinks the file while it is open, so Size() and the bytes actually present disagree: a read
  // at 30 for 20 gets the 10 left, and one at 50 gets nothing.
  std::filesystem::resize_file(file.path, 40);
  Bytes out(20);
  EXPECT_EQ(source->ReadAt(30, out), 10u);
  EXPECT_EQ(source->ReadAt(50, out), 0u);
  EXPECT_FALSE(port::ReadExactly(*source, 30, 20));
  EXPECT_EQ(port::ReadExactly(*source, 20, 20), Bytes(20, 0x5A)) << "a read after a short one";
}

TEST(ByteSource, FoldersAndMissingFilesDoNotOpen) {
  const testing_support::TempDir dir("tottles positioned");
  EXPECT_FALSE(port::FileSource::Open(dir.Path()));
  EXPECT_FALSE(port::FileSource::Open(dir / "missing.vrk"));
}

TEST(ReadExactly, RangesPastTheSourceAreRefusedBeforeAllocating) {
  const Bytes bytes(16, 1);
  port::MemorySource source(bytes);
  // 8 + 8 ends exactly at 16 and succeeds. 8 + 9 and an offset of 17 with zero length lie past the
  // source, and so does SIZE_MAX, which must be refused by comparison with Size() rather than by
  // reading.
  EXPECT_EQ(port::ReadExactly(source, 8, 8), Bytes(8, 1));
  EXPECT_FALSE(port::ReadExactly(source, 8, 9));
  EXPECT_FALSE(port::ReadExactly(source, 17, 0));
  EXPECT_FALSE(port::ReadExactly(source, 0, SIZE_MAX)) << "no allocation of a lying size";
  EXPECT_EQ(port::ReadU32BEAt(source, 12), 0x01010101u);
  // Offset 12 reads the last four bytes; 13 would need byte 16, which does not exist.
  EXPECT_FALSE(port::ReadU32BEAt(source, 13));
}

// Two movies, stray tags before them and a tag split by every small block size somewhere.
Layout TwoMoviesAmongStrayTags() {
  port::ByteWriter stray;
  // The 19 stray bytes hold "moov" at 1 and "mdat" at 5 and 15, at odd offsets so that small block
  // sizes split them. The real mdat starts at 19 and runs to 119.
  stray.Text("xmoo");
  stray.Text("vmdatmo");
  stray.U32BE(20);
  stray.Text("mdat");
  const Bytes first = Moov(Stco({40, 90}));
  Layout layout = Place(stray.Data(), 100, first);
  // Appended right after the first moov; its chunks at 50 and 60 also fall in the mdat from 19 to
  // 119.
  const Bytes second = Moov(Cat({Stco({50}), Co64({60})}));
  layout.bytes.insert(layout.bytes.end(), second.begin(), second.end());
  return layout;
}

void ExpectSameMovies(const std::vector<port::LocatedMovie>& got,
                      const std::vector<port::LocatedMovie>& expected, const std::string& name) {
  ASSERT_EQ(got.size(), expected.size()) << name;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].moovOffset, expected[i].moovOffset) << name;
    EXPECT_EQ(got[i].key, expected[i].key) << name;
    EXPECT_EQ(got[i].moov, expected[i].moov) << name;
    EXPECT_EQ(got[i].mdatOffset, expected[i].mdatOffset) << name;
    EXPECT_EQ(got[i].mdatSize, expected[i].mdatSize) << name;
  }
}

TEST(LocateMovies, EveryBlockSizeFindsTheSameMovies) {
  const Layout layout = TwoMoviesAmongStrayTags();
  const auto whole = port::LocateMovies(layout.bytes);
  ASSERT_EQ(whole.size(), 2u);
  const FileOf file(layout.bytes);
  for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{7}, size_t{13},
                       size_t{64}, layout.bytes.size(), port::kMovieScanBlock}) {
    // Each block size runs over memory and over a freshly opened file, and both must match the
    // span scan exactly, including movies whose tags cross a block boundary.
    port::MemorySource memory(layout.bytes);
    auto fromMemory = port::LocateMovies(memory, block);
    ASSERT_TRUE(fromMemory) << block;
    ExpectSameMovies(*fromMemory, whole, "memory, block " + std::to_string(block));
    auto source = port::FileSource::Open(file.path);
    ASSERT_TRUE(source);
    auto fromFile = port::LocateMovies(*source, block);
    ASSERT_TRUE(fromFile) << block;
    ExpectSameMovies(*fromFile, whole, "file, block " + std::to_string(block));
  }
}

TEST(LocateMovies, AnArchiveThatCannotBeReadToItsEndGivesNothing) {
  const Layout layout = TwoMoviesAmongStrayTags();
  for (size_t block : {size_t{4}, size_t{64}, port::kMovieScanBlock}) {
    // Only the last byte, part of the second moov, is unreadable. The result is nothing at all
    // rather than the first movie alone.
    FailingSource failing(layout.bytes, layout.bytes.size() - 1);
    EXPECT_FALSE(port::LocateMovies(failing, block)) << block;
  }
  // An empty source is read in full, so it gives an engaged empty list, unlike the failing
  // source's empty optional.
  port::MemorySource empty(std::span<const uint8_t>{});
  auto none = port::LocateMovies(empty);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// An archive whose only resource is the last entry of a file table with 65,535 entries: its
// entry lies about 640 KiB past the directory's start.
Bytes FullFileTableArchive(uint32_t dataOffset, uint32_t dataSize) {
  port::ByteWriter w;
  w.Text("VRRK");
  w.U32BE(0);
  w.Text("RSRC");
  w.U16BE(0x0100);
  w.U16BE(0);
  w.U32BE(0);
  // The header is 28 bytes: tag, zero, tag, two 16-bit words, a zero word, and this directory
  // offset at byte 20.
  w.U32BE(28);  // the directory, right after the header
  w.U16BE(24);  // the file table, directory-relative
  w.U16BE(0);   // its length: the scan does not use it
  w.U16BE(0);   // name list
  w.U16BE(1);   // one type
  w.Text("tWAV");
  w.U16BE(12);  // its resource table
  w.U16BE(18);  // its name table
  w.U16BE(1);
  w.U16BE(7);      // id
  w.U16BE(65535);  // file index
  w.U16BE(0);      // no names
  w.Zeros(4);      // up to the file table at 24
  w.U32BE(65535);
  // The 65,534 zero entries put the last entry at 52 + 4 + 65534 × 10 = 655,396, which is 655,368
  // bytes past the directory at 28.
  w.Zeros(65534 * 10);
  w.U32BE(dataOffset);
  // The size is split into its low 16 bits and a high byte, with three zero bytes to fill the
  // 10-byte entry.
  w.U16BE(static_cast<uint16_t>(dataSize));
  w.U8(static_cast<uint8_t>(dataSize >> 16));
  w.Zeros(3);
  return w.Take();
}

TEST(ScanResources, ReachesTheLastEntryOfAFullFileTable) {
  // 0x0A0B0C is stored as low bits 0x0B0C and high byte 0x0A; the scan must join them back into
  // the full value.
  const Bytes archive = FullFileTableArchive(0x12345678, 0x0A0B0C);
  const std::vector<port::ScannedResource> expected = {{FourCC("tWAV"), 7, 0x12345678, 0x0A0B0C}};
  EXPECT_EQ(port::ScanResources(archive), expected);
  const FileOf file(archive);
  auto source = port::FileSource::Open(file.path);
  ASSERT_TRUE(source);
  EXPECT_EQ(port::ScanResources(*source), expected);
  // One byte short of the entry's size high byte: the entry does not fit.
  EXPECT_TRUE(port::ScanResources(std::span(archive).first(archive.size() - 4)).empty());
}

TEST(ScanResources, FileAndMemoryAgreeOnEveryCut) {
  varrok::ArchiveWriter writer;
  writer.Add(FourCC("tWAV"), 7, Bytes(10, 1));
  writer.Add(FourCC("tWAV"), 3, Bytes(5, 2), "named");
  writer.Add(FourCC("tBMP"), 1, Bytes(3, 3));
  const Bytes archive = *writer.Build();
  const FileOf file(archive);
  for (size_t n = 0; n <= archive.size(); ++n) {
    // Rewrites the file at each length, from empty to whole, and reopens it, so the file source
    // sees exactly the bytes of the span it is compared with.
    ASSERT_TRUE(port::WriteFile(file.path, std::span(archive).first(n)));
    auto source = port::FileSource::Open(file.path);
    ASSERT_TRUE(source);
    EXPECT_EQ(port::ScanResources(*source), port::ScanResources(std::span(archive).first(n))) << n;
  }
}

// The preparation of archives without movies: only sounds, so ffmpeg is not needed.
struct SoundsOnly {
  testing_support::TempDir dir{"tottles sounds only"};
  std::string summary;
  // Sends both streams to one log file, then reads it back into summary, so the tests can look for
  // the counts PrepareAssets prints.
  bool Prepare() {
    const std::string log = (dir / "prepare.log").string();
    FILE* stream = std::fopen(log.c_str(), "wb");
    if (!stream) return false;
    const bool ok =
        port::PrepareAssets((dir / "disc").string(), (dir / "out").string(), {}, stream, stream);
    std::fclose(stream);
    summary = testing_support::ReadText(dir / "prepare.log");
    return ok;
  }
  bool Wrote(const std::string& name) const {
    // Sounds are expected under out/sounds, named after the archive and the resource id, as
    // A_1.wav for resource 1 of A.VRK.
    return std::filesystem::exists(dir / "out" / "sounds" / name);
  }
};

TEST(PrepareAssetsSounds, ResourcesPastTheEndOfTheArchiveAreSkipped) {
  const Bytes sound = SoundResource({.bits = 8, .data = {1, 2, 3, 4}});
  varrok::ArchiveWriter writer;
  writer.Add(FourCC("tWAV"), 1, sound);
  writer.Add(FourCC("tWAV"), 2, Cat({sound, Bytes{9}}));
  Bytes archive = *writer.Build();
  // Resource 2's data is made to run one byte past the end of the file.
  const auto found = port::ScanResources(archive);
  ASSERT_EQ(found.size(), 2u);
  const port::ScannedResource& second = found[0].id == 2 ? found[0] : found[1];
  const size_t directory = port::LoadU32BE(&archive[20]);
  const size_t fileTable = directory + port::LoadU16BE(&archive[24]);
  for (size_t k = 0; k < 2; ++k) {
    uint8_t* entry = &archive[fileTable + 4 + 10 * k];
    // Entries are 10 bytes each after the table's 4-byte count; only the entry whose offset
    // matches resource 2 is changed.
    if (port::LoadU32BE(entry) != second.offset) continue;
    // The new size, archive.size() - offset + 1, makes resource 2 end one byte past the file; its
    // low 16 bits go in bytes 4–5 and its high part in byte 6.
    const uint32_t size = static_cast<uint32_t>(archive.size() - second.offset + 1);
    port::StoreU16BE(entry + 4, static_cast<uint16_t>(size));
    entry[6] = static_cast<uint8_t>(size >> 16);
  }
  SoundsOnly run;
  std::filesystem::create_directories(run.dir / "disc");
  ASSERT_TRUE(port::WriteFile(run.dir / "disc" / "A.VRK", archive));
  // With no movie Prepare reports failure, yet the summary still counts one sound and no problems,
  // so the out-of-range resource is dropped without being counted as a problem.
  EXPECT_FALSE(run.Prepare()) << "no movie";
  EXPECT_NE(run.summary.find("0 movies (0 soundtracks), 1 sounds, 0 problems"), std::string::npos)
      << run.summary;
  EXPECT_TRUE(run.Wrote("A_1.wav"));
  EXPECT_FALSE(run.Wrote("A_2.wav"));
}

TEST(PrepareAssetsSounds, TruncatedArchivesGiveWhatFitsAndNoProblem) {
  varrok::ArchiveWriter writer;
  writer.Add(FourCC("tWAV"), 1, SoundResource({.bits = 8, .data = {1, 2, 3, 4}}));
  const Bytes archive = *writer.Build();
  const size_t directory = port::LoadU32BE(&archive[20]);
  struct Case {
    const char* name;
    size_t size;
    const char* summary;
  };
  // Cuts inside the directory, at the 28-byte header, at 10 bytes and at 0 must all list no
  // sounds, count no problems and never report a read failure.
  const Case cases[] = {
      {"Whole", archive.size(), "1 sounds, 0 problems"},
      {"DirectoryCut", directory + 4, "0 sounds, 0 problems"},
      {"HeaderOnly", 28, "0 sounds, 0 problems"},
      {"ShortHeader", 10, "0 sounds, 0 problems"},
      {"Empty", 0, "0 sounds, 0 problems"},
  };
  for (const Case& c : cases) {
    SoundsOnly run;
    std::filesystem::create_directories(run.dir / "disc");
    ASSERT_TRUE(port::WriteFile(run.dir / "disc" / "A.VRK", std::span(archive).first(c.size)));
    (void)run.Prepare();
    EXPECT_NE(run.summary.find(c.summary), std::string::npos) << c.name << ": " << run.summary;
    EXPECT_EQ(run.summary.find("can't read"), std::string::npos) << c.name;
  }
}

}  // namespace

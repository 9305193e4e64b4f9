/*
 * Checks the Archive reader against images made in two ways: by ArchiveWriter, and by Build, which
 * lays out a header and directory from a RawDirectory so a test can make any field lie. The writer
 * tests round-trip data, names, flags and shared data, and check the size limit. The reader tests
 * expect Open and OpenFromMemory to give the same message for each broken image, to apply fixed
 * rules to bad or repeated table entries, and to cut reads at the end of the file.
 */
#include "formats/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/file_io.h"
#include "formats/write/archive_writer.h"
#include "support/temp_dir.h"

namespace varrok {
namespace {

using testing_support::TempDir;

// A directory written field by field, so tests can make it say anything.
struct RawType {
  uint32_t tag = 0;
  std::vector<std::pair<uint16_t, uint16_t>> resources;  // id, file index
  std::vector<std::pair<uint16_t, uint16_t>> names;      // name offset, file index
};
struct RawFile {
  uint32_t offset = 0;
  uint16_t sizeLow = 0;
  uint8_t sizeHigh = 0;
  uint8_t flags = 0;
};
struct RawDirectory {
  std::vector<RawType> types;
  std::string nameList;  // names with their zero bytes, as stored
  std::vector<RawFile> files;
  uint32_t fileCount = UINT32_MAX;  // the count to write; UINT32_MAX: files.size()
  bool namesLast = false;           // the name list after the file table, ending the block
};

struct Image {
  std::vector<uint8_t> bytes;
  uint16_t fileTableOffset = 0;
};

// Layout: header, data, then the type table, resource and name tables, name list, file table.
Image Build(const RawDirectory& raw, std::span<const uint8_t> data = {}) {
  port::ByteWriter dir;
  // Type entries take 8 bytes after the 4-byte head, then each type's resource table and name
  // table follow in turn, each a 2-byte count plus 4 bytes per entry; one type with one resource
  // and one name puts them at 12 and 18 and the name list at 24.
  size_t at = 4 + 8 * raw.types.size();
  std::vector<std::pair<size_t, size_t>> tables;
  for (const RawType& t : raw.types) {
    size_t rt = at;
    at += 2 + 4 * t.resources.size();
    tables.emplace_back(rt, at);
    at += 2 + 4 * t.names.size();
  }
  // A 4-byte count plus 10 bytes per file: offset, size low, size high, flags and two zero bytes.
  const size_t fileTableSize = 4 + 10 * raw.files.size();
  const size_t nameListAt = raw.namesLast ? at + fileTableSize : at;
  const size_t fileTableAt = raw.namesLast ? at : at + raw.nameList.size();
  dir.U16BE(static_cast<uint16_t>(nameListAt));
  dir.U16BE(static_cast<uint16_t>(raw.types.size()));
  for (size_t i = 0; i < raw.types.size(); ++i) {
    dir.U32BE(raw.types[i].tag);
    dir.U16BE(static_cast<uint16_t>(tables[i].first));
    dir.U16BE(static_cast<uint16_t>(tables[i].second));
  }
  for (const RawType& t : raw.types) {
    dir.U16BE(static_cast<uint16_t>(t.resources.size()));
    for (auto [id, index] : t.resources) {
      dir.U16BE(id);
      dir.U16BE(index);
    }
    dir.U16BE(static_cast<uint16_t>(t.names.size()));
    for (auto [offset, index] : t.names) {
      dir.U16BE(offset);
      dir.U16BE(index);
    }
  }
  if (!raw.namesLast) dir.Text(raw.nameList);
  dir.U32BE(raw.fileCount == UINT32_MAX ? static_cast<uint32_t>(raw.files.size()) : raw.fileCount);
  for (const RawFile& f : raw.files) {
    dir.U32BE(f.offset);
    dir.U16BE(f.sizeLow);
    dir.U8(f.sizeHigh);
    dir.U8(f.flags);
    dir.U16BE(0);
  }
  if (raw.namesLast) dir.Text(raw.nameList);
  // The 28-byte header: magic, a zero word, RSRC, version 0x0100, zeros, the directory's offset in
  // the file, then the file table's offset and length inside the directory; the directory starts
  // right after the data, so with no data it sits at 28.
  port::ByteWriter file;
  file.Text("VRRK");
  file.U32BE(0);
  file.Text("RSRC");
  file.U16BE(0x0100);
  file.U16BE(0);
  file.U32BE(0);
  file.U32BE(static_cast<uint32_t>(28 + data.size()));
  file.U16BE(static_cast<uint16_t>(fileTableAt));
  // The length runs from the file table to the end of the directory, so with namesLast it also
  // covers the name list.
  file.U16BE(static_cast<uint16_t>(dir.Size() - fileTableAt));
  file.Bytes(data);
  file.Bytes(dir.Data());
  return {file.Take(), static_cast<uint16_t>(fileTableAt)};
}

Archive OpenImage(const std::vector<uint8_t>& bytes, std::string* error = nullptr) {
  Archive archive;
  // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that returns a
  // value; a failed open is reported and the archive is returned as it stands.
  EXPECT_TRUE(archive.OpenFromMemory(bytes, "mem.vrk", error)) << (error ? *error : "");
  return archive;
}

constexpr uint32_t kTagA = 0x41414141;  // "AAAA"

TEST(Archive, WriterRoundTripKeepsDataNamesAndFlags) {
  TempDir dir;
  ArchiveWriter writer;
  writer.Add(kTagBitmap, 7, {1, 2, 3}, "seven", 0x40);
  writer.Add(kTagBitmap, 2, {9}, "", 0);
  writer.Add(kTagAnimation, 7, {1, 2, 3}, "", 0);  // same bytes as tBMP 7, no name: shared
  // 70000 bytes do not fit in 16 bits, so the size needs the file table's high byte; 65535 is the
  // largest uint16_t id.
  writer.Add(kTagPalette, 65535, std::vector<uint8_t>(70000, 5), "big", 3);
  const std::string path = (dir / "a.vrk").string();
  std::string error;
  ASSERT_TRUE(writer.WriteFile(path, &error)) << error;

  Archive archive;
  ASSERT_TRUE(archive.Open(path, &error)) << error;
  EXPECT_EQ(archive.Path(), path);
  const ResourceEntry* seven = archive.Find(kTagBitmap, 7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->name, "seven");
  EXPECT_EQ(seven->flags, 0x40);
  EXPECT_EQ(archive.ReadResource(*seven), (std::vector<uint8_t>{1, 2, 3}));
  const ResourceEntry* big = archive.Find(kTagPalette, 65535);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->size, 70000u);
  EXPECT_EQ(big->name, "big");
  EXPECT_EQ(archive.ReadResource(*big), std::vector<uint8_t>(70000, 5));
  EXPECT_EQ(archive.ReadResource(*archive.Find(kTagAnimation, 7)), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(archive.Find(kTagBitmap, 3), nullptr);

  std::vector<const ResourceEntry*> bitmaps = archive.ListType(kTagBitmap);
  ASSERT_EQ(bitmaps.size(), 2u);
  // ListType orders entries by id, not by the order they were added.
  EXPECT_EQ(bitmaps[0]->id, 2);
  EXPECT_EQ(bitmaps[1]->id, 7);
  EXPECT_EQ(archive.CountByType(),
            (std::map<uint32_t, size_t>{{kTagAnimation, 1}, {kTagBitmap, 2}, {kTagPalette, 1}}));
  EXPECT_EQ(Archive::TagToText(0x74424D50), "tBMP");
  EXPECT_EQ(Archive::TagToText(kTagAnimation), "ANI ");

  // DataOffset tells where Build puts each resource's data; shared data has one place.
  for (const ResourceEntry* entry : {seven, big, archive.Find(kTagAnimation, 7)}) {
    EXPECT_EQ(writer.DataOffset(entry->type, entry->id), entry->offset) << entry->id;
  }
  EXPECT_EQ(writer.DataOffset(kTagBitmap, 3), std::nullopt);
  // Replace keeps the name and the flags.
  ASSERT_TRUE(writer.Replace(kTagBitmap, 7, {4, 5, 6}));
  EXPECT_FALSE(writer.Replace(kTagBitmap, 3, {1}));
  EXPECT_EQ(writer.Data(kTagBitmap, 7), (std::vector<uint8_t>{4, 5, 6}));
  const Archive replaced = OpenImage(*writer.Build());
  EXPECT_EQ(replaced.Find(kTagBitmap, 7)->name, "seven");
  EXPECT_EQ(replaced.Find(kTagBitmap, 7)->flags, 0x40);
  // After Replace the two resources no longer hold the same bytes, so they no longer share one
  // offset.
  EXPECT_NE(writer.DataOffset(kTagAnimation, 7), writer.DataOffset(kTagBitmap, 7));
}

TEST(Archive, WriterIndexesTwentyThousandResources) {
  // More table bytes than 16-bit offsets reach before the file table: the writer must place
  // part of the directory after it.
  ArchiveWriter writer;
  for (uint32_t i = 0; i < 20000; ++i) {
    writer.Add(i < 10000 ? kTagBitmap : kTagScript, static_cast<uint16_t>(i % 10000),
               {static_cast<uint8_t>(i % 97)});
  }
  std::string error;
  std::optional<std::vector<uint8_t>> bytes = writer.Build(&error);
  ASSERT_TRUE(bytes) << error;
  Archive archive = OpenImage(*bytes);
  EXPECT_EQ(archive.Index().size(), 20000u);
  const ResourceEntry* last = archive.Find(kTagScript, 9999);
  ASSERT_NE(last, nullptr);
  // Entry offsets are absolute within the image, so the data byte is read straight from bytes;
  // resource 19999 holds 19999 % 97.
  EXPECT_EQ((*bytes)[last->offset], 19999 % 97);
}

TEST(Archive, WriterRefusesWhatTheFormatCannotHold) {
  ArchiveWriter writer;
  writer.Add(kTagBitmap, 1, std::vector<uint8_t>(kMaxResourceSize + 1));
  std::string error;
  EXPECT_FALSE(writer.Build(&error));
  // 524287 is 0x7FFFF, the largest size that 16 low bits plus the three usable high bits (see the
  // 0x70002 case below) can express.
  EXPECT_EQ(error, "resource tBMP 1 is larger than 524287 bytes");
}

struct OpenFailure {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* error;  // "corrupt directory in " is followed by the path
};

std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> with) {
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST(Archive, OpenFailuresReportTheirMessage) {
  RawDirectory one;
  one.types = {{kTagA, {{1, 1}}, {{0, 1}}}};
  one.nameList = std::string("n\0", 2);
  one.files = {{0, 1, 0, 0}};
  // The directory here is 40 bytes: type entry at 4, resource table at 12, name table at 18, name
  // list at 24, and the one-file table at 26.
  const Image good = Build(one);
  // No data is passed to Build, so the directory follows the 28-byte header directly.
  const size_t dirAt = 28;

  RawDirectory lyingCount = one;
  lyingCount.fileCount = 2;
  RawDirectory typeCount = one;
  RawDirectory noNameEnd = one;
  noNameEnd.types[0].names = {{0xFFF0, 1}};

  // Header bytes: 0 magic, 8 RSRC, 12 version (00 01 swaps 0x0100), 20 the directory offset
  // (0x00010000 lies past the end), 24 the file table offset, here 0x28 = 40, the directory's very
  // end, with length 0. Directory bytes: 2 the type count, 8 and 10 the first type's resource and
  // name table offsets, 12 its resource count, raised to 64.
  const std::vector<OpenFailure> cases = {
      {"ShortHeader", Truncated(good.bytes, 27), "short header"},
      {"BadMagic", Patched(good.bytes, 0, {'V', 'R', 'R', 'X'}), "not a Varrok archive"},
      {"RsrcMisspelled", Patched(good.bytes, 8, {'R', 'S', 'R', 'K'}), "not a Varrok archive"},
      {"VersionBytesSwapped", Patched(good.bytes, 12, {0x00, 0x01}), "unsupported RSRC version"},
      {"DirectoryBeyondEnd", Patched(good.bytes, 20, {0, 1, 0, 0}), "short directory"},
      {"DirectoryCutShort", Truncated(good.bytes, good.bytes.size() - 1), "short directory"},
      {"FileCountBeyondBlock", Build(lyingCount).bytes, "corrupt directory in "},
      {"FileTableOffsetAtEnd", Patched(good.bytes, 24, {0x00, 0x28, 0x00, 0x00}),
       "corrupt directory in "},
      {"TypeCountBeyondBlock", Patched(good.bytes, dirAt + 2, {0x00, 0x09}),
       "corrupt directory in "},
      {"ResourceTableBeyondBlock", Patched(good.bytes, dirAt + 8, {0xFF, 0x00}),
       "corrupt directory in "},
      {"ResourceCountBeyondBlock", Patched(good.bytes, dirAt + 12, {0x00, 0x40}),
       "corrupt directory in "},
      {"NameTableBeyondBlock", Patched(good.bytes, dirAt + 10, {0xFF, 0x00}),
       "corrupt directory in "},
      {"NameStartBeyondBlock", Build(noNameEnd).bytes, "corrupt directory in "},
  };
  for (const OpenFailure& c : cases) {
    SCOPED_TRACE(c.name);
    Archive archive;
    std::string error;
    EXPECT_FALSE(archive.OpenFromMemory(c.bytes, "x.vrk", &error));
    std::string expected = c.error;
    // Only the corrupt-directory message names the archive, using the name given to OpenFromMemory
    // or the path given to Open.
    if (expected == "corrupt directory in ") expected += "x.vrk";
    EXPECT_EQ(error, expected);
    // A failed open leaves no partial index behind.
    EXPECT_TRUE(archive.Index().empty());

    TempDir dir;
    const std::string path = (dir / "x.vrk").string();
    ASSERT_TRUE(port::WriteFile(path, c.bytes));
    Archive fromFile;
    EXPECT_FALSE(fromFile.Open(path, &error));
    if (std::string(c.error) == "corrupt directory in ") expected = "corrupt directory in " + path;
    EXPECT_EQ(error, expected);
  }
  Archive missing;
  std::string error;
  EXPECT_FALSE(missing.Open("/nonexistent/x.vrk", &error));
  EXPECT_EQ(error, "cannot open /nonexistent/x.vrk");
}

TEST(Archive, ResourceTablesAreReadByTheirRules) {
  RawDirectory raw;
  raw.types = {
      // Index 0 and an index past the table are skipped; id 5 repeats, the second wins.
      {kTagA, {{9, 0}, {8, 4}, {5, 1}, {1, 2}, {5, 3}}, {{2, 1}, {0, 3}, {0xFFF0, 7}, {2, 2}}},
      // A repeated tag replaces id 1 and resets its name.
      {kTagBitmap, {{30, 2}, {10, 1}, {20, 3}}, {{4, 2}}},
      {kTagA, {{1, 3}}, {}},
  };
  raw.nameList = std::string("x\0y\0unterminated", 17);
  // File indexes count from 1, so index 0 and index 4 of three files name no file, and ids 9 and 8
  // find nothing.
  raw.files = {{100, 1, 0, 1}, {200, 0x0002, 0xFF, 2}, {300, 3, 0, 3}};
  Archive archive = OpenImage(Build(raw).bytes);

  EXPECT_EQ(archive.Find(kTagA, 9), nullptr);
  EXPECT_EQ(archive.Find(kTagA, 8), nullptr);
  // Id 5 takes file 3 from its second entry, and the name table gives file 3 the name at offset 0,
  // x.
  const ResourceEntry* five = archive.Find(kTagA, 5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->offset, 300u);
  EXPECT_EQ(five->flags, 3);
  EXPECT_EQ(five->name, "x");
  // Id 1 first took file 2; the later tag A table maps it to file 3 and has no names, so the name
  // is empty even though the first table named file 3.
  const ResourceEntry* one = archive.Find(kTagA, 1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->offset, 300u);
  EXPECT_EQ(one->name, "");
  // Only the low three bits of the size's high byte count.
  const ResourceEntry* thirty = archive.Find(kTagBitmap, 30);
  ASSERT_NE(thirty, nullptr);
  // sizeHigh 0xFF keeps only 0x07, giving 0x07 << 16 | 0x0002.
  EXPECT_EQ(thirty->size, 0x70002u);
  EXPECT_EQ(thirty->name, "unterminated");

  std::vector<const ResourceEntry*> bitmaps = archive.ListType(kTagBitmap);
  ASSERT_EQ(bitmaps.size(), 3u);
  EXPECT_EQ(bitmaps[0]->id, 10);
  EXPECT_EQ(bitmaps[1]->id, 20);
  EXPECT_EQ(bitmaps[2]->id, 30);
}

TEST(Archive, UnterminatedNameRunsToTheEndOfTheBlock) {
  RawDirectory raw;
  raw.types = {{kTagA, {{1, 1}}, {{0, 1}}}};
  raw.nameList = "abc";
  raw.files = {{0, 0, 0, 0}};
  // With the list last, the three bytes abc end the directory and no zero byte follows them.
  raw.namesLast = true;
  Image image = Build(raw);
  Archive archive = OpenImage(image.bytes);
  ASSERT_NE(archive.Find(kTagA, 1), nullptr);
  EXPECT_EQ(archive.Find(kTagA, 1)->name, "abc");
}

TEST(Archive, EmptyTypeTableOpens) {
  RawDirectory raw;
  // With no types the directory is just its 4-byte head and an empty file table.
  Archive archive = OpenImage(Build(raw).bytes);
  EXPECT_TRUE(archive.Index().empty());
}

TEST(Archive, ReadResourceCutsAtTheEndOfTheFile) {
  TempDir dir;
  const std::vector<uint8_t> data = {1, 2, 3, 4};
  RawDirectory raw;
  raw.types = {{kTagA, {{1, 1}, {2, 2}}, {}}};
  // File 1 points at the four data bytes right after the 28-byte header; file 2 points far past
  // the end of the file.
  raw.files = {{28, 4, 0, 0}, {0x7FFFFFF0, 10, 0, 0}};
  Image image = Build(raw, data);
  const std::string path = (dir / "r.vrk").string();
  ASSERT_TRUE(port::WriteFile(path, image.bytes));
  Archive archive;
  ASSERT_TRUE(archive.Open(path));
  EXPECT_EQ(archive.ReadResource(*archive.Find(kTagA, 1)), data);
  EXPECT_TRUE(archive.ReadResource(*archive.Find(kTagA, 2)).empty());

  ResourceEntry pastEnd = *archive.Find(kTagA, 1);
  // Starting two bytes before the end with a size of 4, only those two bytes come back.
  pastEnd.offset = static_cast<uint32_t>(image.bytes.size() - 2);
  EXPECT_EQ(archive.ReadResource(pastEnd).size(), 2u);

  std::filesystem::remove(path);
  // Open does not keep the data: after the file is removed, the same entry reads as empty.
  EXPECT_TRUE(archive.ReadResource(*archive.Find(kTagA, 1)).empty());
}

}  // namespace
}  // namespace varrok

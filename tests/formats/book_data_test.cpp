/*
 * Exercises the book loader on a temporary data folder. ResolveArchivePath maps an outline name,
 * optionally led by a //root piece, to a real file by a case-insensitive search of the data folder
 * and its PROGRAM folder. Each test calls BookData::Load, which reads PROGRAM/OUTLINE, before
 * opening archives by proxy, by page or by name, and opened archives come back as cached pointers.
 * FindMovie keys a movie by a hash of its moov atom and looks that key up in the manifest of the
 * movies folder given to Load.
 */
#include "formats/book_data.h"

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/hash.h"
#include "formats/write/archive_writer.h"
#include "formats/write/text_writers.h"
#include "support/temp_dir.h"

namespace varrok {
namespace {

using testing_support::TempDir;
using testing_support::WriteText;

// Writes a valid archive with one bitmap resource of the given id, creating parent folders first
// because the temporary folder starts empty. The ASSERT only returns from this helper, so the
// calling test runs on after a failed write.
void WriteArchive(const std::filesystem::path& path, uint16_t id = 1) {
  std::filesystem::create_directories(path.parent_path());
  ArchiveWriter writer;
  writer.Add(kTagBitmap, id, {1});
  ASSERT_TRUE(writer.WriteFile(path.string()));
}

TEST(ResolveArchivePath, SearchOrderAndCase) {
  TempDir data;
  WriteArchive(data / "Program" / "vrk" / "Page.vrk", 1);
  WriteArchive(data / "both.vrk", 3);
  WriteArchive(data / "DATA" / "A.VRK", 4);
  const std::string dir = data.Str();
  // Mixed-case files and folders are found; the folder PROGRAM may be spelt any way.
  EXPECT_EQ(ResolveArchivePath("VRK/PAGE.VRK", dir), dir + "/Program/vrk/Page.vrk");
  EXPECT_EQ(ResolveArchivePath("//CD/DATA/A.VRK", dir), dir + "/DATA/A.VRK");
  EXPECT_EQ(ResolveArchivePath("DATA//A.VRK", dir), dir + "/DATA/A.VRK");
  EXPECT_EQ(ResolveArchivePath("//X/both.vrk", dir), dir + "/both.vrk");
  EXPECT_EQ(ResolveArchivePath("BOTH.VRK", dir), dir + "/both.vrk") << "second search";
  EXPECT_EQ(ResolveArchivePath("nothing.vrk", dir), "");
  EXPECT_EQ(ResolveArchivePath("//CD", dir), "") << "no piece names no file";
}

// Without a PROGRAM folder a plain name finds nothing even with the file at the root, while a
// //-rooted name still finds it. With both copies present, plain names prefer PROGRAM and rooted
// names prefer the root, falling back to PROGRAM once the root copy is gone.
TEST(ResolveArchivePath, PlainNamesSearchProgramFirstAndRootNamesTheDataFolderFirst) {
  TempDir data;
  WriteArchive(data / "PROGRAM" / "Y.VRK", 1);
  WriteArchive(data / "Y.VRK", 2);
  EXPECT_EQ(ResolveArchivePath("Y.VRK", data.Str()), data.Str() + "/PROGRAM/Y.VRK");
  EXPECT_EQ(ResolveArchivePath("//X/Y.VRK", data.Str()), data.Str() + "/Y.VRK");
  std::filesystem::remove(data / "Y.VRK");
  EXPECT_EQ(ResolveArchivePath("//X/Y.VRK", data.Str()), data.Str() + "/PROGRAM/Y.VRK");

  TempDir noProgram;
  WriteArchive(noProgram / "Y.VRK");
  EXPECT_EQ(ResolveArchivePath("Y.VRK", noProgram.Str()), "");
  EXPECT_EQ(ResolveArchivePath("//X/Y.VRK", noProgram.Str()), noProgram.Str() + "/Y.VRK");
}

TEST(BookData, LoadFailures) {
  TempDir data;
  BookData book;
  std::string error;
  EXPECT_FALSE(book.Load(data.Str(), "", &error));
  EXPECT_EQ(error, "no PROGRAM/OUTLINE under " + data.Str());
  // The lowercase program/outline is still taken as PROGRAM/OUTLINE, so the error turns from not
  // found to cannot open and names the spelling on disk.
  std::filesystem::create_directories(data / "program" / "outline");  // a folder cannot be read
  EXPECT_FALSE(book.Load(data.Str(), "", &error));
  EXPECT_EQ(error, "cannot open " + data.Str() + "/program/outline");
}

// Failed opens are not remembered: the same OpenProxy call is retried after each change to
// MENU.VRK, and the error follows the file from missing to malformed to readable. Proxy names
// match exactly, so "menu" is unknown although file names ignore case. A page index past the
// section's end reports the same error as an unknown section.
TEST(BookData, OpensArchivesOnceAndRetriesFailures) {
  TempDir data;
  Outline outline;
  outline.proxies["Menu"] = {"MENU.VRK", 2};
  outline.pageSections["English.Play"] = {{"p1", "//CD/PAGE.VRK", false}};
  WriteText(data / "PROGRAM" / "OUTLINE", *WriteOutline(outline));
  BookData book;
  std::string error;
  ASSERT_TRUE(book.Load(data.Str(), (data / "movies").string(), &error)) << error;
  EXPECT_EQ(book.GetOutline(), outline);

  EXPECT_EQ(book.OpenProxy("Menu", &error), nullptr);
  EXPECT_EQ(error, "not found: MENU.VRK");
  WriteText(data / "PROGRAM" / "MENU.VRK", "VRRK but not an archive");
  EXPECT_EQ(book.OpenProxy("Menu", &error), nullptr);
  EXPECT_EQ(error, "short header");
  WriteArchive(data / "PROGRAM" / "MENU.VRK");
  Archive* menu = book.OpenProxy("Menu", &error);
  ASSERT_NE(menu, nullptr) << error;
  // Replace the file: the cached archive is returned without reading it again.
  WriteText(data / "PROGRAM" / "MENU.VRK", "garbage");
  EXPECT_EQ(book.OpenArchive("menu.vrk"), menu);

  EXPECT_EQ(book.OpenProxy("menu", &error), nullptr);
  EXPECT_EQ(error, "no proxy menu");
  WriteArchive(data / "PAGE.VRK");
  EXPECT_NE(book.OpenPage("English.Play", 0, &error), nullptr) << error;
  EXPECT_EQ(book.OpenPage("English.Play", 1, &error), nullptr);
  EXPECT_EQ(error, "no page English.Play");
  EXPECT_EQ(book.OpenPage("Nope", 0, &error), nullptr);
  EXPECT_EQ(error, "no page Nope");
}

// Each atom declares size 9, matching its nine bytes, so the key of resource 1 is the hash of the
// whole moov vector. Resource 2 differs only in its last byte and so has no manifest entry, and
// resource 3 holds a free atom instead of moov. A .mov and .wav sharing the manifest file's stem
// take over from the .mp4, which is named even though it was never written.
TEST(BookData, FindsPreparedMovies) {
  TempDir data;
  WriteText(data / "PROGRAM" / "OUTLINE", "[BookInfo]\ntitle = t\n");
  const std::vector<uint8_t> moov = {0, 0, 0, 9, 'm', 'o', 'o', 'v', 7};
  const std::vector<uint8_t> other = {0, 0, 0, 9, 'm', 'o', 'o', 'v', 8};
  MovieManifestEntry converted{port::Fnv1a64(moov), "A_00000001.mp4", 600, 60, false, 64, 48};
  WriteText(data / "movies" / "movies.manifest",
            WriteMovieManifest(std::vector<MovieManifestEntry>{converted}));
  ArchiveWriter writer;
  writer.Add(kTagMovie, 1, moov);
  writer.Add(kTagMovie, 2, other);
  writer.Add(kTagMovie, 3, {0, 0, 0, 9, 'f', 'r', 'e', 'e'});
  const std::string archivePath = (data / "A.VRK").string();
  ASSERT_TRUE(writer.WriteFile(archivePath));

  BookData book;
  ASSERT_TRUE(book.Load(data.Str(), (data / "movies").string()));
  Archive* archive = book.OpenArchive("//CD/A.VRK");
  ASSERT_NE(archive, nullptr);
  std::string error;
  std::optional<MovieSource> source = book.FindMovie(*archive, 1, &error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(source->entry, converted);
  EXPECT_EQ(source->moviePath, (data / "movies" / "A_00000001.mp4").string());
  EXPECT_EQ(source->soundtrackPath, "");

  WriteText(data / "movies" / "A_00000001.mov", "m");
  WriteText(data / "movies" / "A_00000001.wav", "w");
  source = book.FindMovie(*archive, 1, &error);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->moviePath, (data / "movies" / "A_00000001.mov").string());
  EXPECT_EQ(source->soundtrackPath, (data / "movies" / "A_00000001.wav").string());

  EXPECT_FALSE(book.FindMovie(*archive, 9, &error));
  EXPECT_EQ(error, "no tMOV 9");
  EXPECT_FALSE(book.FindMovie(*archive, 3, &error));
  EXPECT_EQ(error, "tMOV has no moov atom");
  EXPECT_FALSE(book.FindMovie(*archive, 2, &error));
  EXPECT_EQ(error, "movie not converted (run the tools on " + archivePath + ")");
}

}  // namespace
}  // namespace varrok

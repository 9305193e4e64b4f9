/*
 * Checks the outline reader and writer, Unquote, and the movie manifest reader and writer together
 * with MovieKey. ParseOutline routes [BookInfo], [Proxies] and [Globals] into their maps, drops
 * [Languages], and turns every other section into a list of page entries; lines above any header
 * go to the section named "". WriteOutline must refuse any outline whose text would not read back
 * equal.
 */
#include "formats/outline.h"

#include <gtest/gtest.h>

#include "base/hash.h"
#include "formats/movie_manifest.h"
#include "formats/write/text_writers.h"

namespace varrok {
namespace {

// EXPECT rather than ASSERT, so a failed parse still returns what was read and the caller's checks
// report the differences.
Outline Parse(std::string_view text) {
  Outline outline;
  std::string error;
  EXPECT_TRUE(ParseOutline(text, outline, &error)) << error;
  return outline;
}

// A quoted value ends at its closing quote, and a fade word right after it sets the flag in any
// case, even with no space before it. An unquoted value is kept whole, " fade" included.
// BookInfoInt reads leading digits, 800 from "800px", and uses the default when no digit leads.
// The second [English.Play] appends p4, and [Other] makes the third page section.
TEST(Outline, LinesAndSections) {
  Outline outline = Parse(
      "orphan = \"LOOSE.VRK\"\n"
      "   ; a comment after blanks\n"
      "[BookInfo]   \r\n"
      "title = \"Tottles\" ignored\n"
      "xRes = 800px\n"
      "yRes = none\n"
      "no equals sign here\n"
      "[Languages]\n"
      "English = 1\n"
      "[English.Play]\n"
      "p1 = \"A.VRK\" FaDe\n"
      "p2 = \"B.VRK\"fade\n"
      "p3 = C.VRK fade\n"
      "[Other]\n"
      "x = \"X.VRK\"\n"
      "[English.Play]\n"
      "p4 = \"D.VRK\"\n");
  EXPECT_EQ(outline.bookInfo.at("title"), "Tottles");
  EXPECT_EQ(outline.BookInfoInt("xRes", 640), 800);
  EXPECT_EQ(outline.BookInfoInt("yRes", 480), 480);
  EXPECT_EQ(outline.BookInfoInt("missing", 7), 7);
  EXPECT_EQ(outline.pageSections.at(""), (std::vector<PageEntry>{{"orphan", "LOOSE.VRK", false}}));
  EXPECT_EQ(outline.pageSections.count("Languages"), 0u);
  EXPECT_EQ(outline.pageSections.at("English.Play"),
            (std::vector<PageEntry>{{"p1", "A.VRK", true},
                                    {"p2", "B.VRK", true},
                                    {"p3", "C.VRK fade", false},
                                    {"p4", "D.VRK", false}}));
  EXPECT_EQ(outline.pageSections.size(), 3u);
}

// A proxy number counts only inside the quotes or after ';' in an unquoted value, so ';12' after a
// closing quote gives 0. The number is kept to 16 bits, so 70000 becomes 4464. One trailing ';' is
// cut from a global, so "x;;" keeps one. The later [Globals] section sets num.
TEST(Outline, ProxiesAndGlobals) {
  Outline outline = Parse(
      "[Proxies]\n"
      "Inside = \"MENU.VRK;12\"\n"
      "After = \"MENU.VRK\";12\n"
      "Plain = MENU.VRK\n"
      "Bare = MENU.VRK; 70000\n"
      "[Globals]\n"
      "flag = \"true\";\n"
      "twice = x;;\n"
      "num = 5\n"
      "[Globals]\n"
      "num = 6\n");
  EXPECT_EQ(outline.proxies.at("Inside"), (ProxyEntry{"MENU.VRK", 12}));
  EXPECT_EQ(outline.proxies.at("After"), (ProxyEntry{"MENU.VRK", 0}));
  EXPECT_EQ(outline.proxies.at("Plain"), (ProxyEntry{"MENU.VRK", 0}));
  EXPECT_EQ(outline.proxies.at("Bare"), (ProxyEntry{"MENU.VRK", 70000 & 0xFFFF}));
  EXPECT_EQ(outline.globals.at("flag"), "true");
  EXPECT_EQ(outline.globals.at("twice"), "x;");
  EXPECT_EQ(outline.globals.at("num"), "6");
}

TEST(Outline, BadProxyNumberFailsTheRead) {
  Outline outline;
  std::string error;
  EXPECT_FALSE(ParseOutline("[Proxies]\nA = X.VRK;abc\n", outline, &error));
  EXPECT_EQ(error, "bad proxy number in line 2: A = X.VRK;abc");
  // A number too long to parse still fails, unlike one that only exceeds 16 bits.
  EXPECT_FALSE(ParseOutline("[Proxies]\nA = X.VRK;99999999999\n", outline, &error));
}

TEST(Outline, Unquote) {
  EXPECT_EQ(Unquote("\"a\" rest ").text, "a");
  EXPECT_EQ(Unquote("\"a\" rest ").remainder, "rest");
  EXPECT_EQ(Unquote("\"open").text, "\"open");
  EXPECT_EQ(Unquote("\"").text, "\"");
  EXPECT_EQ(Unquote("\"\"").text, "");
}

TEST(Outline, WriterRoundTrip) {
  Outline outline;
  outline.bookInfo = {{"title", "The Book"}, {"xRes", "640"}, {"empty", ""}};
  // Includes an empty value, a global ending in ';' that must survive the reader cutting one, the
  // loose section "" and a repeated key p1; all must come back unchanged.
  outline.proxies = {{"Menu", {"VRK/MENU.VRK", 3}}, {"Map", {"//CD/MAP.VRK", 0}}};
  outline.globals = {{"xnStart", "1"}, {"xs", "semi;"}};
  outline.pageSections = {{"", {{"k", "A.VRK", true}}},
                          {"English.Play", {{"p1", "A.VRK", false}, {"p1", "B.VRK", true}}}};
  std::string error;
  std::optional<std::string> text = WriteOutline(outline, &error);
  ASSERT_TRUE(text) << error;
  EXPECT_EQ(Parse(*text), outline);

  struct Bad {
    const char* name;
    Outline outline;
  };
  // Each outline holds something the reader could not give back: a quote ending a value early, a
  // line break splitting a line, a ';' read as a proxy number, and a page section read as
  // [Globals].
  std::vector<Bad> bad(4);
  bad[0] = {"QuoteInValue", {}};
  bad[0].outline.bookInfo["t"] = "say \"hi\"";
  bad[1] = {"LineBreakInKey", {}};
  bad[1].outline.globals["a\nb"] = "1";
  bad[2] = {"SemicolonInProxyFile", {}};
  bad[2].outline.proxies["p"] = {"A;B", 1};
  bad[3] = {"ReservedSectionName", {}};
  bad[3].outline.pageSections["Globals"] = {{"a", "b", false}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(WriteOutline(b.outline, &error));
  }
}

TEST(MovieManifest, ReaderAndWriter) {
  std::vector<MovieManifestEntry> entries = {
      {0x0123456789abcdefull, "DEMO_00001234.mp4", 600, 1200, true, 320, 240},
      {0xfedcba9876543210ull, "DEMO_00009999.mp4", 0, 0, false, 0, 0},
  };
  std::string text = WriteMovieManifest(entries);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "; key(fnv1a64 of moov)  file  timescale  duration  loop  width  height\r\n");
  EXPECT_NE(text.find("0123456789abcdef DEMO_00001234.mp4 600 1200 1 320 240\r\n"),
            std::string::npos);
  // A later line with a known key replaces the entry. A six-field line and a non-hex key are
  // dropped, and ';' lines and blank lines are skipped, which leaves two entries.
  MovieManifest manifest = ParseMovieManifest(text +
                                              "\r\n"
                                              "0123456789abcdef REPLACED.mp4 1 2 0 3 4\r\n"
                                              "00000000000000aa missing.mp4 1 2 0 3\n"
                                              "zz bad.mp4 1 2 0 3 4\n"
                                              ";00000000000000bb commented.mp4 1 2 0 3 4\n");
  ASSERT_EQ(manifest.size(), 2u);
  EXPECT_EQ(manifest.at(0x0123456789abcdefull).file, "REPLACED.mp4");
  EXPECT_EQ(manifest.at(0xfedcba9876543210ull), entries[1]);
}

// Only whole ".." pieces count, behind either slash, so "..x.mp4" stays; rooted, UNC and
// drive-letter names are dropped as well.
TEST(MovieManifest, FileNamesThatLeaveTheFolderAreRefused) {
  const struct {
    const char* file;
    bool kept;
  } cases[] = {
      {"DEMO_1.mp4", true},
      {"sub/DEMO_1.mp4", true},
      {"..x.mp4", true},
      {"../DEMO_1.mp4", false},
      {"sub/../../x.mp4", false},
      {"..\\x.mp4", false},
      {"/etc/x.mp4", false},
      {"\\\\host\\x.mp4", false},
      {"C:x.mp4", false},
      {"sub\\..\\..\\x.mp4", false},
      {"..", false},
  };
  for (const auto& c : cases) {
    const MovieManifest manifest =
        ParseMovieManifest("00000000000000aa " + std::string(c.file) + " 600 1 0 2 3\n");
    EXPECT_EQ(manifest.size(), c.kept ? 1u : 0u) << c.file;
  }
}

TEST(MovieManifest, KeyOfTheMoovAtom) {
  // FNV-1a 64 of the empty input is the offset basis; of "a" the published value.
  EXPECT_EQ(port::Fnv1a64({}), 0xcbf29ce484222325ull);
  const uint8_t a[] = {'a'};
  EXPECT_EQ(port::Fnv1a64(a), 0xaf63dc4c8601ec8cull);

  // The size field 10 covers the eight-byte header plus two bytes, so the key hashes the first 10
  // bytes and leaves out the mdat bytes that follow. Seven bytes hold no whole atom header.
  std::vector<uint8_t> movie = {0, 0, 0, 10, 'm', 'o', 'o', 'v', 1, 2, 'm', 'd', 'a', 't'};
  std::optional<uint64_t> key = MovieKey(movie);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, port::Fnv1a64(std::span(movie).first(10)));
  std::string error;
  movie[4] = 'M';
  EXPECT_FALSE(MovieKey(movie, &error));
  EXPECT_EQ(error, "tMOV has no moov atom");
  EXPECT_FALSE(MovieKey(std::span(movie).first(7), &error));
}

}  // namespace
}  // namespace varrok

// The vrk toolchain driven as its users drive it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/file_io.h"
#include "book/item_factory.h"
#include "book/page.h"
#include "book/script_entry.h"
#include "formats/archive.h"
#include "formats/bitmap.h"
#include "formats/page_resources.h"
#include "formats/palette.h"
#include "formats/write/archive_writer.h"
#include "formats/write/bitmap_writer.h"
#include "formats/write/resource_writers.h"
#include "script/compile.h"
#include "support/process.h"
#include "support/script_entries.h"
#include "support/temp_dir.h"
#include "tools/image_io.h"

#include <SDL.h>
#include <SDL_image.h>

namespace varrok {
namespace {

using testing_support::EntryProperty;
using testing_support::OnEvent;
using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::TempDir;
using testing_support::WriteText;

// Builds argv with the compiled-in VRK_EXE path as argv[0] and the given arguments after it in
// order, then runs it. The tests read the exit code, stdout (out) and stderr (err) from the
// ProcessResult.
ProcessResult Vrk(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {std::string(VRK_EXE)};
  for (const std::string& arg : args)
    argv.push_back(arg);
  return RunProcess(argv);
}

// Red falls by one per index, so entries differ from each other as long as kPaletteColors is at
// most 256. Green wraps through the uint8_t cast. For example, index 10 is (245, 30, 5).
Palette TestPalette() {
  Palette palette;
  for (size_t i = 0; i < kPaletteColors; ++i) {
    palette.rgb[i * 3] = static_cast<uint8_t>(255 - i);
    palette.rgb[i * 3 + 1] = static_cast<uint8_t>(i * 3);
    palette.rgb[i * 3 + 2] = static_cast<uint8_t>(i / 2);
  }
  palette.valid = true;
  return palette;
}

// 6 x 4 indices, index 0 included.
std::vector<uint8_t> TestIndices() {
  // 24 is 6 x 4 pixels. The values i * 11 run 0, 11, ..., 253 with no wrap, so each pixel has its
  // own index and pixel 0 uses index 0.
  std::vector<uint8_t> indices(24);
  for (size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<uint8_t>(i * 11);
  return indices;
}

// Adds the resources out of type and id order, so the list test can check that the index comes
// back sorted.
std::string WriteTestArchive(const TempDir& dir) {
  ArchiveWriter writer;
  // Bitmap 4 uses the default encoding options and also carries a name and flags 0x20, which the
  // JSON listing must report.
  writer.Add(kTagBitmap, 4, *EncodeBitmap(6, 4, TestIndices(), {}), "picture", 0x20);
  // The same pixels under other encoding options, so rendering must give the same colours through
  // a different decode path.
  writer.Add(kTagBitmap, 5,
             *EncodeBitmap(6, 4, TestIndices(), {BitmapDrawMode::Raw, true, 1024, 0}));
  // Eight bytes that the bitmap command cannot decode, which must make it fail with "invalid
  // bitmap".
  writer.Add(kTagBitmap, 6, {0, 0, 0, 1, 0, 0, 0, 2});
  // The palette shares id 4 with bitmap 4, and the bitmap command picks a palette by matching id.
  writer.Add(kTagPalette, 4, *EncodePalette(TestPalette()));
  writer.Add(kTagAnimation, 9, {'a', 'n', 'i'}, "walk");
  // A type tag with non-printing bytes. The listing shows it as raw characters, and extract names
  // it in hex.
  writer.Add(0x01020304, 1, {1});
  const std::string path = (dir / "TEST.VRK").string();
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. A failed write is recorded and the path is still returned.
  EXPECT_TRUE(writer.WriteFile(path));
  return path;
}

// Expected order is by type bytes, then id: 0x01 sorts before 'A' (0x41), which sorts before 't'
// (0x74). tBMP comes before tPAL because 'B' < 'P'.
TEST(VrkList, JsonListsTheIndexInOrder) {
  TempDir dir;
  const std::string path = WriteTestArchive(dir);
  ProcessResult result = Vrk({"list", "--json", path});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  nlohmann::json list = nlohmann::json::parse(result.out);
  ASSERT_EQ(list.size(), 6u);
  std::vector<std::pair<std::string, int>> order;
  for (const auto& entry : list)
    order.emplace_back(entry["type"], entry["id"]);
  EXPECT_EQ(order, (std::vector<std::pair<std::string, int>>{{"\x01\x02\x03\x04", 1},
                                                             {"ANI ", 9},
                                                             {"tBMP", 4},
                                                             {"tBMP", 5},
                                                             {"tBMP", 6},
                                                             {"tPAL", 4}}));
  // Opens the archive with the library itself so the offsets and sizes the tool prints can be
  // checked against the real index.
  Archive archive;
  ASSERT_TRUE(archive.Open(path));
  const ResourceEntry* picture = archive.Find(kTagBitmap, 4);
  // By the sorted order above, list[2] is tBMP 4.
  EXPECT_EQ(list[2]["name"], "picture");
  EXPECT_EQ(list[2]["flags"], 0x20);
  EXPECT_EQ(list[2]["offset"], picture->offset);
  EXPECT_EQ(list[2]["size"], picture->size);
  // Key order is checked in the raw text because nlohmann::json stores objects in a sorted map, so
  // the parsed value cannot show the printed order.
  EXPECT_LT(result.out.find("\"type\""), result.out.find("\"id\"")) << "keys in their order";
  EXPECT_LT(result.out.find("\"size\""), result.out.find("\"flags\""));

  // The text listing pads the type into a fixed-width column before the id. Changing that width
  // breaks this match.
  ProcessResult text = Vrk({"list", path});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("ANI       9"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("walk"), std::string::npos);
}

// Runtime failures exit with 1 and print a one-line message on stderr. Usage errors use 2 (see the
// --palette test below).
TEST(VrkList, OpenFailureGivesTheMessage) {
  TempDir dir;
  WriteText(dir / "bad.vrk", "VRRKxxxxRSRX................................");
  ProcessResult result = Vrk({"list", (dir / "bad.vrk").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "not a Varrok archive\n");
  // A missing file fails the same way in JSON mode: the message goes to stderr, not as JSON on
  // stdout.
  result = Vrk({"list", "--json", (dir / "none.vrk").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "cannot open " + (dir / "none.vrk").string() + "\n");
}

// extract writes the resource's bytes unchanged. The type can be given as four characters or as
// 0x-prefixed hex.
TEST(VrkExtract, WritesTheResourceBytes) {
  TempDir dir;
  const std::string path = WriteTestArchive(dir);
  const std::string out = (dir / "out.bin").string();
  ProcessResult result = Vrk({"extract", path, "ANI ", "9", out});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(testing_support::ReadText(out), "ani");
  result = Vrk({"extract", path, "0x01020304", "1", out});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(testing_support::ReadText(out), "\x01");
  // An absent resource fails with "no <type> <id>" and exit code 1.
  result = Vrk({"extract", path, "tBMP", "9", out});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "no tBMP 9\n");
}

// Loads the rendered PNG, checks it is 6 x 4 and returns its RGB bytes. On a load failure it
// returns an empty vector, so the caller's comparison fails instead of dereferencing an empty
// optional.
std::vector<uint8_t> RenderedRgb(const std::string& png) {
  std::optional<Image> image = LoadImage(png);
  EXPECT_TRUE(image);
  if (!image) return {};
  EXPECT_EQ(image->width, 6u);
  EXPECT_EQ(image->height, 4u);
  return image->rgb;
}

// Palette choice, in the order checked: the tPAL with the bitmap's id, else a grey ramp, and
// --palette archive:id overrides both.
TEST(VrkBitmap, RendersThroughTheChosenPalette) {
  TempDir dir;
  const std::string path = WriteTestArchive(dir);
  const std::string png = (dir / "out.png").string();
  // ColoursOf expands each index into its palette colour, which gives the RGB the renderer should
  // produce.
  const std::vector<uint8_t> expected = ColoursOf(TestIndices(), TestPalette());

  ProcessResult result = Vrk({"bitmap", path, "4", png});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(RenderedRgb(png), expected) << "the tPAL with the bitmap's id";

  result = Vrk({"bitmap", path, "5", png});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(RenderedRgb(png), ColoursOf(TestIndices(), GreyRamp())) << "no tPAL 5: grey";

  // The --palette value is "archive path:id". Here it names palette 4 of the same archive for
  // bitmap 5.
  result = Vrk({"bitmap", path, "5", png, "--palette", path + ":4"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(RenderedRgb(png), expected);

  result = Vrk({"bitmap", path, "6", png});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "invalid bitmap\n");
}

// A malformed --palette is a usage error, found before any archive is opened (the archive named
// here does not exist, so opening it would report that instead).
TEST(VrkBitmap, MalformedPaletteIsAUsageError) {
  TempDir dir;
  const std::string missing = (dir / "MISSING.VRK").string();
  const std::string out = (dir / "out").string();
  // bitmap and anim share --palette parsing, so both must reject the same forms.
  for (const char* command : {"bitmap", "anim"}) {
    // Four malformed values: no colon, an id that is not a number, an id above 65535, and an empty
    // id. Both the separate and the "=" spellings are covered.
    for (const std::vector<std::string>& palette :
         std::vector<std::vector<std::string>>{{"--palette", "NOCOLON"},
                                               {"--palette", missing + ":x"},
                                               {"--palette=" + missing + ":70000"},
                                               {"--palette=" + missing + ":"}}) {
      std::vector<std::string> args = {command, missing, "5", out};
      args.insert(args.end(), palette.begin(), palette.end());
      ProcessResult result = Vrk(args);
      SCOPED_TRACE(std::string(command) + " " + palette.back());
      EXPECT_EQ(result.exitCode, 2);
      // rfind(prefix, 0) == 0 checks that stderr starts with the usage line for this command.
      EXPECT_EQ(result.err.rfind(std::string("usage: vrk ") + command, 0), 0u) << result.err;
    }
  }
  // A control case: a well-formed value gets past parsing, reaches the archive open and fails with
  // 1, not 2.
  ProcessResult result = Vrk({"bitmap", missing, "5", out, "--palette", missing + ":4"});
  EXPECT_EQ(result.exitCode, 1) << "well formed: the archive is opened and fails";
}

TEST(VrkPage, ListsItemsAndCode) {
  TempDir dir;
  ItemRecord door;
  door.rect = {10, 20, 110, 220};
  door.type = kItemPicture;
  door.resourceId = 128;
  door.itemId = 7;
  door.name = "door";
  // Three properties: 118 is empty, 112 holds NUL-terminated text that is listed as "x=1", and 999
  // is unknown and listed as hex bytes.
  door.properties = {{118, {}}, {112, {'x', '=', '1', 0}}, {999, {1, 2}}};
  PageCode code;
  // The expected listing reads these 13 bytes as an identifier at 0000, "=" at 0003, integer 3 at
  // 0004, ";" at 0008, built-in random with 0 arguments at 0009, and end at 000c.
  code.code = {0x01, 0x00, 0x00, 0x22, 0x05, 0x01, 0x00, 0x03, 0x07, 0x4D, 0x02, 0x00, 0x08};
  // The string table maps an offset to text. The identifier at 0000 resolves to this string at
  // offset 0.
  code.strings = {{0, "xncount"}};
  ArchiveWriter writer;
  writer.Add(kTagItemList, 100, *EncodeItemList(std::vector{door}));
  writer.Add(kTagPageCode, 100, *EncodePageCode(code));
  const std::string path = (dir / "PAGE.VRK").string();
  ASSERT_TRUE(writer.WriteFile(path));

  ProcessResult result = Vrk({"page", path, "100"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  for (const char* expected :
       {"BITL 100: 1 items", "item 7  kind 2 picture  rect (10, 20, 110, 220)  resource 128",
        "name \"door\"", "118 show:", "112 scriptText: \"x=1\"", "999: 01 02",
        "BCOD 100: 13 code bytes, 1 strings", "0      \"xncount\"",
        "0000  01 identifier \"xncount\"", "0003  22 =", "0004  05 integer 3", "0008  07 ;",
        "0009  4d built-in random, 0 arguments", "000c  08 end"}) {
    EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n" << result.out;
  }
  // No page 101 exists in the archive, so the command fails with 1.
  result = Vrk({"page", path, "101"});
  EXPECT_EQ(result.exitCode, 1);
}

// What `vrk page` calls kinds and commands, a manifest accepts: the listing of a built page
// names them as the manifest did.
TEST(VrkPage, NamesKindsAndCommandsAsManifestsDo) {
  TempDir dir;
  std::string items;
  uint16_t id = 1;
  // One item per known kind, with ids counting from 1, joined into a comma-separated JSON array.
  for (const bk::ItemKind& kind : bk::ItemKinds()) {
    items += std::string(items.empty() ? "" : ", ") + R"({"kind": ")" + std::string(kind.name) +
             R"(", "id": )" + std::to_string(id++) + R"(, "rect": [0, 0, 8, 8]})";
  }
  // One call from each command group, so the listing must name each one with its opcode.
  const std::string code = "setenabled(1); gotopage(3); newlist(); hover()";
  WriteText(dir / "book.json",
            R"({"pages": [{"id": 1000, "code": ")" + code + R"(", "items": [)" + items + "]}]}");
  const std::string out = (dir / "BOOK.VRK").string();
  ProcessResult result = Vrk({"build", (dir / "book.json").string(), out});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  result = Vrk({"page", out, "1000"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> expected = {
      "4e item command setenabled, 1 arguments", "4f notification command gotopage, 1 arguments",
      "4d built-in newlist, 0 arguments", "4d built-in hover, 0 arguments"};
  for (const bk::ItemKind& kind : bk::ItemKinds()) {
    // Each kind line carries the kind's type number and name followed by two spaces, as in "kind 2
    // picture  rect" above.
    expected.push_back("kind " + std::to_string(kind.type) + " " + std::string(kind.name) + "  ");
  }
  for (const std::string& line : expected) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
  }
}

// Selection mode 4: every target on every event.
constexpr uint16_t kEveryTarget = 4;

// Entries are attached to items as properties. The listing must decode events, opcodes, targets,
// selection modes, conditions and code references.
TEST(VrkPage, DecodesScriptEntries) {
  bk::CodeModule module;
  // Compile appends to the shared module and returns where the code starts. The listing shows
  // count at 0 and flag at 9.
  const auto count = static_cast<uint32_t>(bk::Compile(module, "xncount += 1"));
  const auto flag = static_cast<uint32_t>(bk::Compile(module, "flag"));
  // The targets 2, 0xFFFF, 0 and 77 are listed as item 2, the item itself, every item, and item 77
  // (absent from this page). Mode 0 is listed as "each in turn, then used up".
  bk::ScriptEntry play = OnEvent(2, 2, {2, 0xFFFF, 0, 77}, 0);
  play.flagsByte = 1;
  play.conditions = {"xncount == 3"};
  bk::ScriptEntry counter = OnEvent(7, 29, {}, kEveryTarget);
  counter.codeOffset = count;
  // Sender 0xFFFF is listed as "the item itself or the host", and messageCode 12 as "code 12".
  counter.messageSender = 0xFFFF;
  counter.messageCode = 12;
  // Event 0xFFFF is used for sub-entries inside the block. jumpIndex 3 is listed as "jump to [3]
  // when the code yields 0".
  bk::ScriptEntry jump = OnEvent(0xFFFF, bk::kOpcodeCodeJump, {}, kEveryTarget);
  jump.codeOffset = flag;
  jump.jumpIndex = 3;
  // A block holds the four sub-entries below, indexed [0] to [3] in the listing.
  bk::ScriptEntry block = OnEvent(26, bk::kOpcodeBlock, {}, 4);
  block.subEntries = {jump, OnEvent(0xFFFF, 1, {2}, kEveryTarget),
                      OnEvent(0xFFFF, bk::kOpcodeStop, {}, kEveryTarget),
                      OnEvent(0xFFFF, 3, {2}, kEveryTarget)};
  // With nameMode set, the target names are listed as names or globals of those names. Mode 3 is
  // listed as "one at random".
  bk::ScriptEntry named = OnEvent(30, 296, {}, 3);
  named.nameMode = bk::kNamesMayBeGlobals;
  named.targetNames = {"door", "self"};
  // A set-property entry for key 117, listed as "property 117 hide".
  bk::ScriptEntry hide = OnEvent(31, bk::kOpcodeSetProperty, {}, kEveryTarget);
  hide.propertyKey = 117;
  // With entryKind set to the notify key, these entries are listed under property 103 as
  // notifications, not under 102 as scripts.
  bk::ScriptEntry intro = OnEvent(1, 5, {}, 1);
  intro.entryKind = bk::kNotifyEntryKey;
  bk::ScriptEntry bookmark = OnEvent(2, 6, {}, 3);
  bookmark.entryKind = bk::kNotifyEntryKey;
  bookmark.notifyText = "Page7";
  // Property 404 holds a big-endian 32-bit code offset. The listing follows it to the compiled
  // "flag" at 9.
  port::ByteWriter loadScript;
  loadScript.U32BE(flag);

  ItemRecord target;
  target.itemId = 2;
  target.name = "target";
  ItemRecord owner;
  owner.itemId = 9;
  owner.name = "owner";
  owner.properties = {EntryProperty(play),     EntryProperty(counter),  EntryProperty(block),
                      EntryProperty(named),    EntryProperty(hide),     EntryProperty(intro),
                      EntryProperty(bookmark), {404, loadScript.Take()}};
  TempDir dir;
  ArchiveWriter writer;
  writer.Add(kTagItemList, 100, *EncodeItemList(std::vector{target, owner}));
  // Packs both compiled expressions into the page's code, so offsets 0 and 9 resolve when the page
  // is listed.
  writer.Add(kTagPageCode, 100, *EncodePageCode(*bk::PackPageCode(module)));
  const std::string path = (dir / "PAGE.VRK").string();
  ASSERT_TRUE(writer.WriteFile(path));

  ProcessResult result = Vrk({"page", path, "100"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  for (const char* expected :
       {"    102 script: on event 2 (mouse down): play (opcode 2)\n"
        "        targets: item 2 \"target\", the item itself, every item, item 77 (not on "
        "this page); each in turn, then used up\n"
        "        if \"xncount == 3\"\n",
        "    102 script: on event 7 (message) code 12 from the item itself or the host: run "
        "code (opcode 29)\n"
        "        targets: the item itself; all (mode 4)\n"
        "        code at 0: xncount 13 1\n",
        "    102 script: on event 26 (activated): block (opcode 0xfffe), 4 entries\n"
        "        [0] code, jump when 0 (opcode 0xfffb)\n"
        "            targets: the item itself; all (mode 4)\n"
        "            code at 9: flag\n"
        "            jump to [3] when the code yields 0\n"
        "        [1] show (opcode 1)\n"
        "            targets: item 2 \"target\"; all (mode 4)\n"
        "        [2] stop block (opcode 0xfffc)\n",
        "    102 script: on event 30: dispatch event 40 (opcode 296)\n"
        "        targets: names (or the globals of those names) \"door\", \"self\"; one at "
        "random\n",
        "        property 117 hide: \n",
        "    103 notification: on event 1 (phase 1 entered): notify intro done (code 5) value 1\n",
        "notify bookmark or text (code 6) text \"Page7\"\n",
        "    404 loadScript: code at 9: flag\n"}) {
    EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n" << result.out;
  }
}

TEST(VrkBuild, BuildsAnArchiveThatListsExtractsAndRenders) {
  TempDir dir;
  const Palette palette = TestPalette();
  // SavePngIndexed takes the palette as a flat RGB byte vector, so the palette array is copied
  // into one.
  std::vector<uint8_t> paletteRgb(palette.rgb.begin(), palette.rgb.end());
  std::filesystem::create_directories(dir / "art");
  ASSERT_TRUE(
      SavePngIndexed((dir / "art" / "indexed.png").string(), 6, 4, TestIndices(), paletteRgb));
  // An RGB picture of palette colours 3 and 200: it maps back to those indices.
  std::vector<uint8_t> rgbIndices = {3, 3, 200, 200, 3, 200};
  // Because every TestPalette colour differs, mapping these RGB pixels back can only give indices
  // 3 and 200.
  std::vector<uint8_t> rgb = ColoursOf(rgbIndices, palette);
  ASSERT_TRUE(SavePngRgb((dir / "art" / "rgb.png").string(), 3, 2, rgb));
  WriteText(dir / "data" / "walk.ani", "ANI bytes");
  // The manifest allows // comments, and bitmaps come before the palettes they name, so palette
  // references must resolve whatever the section order.
  WriteText(dir / "book.json", R"({
    // palettes first; bitmaps name them
    "bitmaps": [
      {"id": 10, "name": "indexed", "image": "art/indexed.png", "encoding": "raw", "lz": true,
       "window": 2048},
      {"id": 11, "image": "art/rgb.png", "palette": 10, "flags": 1}
    ],
    "palettes": [{"id": 10, "image": "art/indexed.png"}],
    "files": [{"type": "ANI ", "id": 3, "file": "data/walk.ani", "name": "walk"}]
  })");
  const std::string out = (dir / "BOOK.VRK").string();
  ProcessResult result = Vrk({"build", (dir / "book.json").string(), out});
  ASSERT_EQ(result.exitCode, 0) << result.err;

  Archive archive;
  ASSERT_TRUE(archive.Open(out));
  // Four resources: two bitmaps, one palette and one file.
  EXPECT_EQ(archive.Index().size(), 4u);
  Bitmap indexed = DecodeBitmap(archive.ReadResource(*archive.Find(kTagBitmap, 10)));
  ASSERT_TRUE(indexed.valid);
  EXPECT_EQ(indexed.pixels, TestIndices());
  // The encoding settings from the manifest show up as this format value.
  EXPECT_EQ(indexed.format, 0x0102);
  EXPECT_EQ(archive.Find(kTagBitmap, 10)->name, "indexed");
  Bitmap mapped = DecodeBitmap(archive.ReadResource(*archive.Find(kTagBitmap, 11)));
  ASSERT_TRUE(mapped.valid);
  // The RGB image was matched exactly against palette 10, so the recovered indices equal the
  // source ones.
  EXPECT_EQ(mapped.pixels, rgbIndices);
  EXPECT_EQ(archive.Find(kTagBitmap, 11)->flags, 1);

  // No --palette is given, so rendering uses palette 10, which shares the bitmap's id.
  result = Vrk({"bitmap", out, "10", (dir / "10.png").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(RenderedRgb((dir / "10.png").string()), ColoursOf(TestIndices(), palette));
  result = Vrk({"extract", out, "ANI ", "3", (dir / "walk.out").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(testing_support::ReadText(dir / "walk.out"), "ANI bytes");
}

// Every palette source puts its colours from "first" on, and refuses colours past index 255.
TEST(VrkBuild, PaletteColoursStartAtFirst) {
  TempDir dir;
  WriteText(dir / "three.gpl", "GIMP Palette\n1 2 3\n4 5 6\n7 8 9\n");
  const std::vector<uint8_t> fourColours = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  const std::vector<uint8_t> indices = {0, 1, 2, 3};
  ASSERT_TRUE(SavePngIndexed((dir / "indexed.png").string(), 2, 2, indices, fourColours));
  WriteText(dir / "book.json", R"({"palettes": [
    {"id": 1, "first": 16, "colors": ["#ff8000", [0, 64, 255]]},
    {"id": 2, "first": 253, "gimp": "three.gpl"},
    {"id": 3, "image": "indexed.png"}
  ]})");
  const std::string out = (dir / "BOOK.VRK").string();
  ProcessResult result = Vrk({"build", (dir / "book.json").string(), out});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  Archive archive;
  ASSERT_TRUE(archive.Open(out));
  struct Expected {
    uint16_t id;
    uint16_t first;
    std::vector<uint8_t> rgb;
  };
  // Colours land from "first" on. Palette 2 fills 253 to 255 exactly, and the PNG palette starts
  // at 0.
  const Expected expected[] = {
      {1, 16, {0xFF, 0x80, 0x00, 0, 64, 255}},
      {2, 253, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {3, 0, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.id);
    const ResourceEntry* entry = archive.Find(kTagPalette, e.id);
    ASSERT_NE(entry, nullptr);
    const std::vector<uint8_t> bytes = archive.ReadResource(*entry);
    // The resource starts with the first index as a big-endian 16-bit value, so at least four
    // bytes must be present.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(port::LoadU16BE(bytes.data()), e.first);
    const Palette palette = ParsePalette(bytes);
    ASSERT_TRUE(palette.valid);
    // Slices the parsed 256-colour palette at first * 3. For palette 2 that is byte 759 to 768.
    const auto at = palette.rgb.begin() + e.first * 3;
    EXPECT_EQ(std::vector<uint8_t>(at, at + static_cast<ptrdiff_t>(e.rgb.size())), e.rgb);
  }

  // The PNG keeps a palette of 256 colours, so it fits from index 0 alone.
  WriteText(dir / "late.json", R"({"palettes": [{"id": 3, "first": 1, "image": "indexed.png"}]})");
  result = Vrk({"build", (dir / "late.json").string(), (dir / "late.vrk").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("palettes[0] (id 3): gives 256 colours; a palette from \"first\" 1 "
                            "takes 1 to 255"),
            std::string::npos)
      << result.err;
  // Three colours from 254 would run to index 256, and only 254 and 255 fit.
  WriteText(dir / "over.json", R"({"palettes": [{"id": 2, "first": 254, "gimp": "three.gpl"}]})");
  result = Vrk({"build", (dir / "over.json").string(), (dir / "over.vrk").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("gives 3 colours; a palette from \"first\" 254 takes 1 to 2"),
            std::string::npos)
      << result.err;
}

TEST(VrkBuild, ManifestErrorsNameTheEntry) {
  TempDir dir;
  WriteText(dir / "raw.bin", "x");
  ASSERT_TRUE(SavePngRgb((dir / "rgb.png").string(), 1, 1, std::vector<uint8_t>{1, 2, 3}));
  struct Case {
    const char* name;
    const char* manifest;
    const char* error;
  };
  // Each error names its section and position, and the id when one was read. Each is checked as a
  // substring of stderr.
  const std::vector<Case> cases = {
      {"UnknownSection", R"({"music": []})", "unknown section \"music\""},
      {"MisspeltKey", R"({"files": [{"type": "tWAV", "id": 1, "flie": "raw.bin"}]})",
       "files[0] (id 1): unknown key \"flie\""},
      {"MissingFile", R"({"files": [{"type": "tWAV", "id": 1, "file": "gone.bin"}]})",
       "files[0] (id 1): cannot read "},
      {"BadType", R"({"files": [{"type": "WAV", "id": 1, "file": "raw.bin"}]})",
       "files[0] (id 1): \"type\" must be four characters or \"0xHHHHHHHH\""},
      {"IdTooLarge", R"({"files": [{"type": "tWAV", "id": 65536, "file": "raw.bin"}]})",
       "\"id\" must be a whole number from 0 to 65535"},
      {"Duplicate",
       R"({"files": [{"type": "tWAV", "id": 1, "file": "raw.bin"},
                     {"type": "tWAV", "id": 1, "file": "raw.bin"}]})",
       "files[1] (id 1): a second tWAV 1"},
      {"RgbWithoutPalette", R"({"bitmaps": [{"id": 2, "image": "rgb.png"}]})",
       "is not 8-bit palettized: give \"palette\""},
      {"UnknownPalette", R"({"bitmaps": [{"id": 2, "image": "rgb.png", "palette": 9}]})",
       "bitmaps[0] (id 2): no palette 9 in \"palettes\""},
      {"BadWindow", R"({"bitmaps": [{"id": 2, "image": "rgb.png", "lz": true, "window": 1000,
                                    "palette": 1}], "palettes": [{"id": 1, "colors": ["#000000"]}]})",
       "LZ window must be a power of two from 128 to 32768"},
      {"BadColour", R"({"palettes": [{"id": 1, "colors": ["#00000g"]}]})",
       "palettes[0] (id 1): colour 0 is not \"#rrggbb\" or [r, g, b]"},
      {"NotJson", "{", "parse error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(dir / "m.json", c.manifest);
    ProcessResult result = Vrk({"build", (dir / "m.json").string(), (dir / "o.vrk").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    // A failed build must not leave a partial archive behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "o.vrk"));
  }
}

}  // namespace
}  // namespace varrok

namespace varrok {
namespace {

TEST(ImageIo, TransparencyMapsToIndexZeroAndOpaquePixelsNeverDo) {
  Palette palette;  // all black but index 5
  // Bytes 15 to 17 are colour 5 (5 * 3), which is set to white.
  palette.rgb[15] = palette.rgb[16] = palette.rgb[17] = 255;
  const std::vector<uint8_t> rgb = {0, 0, 0, 250, 250, 250, 9, 9, 9, 0, 0, 0};
  // Alpha 127 counts as transparent and 128 as opaque, so the cutoff lies between them.
  const std::vector<uint8_t> alpha = {255, 255, 127, 128};
  // Opaque black takes index 1, the first black that is not the transparent index.
  EXPECT_EQ(MapToPalette(rgb, palette, alpha), (std::vector<uint8_t>{1, 5, 0, 1}));
  // Without alpha nothing maps to index 0. Dark grey 9,9,9 goes to the nearest colour, a black at
  // index 1.
  EXPECT_EQ(MapToPalette(rgb, palette), (std::vector<uint8_t>{1, 5, 1, 1}));

  TempDir dir;
  // Writes a real RGBA PNG through SDL_image so that LoadImage's alpha handling is tested from a
  // file.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surface, nullptr);
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  const uint8_t rgba[] = {250, 250, 250, 255, 250, 250, 250, 0};
  std::copy(std::begin(rgba), std::end(rgba), pixels);
  const std::string png = (dir / "rgba.png").string();
  ASSERT_EQ(IMG_SavePNG(surface, png.c_str()), 0);
  SDL_FreeSurface(surface);
  std::optional<Image> image = LoadImage(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->alpha, (std::vector<uint8_t>{255, 0}));
  EXPECT_EQ(image->rgb, (std::vector<uint8_t>{250, 250, 250, 250, 250, 250}))
      << "a transparent pixel keeps its colour";
  // The opaque white pixel maps to 5 and the transparent one to 0, although both have the same
  // RGB.
  EXPECT_EQ(MapToPalette(image->rgb, palette, image->alpha), (std::vector<uint8_t>{5, 0}));
}

}  // namespace
}  // namespace varrok

namespace varrok {
namespace {

TEST(ImageIo, GimpPalettes) {
  std::string error;
  // The parser must accept the Name, Columns and "#" lines, text after the three numbers, and a
  // CRLF ending. The colours come back in order.
  auto colours = ParseGimpPalette(
      "GIMP Palette\nName: demo\nColumns: 4\n#\n  0   0   0 transparent\r\n255 128 1\n", &error);
  ASSERT_TRUE(colours) << error;
  ASSERT_EQ(colours->size(), 2u);
  EXPECT_EQ((*colours)[1], (std::array<uint8_t, 3>{255, 128, 1}));

  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "not a GIMP palette (no \"GIMP Palette\" line)"},
      {"JASC-PAL\n", "not a GIMP palette (no \"GIMP Palette\" line)"},
      {"GIMP Palette\n1 2\n", "line 2 is not a colour: 1 2"},
      {"GIMP Palette\n1 2 256\n", "line 2 is not a colour: 1 2 256"},
  };
  // Each failing text must also set the given error message exactly.
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseGimpPalette(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // 257 colour lines, one more than 256, must be refused with a count error.
  std::string many = "GIMP Palette\n";
  for (int i = 0; i < 257; ++i)
    many += "1 1 1\n";
  EXPECT_FALSE(ParseGimpPalette(many, &error));
  EXPECT_EQ(error, "more than 256 colours");
}

}  // namespace
}  // namespace varrok

// Pages written as manifests: what vrk build writes, and what the engine makes of it.
#include "tools/build_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book/engine.h"
#include "book/item.h"
#include "book/script_entry.h"
#include "formats/archive.h"
#include "formats/page_resources.h"
#include "script/compile.h"
#include "script/interpreter.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace varrok {
namespace {

using testing_support::TempDir;
using testing_support::WriteText;

// Builds into VRK/BOOK.VRK and returns that path, or an empty string when vrk build fails. When
// err is given, it receives the build's stderr in either case.
std::string BuildManifest(const TempDir& dir, const std::string& manifest, std::string* err) {
  WriteText(dir / "book.json", manifest);
  const std::string out = (dir / "VRK" / "BOOK.VRK").string();
  std::filesystem::create_directories(dir / "VRK");
  auto result = testing_support::RunProcess({VRK_EXE, "build", (dir / "book.json").string(), out});
  if (err) *err = result.err;
  return result.exitCode == 0 ? out : std::string();
}

// Returns the nth property with this key, counting from 0. nth is only counted down for matching
// keys, because && skips the decrement otherwise, so FindProperty(r, 102, 1) is the second key-102
// property.
const ItemProperty* FindProperty(const ItemRecord& record, uint16_t key, size_t nth = 0) {
  for (const ItemProperty& property : record.properties) {
    if (property.key == key && nth-- == 0) return &property;
  }
  return nullptr;
}

TEST(VrkBuildPages, ItemsAndEntriesAsWritten) {
  TempDir dir;
  std::string err;
  std::string out = BuildManifest(dir, R"json({
    "pages": [{"id": 1000, "items": [
      {"type": 68, "name": "Odd", "id": 5, "rect": [1, 2, 3, 4], "visible": false,
       "loadPhase": 1, "timing": {"loops": 3, "mode": 2, "reloc": [-1, 2], "priority": 7},
       "properties": [{"key": 9, "hex": "0aff"}],
       "on": [
         {"event": "hover began", "do": "show", "targets": [7, "self"], "select": "cycle"},
         {"event": 7, "message": 101, "sender": 65535, "send": 6, "names": ["Sky"]},
         {"event": "released inside", "notify": "bookmark", "section": 6, "page": 3,
          "variant": 1, "if": "ready"},
         {"event": 200, "block": [{"test": "x > 1", "else": 2}, {"do": "hide"}, {"stop": true}]}
       ]}
    ]}]
  })json",
                                  &err);
  ASSERT_FALSE(out.empty()) << err;
  Archive archive;
  ASSERT_TRUE(archive.Open(out));
  std::vector<ItemRecord> records =
      ReadItemList(archive.ReadResource(*archive.Find(kTagItemList, 1000)));
  ASSERT_EQ(records.size(), 1u);
  const ItemRecord& r = records[0];
  EXPECT_EQ(r.type, 68);
  EXPECT_EQ(r.itemId, 5);
  EXPECT_EQ(r.rect.left, 1);
  EXPECT_EQ(r.rect.bottom, 4);
  ASSERT_TRUE(FindProperty(r, 117));
  EXPECT_EQ(FindProperty(r, 110)->data, (std::vector<uint8_t>{0, 1}));
  // The timing numbers show up as big-endian 16-bit fields: loops 3, mode 2, reloc -1 as FF FF and
  // 2, priority 7.
  EXPECT_EQ(FindProperty(r, 104)->data, (std::vector<uint8_t>{0, 3, 0,    0,    0, 0, 0, 2, 0, 0,
                                                              0, 0, 0xFF, 0xFF, 0, 2, 0, 0, 0, 7}));
  // The hex property is stored as its raw bytes.
  EXPECT_EQ(FindProperty(r, 9)->data, (std::vector<uint8_t>{0x0A, 0xFF}));

  bk::ScriptEntry show = bk::ParseScriptEntry(102, FindProperty(r, 102, 0)->data);
  EXPECT_EQ(show.event, 11);
  EXPECT_EQ(show.opcode, 1);
  EXPECT_EQ(show.selectMode, bk::kSelectCycle);
  // "self" among the targets becomes 0xFFFF.
  EXPECT_EQ(show.targetIds, (std::vector<uint16_t>{7, 0xFFFF}));

  bk::ScriptEntry message = bk::ParseScriptEntry(102, FindProperty(r, 102, 1)->data);
  // "send": 6 gives opcode 256 + 6, and sender 65535 comes back as 0xFFFF.
  EXPECT_EQ(message.opcode, 256 + 6);
  EXPECT_EQ(message.nameMode, 0xFFFF);
  EXPECT_EQ(message.targetNames, (std::vector<std::string>{"Sky"}));
  EXPECT_EQ(message.messageCode, 101);
  EXPECT_EQ(message.messageSender, 0xFFFF);

  // The notify entry with an "if" condition is found under key 103, not 102, so the key-102
  // indices 0, 1 and 2 are the show, message and block entries.
  bk::ScriptEntry bookmark = bk::ParseScriptEntry(103, FindProperty(r, 103)->data);
  EXPECT_EQ(bookmark.opcode, 6);
  EXPECT_EQ(bookmark.selectMode, 1);
  // A leading 0, then section 6, page 3 and variant 1 in manifest order.
  EXPECT_EQ(bookmark.notifyValues, (std::array<uint16_t, 4>{0, 6, 3, 1}));
  EXPECT_EQ(bookmark.conditions, (std::vector<std::string>{"ready"}));

  bk::ScriptEntry block = bk::ParseScriptEntry(102, FindProperty(r, 102, 2)->data);
  // The block's three steps become sub-entries in order, and "else": 2 becomes jumpIndex 2.
  EXPECT_EQ(block.opcode, 0xFFFE);
  ASSERT_EQ(block.subEntries.size(), 3u);
  EXPECT_EQ(block.subEntries[0].opcode, 0xFFFB);
  EXPECT_EQ(block.subEntries[0].jumpIndex, 2);
  EXPECT_EQ(block.subEntries[1].opcode, 3);
  EXPECT_EQ(block.subEntries[2].opcode, 0xFFFC);
}

// The manifest's page run by the engine: load scripts, hover, clicks and notifications.
TEST(VrkBuildPages, ThePageRunsInTheEngine) {
  TempDir dir;
  std::string err;
  std::string out = BuildManifest(dir, R"json({
    "pages": [{"id": 1000, "code": "greet = 'hello'", "items": [
      {"kind": "hotspot", "name": "Lamp", "id": 1, "rect": [0, 0, 100, 100]},
      {"kind": "hotspot", "name": "Button", "id": 2, "rect": [10, 10, 50, 50],
       "onLoad": "hover(1); setworld(getrect(0, 0, 1280, 480), 1); loaded = exec(0)",
       "on": [
         {"event": "hover began", "do": "hide", "targets": [1]},
         {"event": "released inside", "run": "clicks = clicks + 1"},
         {"event": "released inside", "notify": "next"}
       ]}
    ]}]
  })json",
                                  &err);
  ASSERT_FALSE(out.empty()) << err;
  Archive archive;
  ASSERT_TRUE(archive.Open(out));
  std::vector<bk::NotifyEvent> notes;
  bk::BookHost host;
  host.notify = [&notes](const bk::NotifyEvent& e) { notes.push_back(e); };
  bk::Engine engine(std::move(host));
  ASSERT_TRUE(engine.LoadPage(&archive, 1000, 0, 0, 0));
  // Advances the engine in 17 ms steps up to t = 187, then checks what the load scripts set.
  for (uint32_t t = 17; t < 200; t += 17)
    engine.Tick(t);
  EXPECT_TRUE(engine.ViewAndWorld().Wraps());
  // exec(0) returns the "hello" that the page's own code assigned to greet.
  EXPECT_EQ(bk::ValueToText(engine.Variables().Variable("loaded"), engine.Script()), "hello");

  // (20, 20) lies inside both the Lamp (0 to 100) and the Button (10 to 50). The Button's
  // hover-began entry hides item 1, the Lamp.
  engine.Pointer().MouseMove(20, 20);
  engine.Tick(220);
  EXPECT_FALSE(engine.Registry().FindItemByName("Lamp")->visible);
  // A press and release inside the Button fires both released-inside entries: the script adds one
  // to clicks, and the notification reaches host.notify.
  engine.Pointer().MouseDown(20, 20);
  engine.Pointer().MouseUp(20, 20);
  engine.Tick(240);
  EXPECT_EQ(bk::ValueToText(engine.Variables().Variable("clicks"), engine.Script()), "1");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].kind, 0);
  // "next" arrives as kind 0 with 0xFFFE as its first value.
  EXPECT_EQ(notes[0].values[0], 0xFFFE);
}

// Each case wraps its items array in page 1000, which the expected messages name. The reloc range
// is checked on both sides: 40000 above and -32769 below.
TEST(VrkBuildPages, MistakesNameTheItem) {
  struct Case {
    const char* items;
    const char* error;
  } cases[] = {
      {R"([{"kind": "window", "id": 1, "rect": [0, 0, 1, 1]}])",
       "pages[0] (id 1000).items[0]: \"kind\" is picture, hotspot"},
      {R"([{"kind": "picture", "id": 1, "resource": 4, "at": [0, 0]}])",
       "pages[0] (id 1000).items[0]: \"at\" needs \"resource\" to name a bitmap of this manifest"},
      {R"([{"kind": "hotspot", "id": 1, "rect": [0, 0, 1, 1], "on": [{"event": "sneezed", "do": "show"}]}])",
       "pages[0] (id 1000).items[0].on[0]: \"event\" must be 0 to 255 or an event name"},
      {R"([{"kind": "hotspot", "id": 1, "rect": [0, 0, 1, 1], "on": [{"event": 2, "notify": "later"}]}])",
       "pages[0] (id 1000).items[0].on[0]: \"notify\" is next, previous, page"},
      {R"([{"kind": "hotspot", "id": 1, "rect": [0, 0, 1, 1], "colour": 3}])",
       "pages[0] (id 1000).items[0]: unknown key \"colour\""},
      {R"([{"kind": "hotspot", "id": 1, "rect": [0, 0, 1, 1], "timing": {"reloc": [40000, 0]}}])",
       "pages[0] (id 1000).items[0].timing: \"reloc\" must be [dx, dy], each from -32768 to 32767"},
      {R"([{"kind": "hotspot", "id": 1, "rect": [0, 0, 1, 1], "timing": {"reloc": [0, -32769]}}])",
       "pages[0] (id 1000).items[0].timing: \"reloc\" must be [dx, dy]"},
  };
  // A fresh folder for each case; an empty returned path means the build failed.
  for (const Case& c : cases) {
    TempDir dir;
    std::string err;
    std::string out = BuildManifest(
        dir, std::string(R"({"pages": [{"id": 1000, "items": )") + c.items + "}]}", &err);
    EXPECT_TRUE(out.empty()) << c.items;
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
}

// The outline's file path is relative to the archive's folder, so ../PROGRAM/OUTLINE from VRK ends
// up at PROGRAM/OUTLINE in the test folder.
TEST(VrkBuildPages, OutlineIsWrittenBesideTheArchives) {
  TempDir dir;
  std::string err;
  std::string out = BuildManifest(dir, R"json({
    "outline": {"file": "../PROGRAM/OUTLINE", "bookInfo": {"title": "Test"},
                "globals": {"n": "3"}, "proxies": {"Cursor": {"file": "CUR.VRK", "number": 7}},
                "sections": {"Control": [{"key": "Page1.0", "file": "//CD/VRK/BOOK.VRK", "fade": true}]}}
  })json",
                                  &err);
  ASSERT_FALSE(out.empty()) << err;
  Outline outline;
  std::string error;
  ASSERT_TRUE(ParseOutline(testing_support::ReadText(dir / "PROGRAM" / "OUTLINE"), outline, &error))
      << error;
  EXPECT_EQ(outline.bookInfo.at("title"), "Test");
  EXPECT_EQ(outline.globals.at("n"), "3");
  EXPECT_EQ(outline.proxies.at("Cursor").number, 7);
  ASSERT_EQ(outline.pageSections.at("Control").size(), 1u);
  EXPECT_TRUE(outline.pageSections.at("Control")[0].fade);
  // The section's file string is kept as written, not resolved against any folder.
  EXPECT_EQ(outline.pageSections.at("Control")[0].file, "//CD/VRK/BOOK.VRK");
}

}  // namespace
}  // namespace varrok

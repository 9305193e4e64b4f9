#include "book/engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "book/page.h"
#include "book_test_support.h"
#include "formats/write/resource_writers.h"
#include "script/compile.h"
#include "script/interpreter.h"

namespace {

bk::BookHost LogInto(std::vector<std::string>& lines) {
  bk::BookHost host;
  host.log = [&lines](const std::string& line) { lines.push_back(line); };
  return host;
}

TEST(EngineVariablesTest, ReadingCreatesIntegerZeroUnderLowerCaseName) {
  bk::Engine engine({});
  EXPECT_FALSE(engine.Variables().VariableExists("xnCurPuzzle"));
  bk::Value& v = engine.Variables().Variable("xnCurPuzzle");
  EXPECT_EQ(v.type, bk::ValueType::Integer);
  EXPECT_EQ(v.integer, 0);
  v = bk::Value::FromInt(3);
  EXPECT_TRUE(engine.Variables().VariableExists("XNCURPUZZLE"));
  EXPECT_EQ(engine.Variables().Variable("xncurpuzzle").integer, 3);
  ASSERT_EQ(engine.Variables().Table().size(), 1u);
  EXPECT_EQ(engine.Variables().Table().begin()->first, "xncurpuzzle");
}

TEST(EngineVariablesTest, EraseIgnoresCaseAndMissingNames) {
  bk::Engine engine({});
  engine.Variables().Variable("a") = bk::Value::FromText("x");
  engine.Variables().Variable("b");
  engine.Variables().EraseVariable("A");
  engine.Variables().EraseVariable("nothing");
  EXPECT_FALSE(engine.Variables().VariableExists("a"));
  EXPECT_TRUE(engine.Variables().VariableExists("b"));
}

TEST(EngineVariablesTest, ReferencesStayValidWhileOthersAreAdded) {
  bk::Engine engine({});
  bk::Value& first = engine.Variables().Variable("first");
  for (int i = 0; i < 1000; ++i)
    engine.Variables().Variable("v" + std::to_string(i));
  first = bk::Value::FromInt(9);
  EXPECT_EQ(engine.Variables().Variable("first").integer, 9);
}

TEST(EngineRandomTest, SeedGivesRepeatableDrawsWithinBounds) {
  bk::Engine a({});
  bk::Engine b({});
  a.Random().Seed(42);
  b.Random().Seed(42);
  for (int i = 0; i < 100; ++i) {
    int32_t x = a.Random().Between(6, 1);
    EXPECT_EQ(x, b.Random().Between(1, 6));
    EXPECT_GE(x, 1);
    EXPECT_LE(x, 6);
  }
  EXPECT_EQ(a.Random().Between(-5, -5), -5);
  EXPECT_EQ(a.Random().Between(INT32_MIN, INT32_MIN), INT32_MIN);
}

TEST(EngineLogTest, LinesGoToTheLogCallback) {
  std::vector<std::string> lines;
  bk::Engine engine(LogInto(lines));
  engine.Channel().Log("one");
  bk::RunText(engine.Script(), nullptr, "1 +");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1].rfind("script error at ", 0), 0u);
}

TEST(EngineLogTest, EmptyCallbackDropsLines) {
  bk::Engine engine({});
  engine.Channel().Log("nobody listens");
  EXPECT_EQ(bk::RunText(engine.Script(), nullptr, "x = 1; )").integer, 1);
}

TEST(EngineEventStackTest, InnermostEventIsLast) {
  bk::Engine engine({});
  engine.Events().Push(nullptr, 26);
  engine.Events().Push(nullptr, bk::event::kUndoDisplace);
  ASSERT_EQ(engine.Events().Records().size(), 2u);
  EXPECT_EQ(engine.Events().Records().back().event, bk::event::kUndoDisplace);
  engine.Events().Pop();
  EXPECT_EQ(engine.Events().Records().back().event, 26);
}

TEST(EngineItemsTest, WithoutItemsNothingIsFound) {
  std::vector<std::string> lines;
  bk::Engine engine(LogInto(lines));
  EXPECT_EQ(bk::ValueToText(bk::Value::FromItem(5), engine.Script()), "");
  EXPECT_EQ(bk::RectOf(bk::Value::FromText("1,2,3,4"), engine.Script()).bottom, 4);
  EXPECT_EQ(engine.Script().PageCode(), nullptr);
  EXPECT_EQ(engine.Script().CreateExtension(1002), nullptr);
  EXPECT_EQ(lines, std::vector<std::string>{"bkxcreate(1002): unknown BKX type"});
}

}  // namespace

namespace {

using book_test::Book;
using book_test::EntryProperty;
using book_test::Flag;
using book_test::PageBuilder;
using book_test::RunsCode;
using book_test::TimingProperty;
using book_test::Trace;

TEST(VoiceTest, LowerPriorityNumberWinsAndZeroNeverBlocks) {
  PageBuilder page;
  page.Resource(varrok::kTagSound, 5, {1, 2, 3});
  auto item = [&](uint16_t id, const char* name, int16_t priority, int16_t level = 0) {
    page.Item(id, name, {0, 0, 1, 1}).properties = {
        TimingProperty({.level = level, .priority = priority})};
  };
  item(1, "a", 2);
  item(2, "b", 3);
  item(3, "c", 2);
  item(4, "d", 1);
  item(5, "z", 0);
  item(6, "nine", 9);
  item(7, "slot", 2, 1);
  page.Item(8, "loud", {0, 0, 1, 1}).properties = {Flag(123), TimingProperty({.priority = 9})};
  Book book(page);
  bk::Engine& engine = book.engine;
  auto play = [&](const char* name) { return engine.Sounds().Play(&book.Named(name), 5, nullptr); };

  EXPECT_EQ(engine.Sounds().Play(nullptr, 5, nullptr), 1);  // without an item: no arbitration
  EXPECT_EQ(engine.Sounds().Play(&book.Named("a"), 6, nullptr), 0);  // no such tWAV
  EXPECT_EQ(play("a"), 2);
  EXPECT_EQ(play("b"), 0);     // a's voice (2) plays: 3 is refused
  EXPECT_EQ(play("c"), 0);     // and so is an equal priority
  EXPECT_EQ(play("a"), 3);     // its own voice does not stand in its way
  EXPECT_EQ(play("d"), 4);     // 1 beats 2
  EXPECT_EQ(play("z"), 5);     // 0 is not refused by 1
  EXPECT_EQ(play("nine"), 6);  // and a voice of priority 0 blocks nobody
  EXPECT_EQ(play("b"), 7);
  EXPECT_EQ(play("nine"), 0);
  EXPECT_EQ(play("loud"), 8);  // overriding: no checks, and it does not take the voice
  EXPECT_EQ(play("nine"), 0);
  book.engine.Sounds().Stop(7);  // b's voice ends
  EXPECT_EQ(play("nine"), 9);
  // The exclusive slot refuses the same way.
  book.Named("slot").Play(false, true, 0);
  EXPECT_EQ(engine.Sounds().ExclusiveId(), 7);
  EXPECT_EQ(play("b"), 0);
  EXPECT_EQ(play("slot"), 10);
  EXPECT_EQ(book.host.soundsStarted.size(), 10u);
}

TEST(BitmapTest, DecodedOnceAndFailuresRemembered) {
  PageBuilder page;
  page.Bitmap(7, 2, 2, 5);
  page.Resource(varrok::kTagBitmap, 8, {1, 2, 3});
  page.Item(1, "a", {0, 0, 1, 1});
  Book book(page);
  varrok::Archive* archive = book.engine.Resources().Archives().front();
  const varrok::Bitmap* seven = book.engine.Resources().BitmapFor(nullptr, 7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->width, 2);
  EXPECT_EQ(seven->pixels, (std::vector<uint8_t>{5, 5, 5, 5}));
  EXPECT_EQ(book.engine.Resources().BitmapFor(archive, 7), seven);
  EXPECT_EQ(book.engine.Resources().BitmapFor(nullptr, 8), nullptr);
  EXPECT_EQ(book.engine.Resources().BitmapFor(nullptr, 9), nullptr);
  // Once decoded the archive is not read again.
  std::filesystem::remove(archive->Path());
  EXPECT_EQ(book.engine.Resources().BitmapFor(archive, 7), seven);
}

TEST(ProxyPageTest, ItemsSitAboveTheProxyAndCatchUpWithThePhases) {
  PageBuilder inventory(200);
  for (const char* name : {"s1", "s2"}) {
    varrok::ItemRecord& slot = inventory.Item(1, name, {0, 0, 1, 1});
    for (uint16_t e : {27, 255, 0, 1}) {
      slot.properties.push_back(EntryProperty(
          RunsCode(e, Trace(inventory, std::string(name) + "_" + std::to_string(e)))));
    }
  }
  inventory.Bitmap(7, 3, 1, 9);
  varrok::Archive* inventoryArchive = inventory.Build();
  PageBuilder page;
  page.Bitmap(7, 2, 2, 5);
  page.Item(1, "below", {0, 0, 1, 1});
  // Activated only when asked, so this test loads the sub-page itself.
  page.Item(2, "Inventory", {0, 0, 1, 1}, 70).properties = {
      book_test::Int16Property(110, bk::kPhaseExplicit)};
  page.Item(3, "above", {0, 0, 1, 1});
  Book book(page);
  varrok::Outline outline;
  outline.proxies["Inventory"] = {"INV.VRK", 200};
  outline.proxies["Broken"] = {"BROKEN.VRK", 1};
  book.engine.Pages().SetProxyTable(&outline.proxies);
  book.host.archives["INV.VRK"] = inventoryArchive;
  book.Advance(17);

  bk::Item& proxy = book.Named("Inventory");
  std::unique_ptr<bk::Page> sub = book.engine.Pages().LoadProxyPage("inventory", &proxy);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->proxy, &proxy);
  EXPECT_EQ(sub->pageId, 200);
  EXPECT_EQ(book.Global("trace"), "s1_27,s2_27,s1_255,s2_255,s1_0,s2_0,");
  std::string order;
  for (const bk::Item* item : book.engine.Layers().Snapshot())
    order += item->name + " ";
  EXPECT_EQ(order, "above s2 s1 Inventory below ");
  // The newest archive is searched first when no archive is named.
  EXPECT_EQ(book.engine.Resources().BitmapFor(nullptr, 7)->width, 3);
  EXPECT_EQ(book.engine.Resources().BitmapFor(book.engine.Resources().Archives().front(), 7)->width,
            2);

  EXPECT_EQ(book.engine.Pages().LoadProxyPage("Nothing", nullptr), nullptr);
  EXPECT_EQ(book.engine.Pages().LoadProxyPage("Broken", nullptr), nullptr);
  EXPECT_EQ(book.host.log, (std::vector<std::string>{"proxy 'Nothing' not in OUTLINE",
                                                     "proxy 'Broken': can't open BROKEN.VRK"}));

  book.engine.Pages().RetirePage(std::move(sub));
  book.engine.Variables().Variable("trace") = bk::Value::FromText("");
  book.Advance(17);
  EXPECT_EQ(book.engine.Registry().Items().size(), 3u);
  EXPECT_EQ(book.Global("trace"), "");
}

TEST(MovieSyncTest, ClockFollowsTheSoundtrack) {
  struct Case {
    const char* name;
    int32_t sound;
    double position;
    bool playing;
    double clock;
    int32_t wait;
    bool setClock;
    double advance;
    int32_t waitAfter;
  };
  const Case cases[] = {
      {"NoSoundtrack", 0, 1.0, true, 1.0, 50, false, 0.017, 0},
      {"PlayerStopped", 3, 1.0, false, 1.0, 50, false, 0.017, 0},
      {"NoPositionService", 3, -2, true, 1.0, 50, false, 0.017, 0},
      {"SoundNotStartedWaits", 3, 0, true, 0.0, 100, false, 0.0, 117},
      {"SoundNotStartedGivesUp", 3, 0, true, 0.0, 390, false, 0.017, 407},
      {"FarAheadJumpsBack", 3, 1.4, true, 2.0, 0, true, 0.0, 0},
      {"BehindJumpsForward", 3, 1.1, true, 1.0, 0, true, 0.0, 0},
      {"SlightlyAheadHolds", 3, 1.0, true, 1.075, 0, false, 0.0, 0},
      {"InStepAdvances", 3, 1.0, true, 1.05, 0, false, 0.017, 0},
      {"SlightlyBehindAdvances", 3, 1.05, true, 1.0, 0, false, 0.017, 0},
  };
  for (const Case& c : cases) {
    bk::MovieSyncStep step =
        bk::SyncMovieToSound(17, c.sound, c.position, c.playing, c.clock, c.wait);
    EXPECT_EQ(step.setClock, c.setClock) << c.name;
    if (c.setClock) {
      EXPECT_DOUBLE_EQ(step.clockSeconds, c.position) << c.name;
    }
    EXPECT_DOUBLE_EQ(step.advanceSeconds, c.advance) << c.name;
    EXPECT_EQ(step.waitCounterMs, c.waitAfter) << c.name;
  }
}

TEST(PackPageCodeTest, PackedCodeRunsLikeTheCompiledText) {
  bk::Engine engine({});
  bk::CodeModule module;
  module.engine = &engine.Script();
  const size_t first = bk::Compile(module, "greeting = \"hello\" & \" \" & name");
  const size_t second = bk::Compile(module, "count = 7 * 3; count & \"!\"");
  std::optional<varrok::PageCode> packed = bk::PackPageCode(module);
  ASSERT_TRUE(packed);
  std::optional<std::vector<uint8_t>> bytes = varrok::EncodePageCode(*packed);
  ASSERT_TRUE(bytes);
  varrok::PageCode read = varrok::ReadPageCode(*bytes);
  bk::CodeModule loaded;
  loaded.engine = &engine.Script();
  loaded.Load(read.code, read.strings);
  engine.Variables().Variable("name") = bk::Value::FromText("Kit");
  EXPECT_EQ(bk::ValueToText(bk::Run(loaded, nullptr, first), engine.Script()), "hello Kit");
  EXPECT_EQ(bk::ValueToText(bk::Run(loaded, nullptr, second), engine.Script()), "21!");

  bk::CodeModule missing;
  missing.code = {0x01, 0xF0, 0x00, 0x08};
  EXPECT_FALSE(bk::PackPageCode(missing));
  bk::CodeModule cut;
  cut.code = {0x05, 0x02, 0x00};
  EXPECT_FALSE(bk::PackPageCode(cut));
}

TEST(CreditsTest, CreditsFromGameNeedsThePlayingCreditsMovieAndTheGlobal) {
  PageBuilder page;
  page.Item(1, "Credits", {0, 0, 640, 480}, 67);
  page.Item(2, "credits", {0, 0, 640, 480}, 67);
  Book book(page);
  bk::Engine& engine = book.engine;
  engine.Variables().Variable("xbFromGame") = bk::Value::FromInt(1);
  EXPECT_FALSE(engine.CreditsFromGame());
  book.engine.Registry().Items()[1]->Play(false, true, 0);  // the name must match exactly
  EXPECT_FALSE(engine.CreditsFromGame());
  book.engine.Registry().Items()[0]->Play(false, true, 0);
  EXPECT_TRUE(engine.CreditsFromGame());
  engine.Variables().Variable("xbfromgame") = bk::Value::FromText("");
  EXPECT_FALSE(engine.CreditsFromGame());
  engine.Variables().EraseVariable("xbfromgame");
  EXPECT_FALSE(engine.CreditsFromGame());
}

}  // namespace

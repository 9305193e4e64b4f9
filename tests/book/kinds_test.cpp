/*
 * Tests the item kinds: the kinds table and factory, pixel hit tests on pictures, sound items
 * against a test host, groups passing requests to their members, palette fades, proxies that load
 * a sub-page, vector motion items, and cloning. Helpers build records for each kind, using type 2
 * for pictures, 65 for sounds, 66 for groups, 69 for palettes, 70 for proxies and 4000 for movers.
 * Members and Fade write property data byte by byte in big-endian order. Tests advance a Book in
 * ticks and check fields, what the host recorded, or the "trace" global.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/bytes.h"
#include "book/item_factory.h"
#include "book/kinds/anim_item.h"
#include "book/kinds/group_item.h"
#include "book/kinds/movie_item.h"
#include "book/kinds/palette_item.h"
#include "book/kinds/picture_item.h"
#include "book/kinds/proxy_item.h"
#include "book/kinds/sound_item.h"
#include "book/kinds/vector_motion_item.h"
#include "book/page.h"
#include "book/script_dispatch.h"
#include "book_test_support.h"
#include "formats/palette.h"
#include "formats/write/resource_writers.h"

namespace {

using book_test::AnimationDef;
using book_test::Book;
using book_test::EntryProperty;
using book_test::Int16Property;
using book_test::PageBuilder;
using book_test::RunsCode;
using book_test::TimingProperty;
using book_test::Trace;
namespace op = book_test::op;

// The kinds table: every code makes its kind (a code without a class a plain item), and the
// tools' names and the codes find each other.
// Only pictures as wide as the screen draw outside the view (the engine asks the hook).
TEST(ItemKindsTest, OnlyScreenWidePicturesDrawOutsideTheView) {
  // Each rect starts at x -5, so its width equals c.width. A picture draws outside the view from a
  // width of 640 up and not at 639; anims and hotspots never do, even at 1280.
  bk::Engine engine({});
  struct Case {
    uint16_t type;
    int32_t width;
    bool outside;
  };
  for (const Case& c :
       {Case{varrok::kItemPicture, 639, false}, Case{varrok::kItemPicture, 640, true},
        Case{varrok::kItemPicture, 1280, true}, Case{varrok::kItemAnim, 1280, false},
        Case{varrok::kItemHotspot, 1280, false}}) {
    std::unique_ptr<bk::Item> item =
        bk::CreateItem(engine, nullptr, {-5, 0, c.width - 5, 10}, c.type);
    EXPECT_EQ(item->DrawsOutsideView(), c.outside) << c.type << " " << c.width;
  }
}

TEST(ItemKindsTest, TableCreatesEveryKindAndNamesRoundTrip) {
  bk::Engine engine({});
  // The table lists nine kinds; each one is checked both ways between name and code, and for the
  // type and rect of the item it makes.
  ASSERT_EQ(bk::ItemKinds().size(), 9u);
  for (const bk::ItemKind& kind : bk::ItemKinds()) {
    SCOPED_TRACE(std::string(kind.name));
    EXPECT_EQ(bk::ItemKindFromName(kind.name), kind.type);
    EXPECT_EQ(bk::ItemKindNameOf(kind.type), kind.name);
    std::unique_ptr<bk::Item> item = bk::CreateItem(engine, nullptr, {1, 2, 30, 40}, kind.type);
    EXPECT_EQ(item->type, kind.type);
    EXPECT_EQ(item->rect.right, 30);
    const bk::Item& made = *item;
    // A kind with no make function produces a plain bk::Item, and any kind with one produces a
    // subclass.
    EXPECT_EQ(kind.make == nullptr, typeid(made) == typeid(bk::Item));
  }
  // An unknown code has an empty name, an unknown name has no code, and creating an unknown code
  // still gives a plain item that keeps the code as its type.
  EXPECT_EQ(bk::ItemKindNameOf(12345), "");
  EXPECT_EQ(bk::ItemKindFromName("nothing"), std::nullopt);
  std::unique_ptr<bk::Item> unknown = bk::CreateItem(engine, nullptr, {}, 12345);
  const bk::Item& plain = *unknown;
  EXPECT_EQ(plain.type, 12345);
  EXPECT_EQ(typeid(plain), typeid(bk::Item));
}

// Pictures.

struct HitCase {
  bk::Point p;
  bool hit;
};

// A 4 x 2 picture at (100, 50) with transparent pixels at (1, 0), (0, 1) and (1, 1).
void AddPicture(PageBuilder& page, std::vector<varrok::ItemProperty> properties = {}) {
  page.Bitmap(10, 4, 2, {1, 0, 2, 3, 0, 0, 4, 5});
  // Type 2 makes a picture, and the rect is exactly the bitmap's 4 x 2 at (100, 50).
  varrok::ItemRecord& record = page.Item(1, "pic", {100, 50, 104, 52}, 2);
  record.resourceId = 10;
  record.properties = std::move(properties);
}

TEST(PictureTest, TransparentPixelsInsideTheRectAreNotHit) {
  PageBuilder page;
  AddPicture(page);
  Book book(page);
  bk::Item& pic = book.Named("pic");
  // (103, 51) is pixel 7, value 5, so it hits; x 104 is the right edge and x 99 is left of the
  // rect, so both miss.
  for (const HitCase& c :
       {HitCase{{100, 50}, true}, HitCase{{101, 50}, false}, HitCase{{100, 51}, false},
        HitCase{{103, 51}, true}, HitCase{{104, 50}, false}, HitCase{{99, 50}, false}}) {
    EXPECT_EQ(pic.HitTest(c.p), c.hit) << c.p.x << "," << c.p.y;
  }
  pic.pixelHit = false;
  EXPECT_TRUE(pic.HitTest({101, 50})) << "without pixel hits the rect counts";
}

TEST(PictureTest, NoPixelNoHit) {
  PageBuilder page;
  // A 4 x 2 bitmap fills part of a 20 x 20 rect. Points past the bitmap, or any point when the
  // resource is missing, do not hit, unless pixel hits are off and the rect decides.
  page.Bitmap(10, 4, 2, 1);
  page.Item(1, "larger", {0, 0, 20, 20}, 2).resourceId = 10;
  page.Item(2, "missing", {0, 0, 20, 20}, 2).resourceId = 99;
  Book book(page);
  EXPECT_TRUE(book.Named("larger").HitTest({3, 1}));
  EXPECT_FALSE(book.Named("larger").HitTest({10, 10})) << "inside the rect, past the bitmap";
  bk::Item& missing = book.Named("missing");
  EXPECT_FALSE(missing.HitTest({3, 1}));
  missing.pixelHit = false;
  EXPECT_TRUE(missing.HitTest({3, 1}));
}

TEST(PictureTest, WrappedWorldTestsThePixelAcrossTheSeam) {
  PageBuilder page;
  // A 40 x 1 bitmap with pixel 5 transparent, placed at x 620 in a wrapped world 1280 wide. 1900
  // and -659 map to pixels 0 and 1 and hit, while 1905 and -655 both map to pixel 5 and miss. 1290
  // maps to 10, which is outside the rect.
  std::vector<uint8_t> pixels(40, 1);
  pixels[5] = 0;
  page.Bitmap(10, 40, 1, pixels);
  page.Item(1, "pic", {620, 0, 660, 1}, 2).resourceId = 10;
  Book book(page);
  book.engine.ViewAndWorld().SetWorld({0, 0, 1280, 480}, true);
  bk::Item& pic = book.Named("pic");
  for (const HitCase& c :
       {HitCase{{1900, 0}, true}, HitCase{{1905, 0}, false}, HitCase{{-659, 0}, true},
        HitCase{{-655, 0}, false}, HitCase{{625, 0}, false}, HitCase{{1290, 0}, false}}) {
    EXPECT_EQ(pic.HitTest(c.p), c.hit) << c.p.x;
  }
}

// Key 107 takes a 16-bit value; one byte of data leaves the value as it was.
TEST(PictureTest, Property107SetsTheValue) {
  PageBuilder page;
  AddPicture(page, {Int16Property(107, -5)});
  Book book(page);
  EXPECT_EQ(book.Named<bk::PictureItem>("pic").pictureValue, -5);
  book.Named("pic").SetProperty(107, std::vector<uint8_t>{7}, false);
  EXPECT_EQ(book.Named<bk::PictureItem>("pic").pictureValue, -5) << "one byte is too short";
}

// Sounds.

// The sound item "snd" (id 1) of tWAV 7, tracing "end," at every play end.
varrok::ItemRecord& AddSound(PageBuilder& page, uint16_t soundId = 7) {
  // Resource 7 always exists, so passing soundId 99 gives the item a sound that cannot be found.
  page.Resource(varrok::kTagSound, 7, {1, 2, 3});
  varrok::ItemRecord& record = page.Item(1, "snd", {0, 0, 1, 1}, 65);
  record.resourceId = soundId;
  record.properties.push_back(EntryProperty(RunsCode(4, Trace(page, "end"))));
  return record;
}

// The host reports each voice ended after 100 ms. After 90 + 17 ms the first voice has ended, and
// the second pass starts on a later tick. The end event is traced only after the last pass, within
// the eight ticks that follow.
TEST(SoundTest, EachPassPlaysUntilTheHostSaysTheVoiceEnded) {
  PageBuilder page;
  AddSound(page).properties.push_back(TimingProperty({.loops = 2}));
  Book book(page);
  book.host.soundLengthMs = 100;
  book.Advance(17);
  auto& sound = book.Named<bk::SoundItem>("snd");
  ASSERT_TRUE(sound.Play(false, true, 0));
  EXPECT_TRUE(sound.SoundOn());
  EXPECT_EQ(sound.voice, 1);
  book.Advance(90);
  EXPECT_EQ(book.host.soundsStarted.size(), 1u);
  book.Advance(17);  // the first voice ended: the second pass is due at once
  book.Advance(17);
  EXPECT_EQ(book.host.soundsStarted.size(), 2u);
  EXPECT_EQ(book.Global("trace"), "");
  for (int i = 0; i < 8; ++i)
    book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "end,");
  EXPECT_FALSE(sound.IsPlaying());
}

TEST(SoundTest, WithoutAudioOrWithoutItsSoundThePassEndsAtTheNextTick) {
  // Either no audio (an empty host) with sound 7, or audio with the missing sound 99; both cases
  // end the pass on the next tick.
  for (bool audio : {false, true}) {
    PageBuilder page;
    AddSound(page, audio ? 99 : 7);
    book_test::Host host;
    bk::Engine engine(audio ? host.Callbacks() : bk::BookHost{});
    // The engine is built here without Book, so the trace global has to be set to empty text
    // before scripts append to it.
    engine.Variables().Variable("trace") = bk::Value::FromText("");
    ASSERT_TRUE(engine.LoadPage(page.Build(), page.PageId(), 0, 0, 0));
    engine.Tick(17);
    bk::Item* sound = engine.Registry().FindItemByName("snd");
    ASSERT_TRUE(sound->Play(false, true, 0));
    engine.Tick(34);
    EXPECT_EQ(bk::ValueToText(engine.Variables().Variable("trace"), engine.Script()), "end,")
        << "audio " << audio;
    EXPECT_FALSE(sound->IsPlaying());
  }
}

// While the engine hold is set, Play succeeds but only marks the start as pending. The host starts
// sound 7 on the first tick after the hold is released.
TEST(SoundTest, StartWaitsForTheEngineHold) {
  PageBuilder page;
  AddSound(page);
  Book book(page);
  book.Advance(17);
  auto& sound = book.Named<bk::SoundItem>("snd");
  book.engine.Flags().SetHold(true);
  ASSERT_TRUE(sound.Play(false, true, 0));
  EXPECT_TRUE(sound.startPending);
  book.Advance(17);
  EXPECT_TRUE(book.host.soundsStarted.empty());
  book.engine.Flags().SetHold(false);
  book.Advance(17);
  EXPECT_EQ(book.host.soundsStarted, std::vector<uint16_t>{7});
  EXPECT_FALSE(sound.startPending);
  EXPECT_TRUE(sound.SoundOn());
}

// Repeated SetActive calls with the same value reach the host once each way, as (voice 1, paused)
// and then (voice 1, resumed).
TEST(SoundTest, InactiveSoundIsPausedOnceAndResumed) {
  PageBuilder page;
  AddSound(page);
  Book book(page);
  book.Advance(17);
  auto& sound = book.Named<bk::SoundItem>("snd");
  sound.Play(false, true, 0);
  sound.SetActive(false);
  sound.SetActive(false);
  EXPECT_TRUE(sound.paused);
  sound.SetActive(true);
  sound.SetActive(true);
  EXPECT_EQ(book.host.pauses, (std::vector<std::pair<int32_t, bool>>{{1, true}, {1, false}}));
}

// StopNow stops the host voice at once, and the end event is traced once over the following ticks.
TEST(SoundTest, StopNowEndsThePlayOnce) {
  PageBuilder page;
  AddSound(page);
  Book book(page);
  book.Advance(17);
  auto& sound = book.Named<bk::SoundItem>("snd");
  sound.Play(false, true, 0);
  sound.StopNow();
  EXPECT_TRUE(book.host.playing.empty());
  for (int i = 0; i < 4; ++i)
    book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "end,");
}

// Groups.

varrok::ItemProperty Members(std::vector<uint16_t> ids) {
  port::ByteWriter w;
  w.U16BE(static_cast<uint16_t>(ids.size()));
  for (uint16_t member : ids) {
    w.U16BE(0);
    w.U16BE(member);
  }
  return {100, w.Take()};
}

// Three hotspots 1 to 3 and the group "grp" (id 5) of them.
void AddGroup(PageBuilder& page, std::vector<varrok::ItemProperty> memberProperties = {}) {
  for (uint16_t n = 1; n <= 3; ++n) {
    page.Item(n, "m" + std::to_string(n), {0, 0, 10, 10}).properties = memberProperties;
  }
  page.Item(5, "grp", {0, 0, 10, 10}, 66).properties = {Members({1, 2, 3})};
}

// Member ids keep 2, 99 and 1 in order and drop the group's own id 5. Members() resolves them in
// that order, skips 99 because no item has that id, then adds the handle member c, which appears
// once although it was added twice. RemoveMember removes both an id member and a handle member.
TEST(GroupTest, MembersByIdSkippingItselfThenByHandle) {
  PageBuilder page;
  page.Item(1, "a", {0, 0, 1, 1});
  page.Item(2, "b", {0, 0, 1, 1});
  page.Item(3, "c", {0, 0, 1, 1});
  page.Item(5, "grp", {0, 0, 1, 1}, 66).properties = {Members({2, 5, 99, 1})};
  Book book(page);
  auto& group = book.Named<bk::GroupItem>("grp");
  EXPECT_EQ(group.memberIds, (std::vector<int16_t>{2, 99, 1}));
  group.AddMember(book.Named("c").handle);
  group.AddMember(book.Named("c").handle);
  std::vector<bk::Item*> members = group.Members();
  EXPECT_EQ(members,
            (std::vector<bk::Item*>{&book.Named("b"), &book.Named("a"), &book.Named("c")}));
  group.RemoveMember(book.Named("b"));
  group.RemoveMember(book.Named("c"));
  EXPECT_EQ(group.Members(), std::vector<bk::Item*>{&book.Named("a")});
  group.ClearMembers();
  EXPECT_TRUE(group.Members().empty());
}

struct PassCase {
  const char* name;
  std::function<void(bk::Item&)> request;
  // Each request is sent to the group, and changed checks that it reached each of m1 to m3 but did
  // not change the group itself.
  std::function<bool(const bk::Item&)> changed;  // the request reached the item
};

class GroupPassTest : public testing::TestWithParam<PassCase> {};

TEST_P(GroupPassTest, ReachesEveryMemberAndLeavesTheGroupAsItIs) {
  PageBuilder page;
  AddGroup(page);
  Book book(page);
  book.Advance(17);
  bk::Item& group = book.Named("grp");
  GetParam().request(group);
  for (const char* name : {"m1", "m2", "m3"})
    EXPECT_TRUE(GetParam().changed(book.Named(name))) << name;
  EXPECT_FALSE(GetParam().changed(group));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, GroupPassTest,
    testing::Values(PassCase{"SetShown", [](bk::Item& g) { g.SetShown(false); },
                             [](const bk::Item& i) { return !i.shown; }},
                    PassCase{"SetActive", [](bk::Item& g) { g.SetActive(false); },
                             [](const bk::Item& i) { return !i.active; }},
                    PassCase{"SetEnabled", [](bk::Item& g) { g.SetEnabled(false); },
                             [](const bk::Item& i) { return !i.enabled; }},
                    PassCase{"Deactivate", [](bk::Item& g) { g.Deactivate(); },
                             [](const bk::Item& i) { return !i.loaded; }},
                    PassCase{"MoveBy", [](bk::Item& g) { g.MoveBy(3, 4); },
                             [](const bk::Item& i) { return i.rect.left == 3 && i.rect.top == 4; }},
                    PassCase{"Play", [](bk::Item& g) { EXPECT_FALSE(g.Play(false, true, 0)); },
                             [](const bk::Item& i) { return i.IsPlaying(); }}),
    [](const testing::TestParamInfo<PassCase>& param) { return std::string(param.param.name); });

TEST(GroupTest, StopNowReachesPlayingMembers) {
  PageBuilder page;
  // With 0xFFFF loops the members are still playing when StopNow reaches them.
  AddGroup(page, {TimingProperty({.loops = 0xFFFF})});
  Book book(page);
  book.Advance(17);
  for (const char* name : {"m1", "m2", "m3"})
    book.Named(name).Play(false, true, 0);
  book.Named("grp").StopNow();
  for (const char* name : {"m1", "m2", "m3"})
    EXPECT_FALSE(book.Named(name).IsPlaying()) << name;
}

// The group has no load-phase property and is enabled and loaded at once, while its phase-1
// members stay unloaded. Activating it after Deactivate loads each member.
TEST(GroupTest, EnablesItselfInItsPhaseAndActivatesItsMembersOtherwise) {
  PageBuilder page;
  AddGroup(page, {Int16Property(110, 1)});
  Book book(page);
  auto& group = book.Named<bk::GroupItem>("grp");
  EXPECT_TRUE(group.enabled);
  EXPECT_TRUE(group.loaded);
  EXPECT_FALSE(book.Named("m1").loaded) << "entering its phase touches only the group";
  group.Deactivate();
  group.Activate();
  for (const char* name : {"m1", "m2", "m3"})
    EXPECT_TRUE(book.Named(name).loaded) << name;
}

TEST(GroupTest, NeverHitAndDestroyedWithItsMembers) {
  PageBuilder page;
  AddGroup(page);
  Book book(page);
  book.Advance(17);
  bk::Item& group = book.Named("grp");
  EXPECT_FALSE(group.HitTest({5, 5}));
  // The group is never hit itself; of its three overlapping members the pointer finds m3, the last
  // one added.
  EXPECT_EQ(book.engine.Pointer().FindItemAt({5, 5}), &book.Named("m3"));
  std::vector<bk::Item*> members = group.Members();
  group.Destroy();
  EXPECT_TRUE(group.dead);
  for (bk::Item* member : members)
    EXPECT_TRUE(member->dead) << member->name;
}

// a holds b, b holds a and leaf, and a adds itself too. Requests still end, and leaf moves by 1
// only once, so no member is reached twice through the cycle.
TEST(GroupTest, GroupsHoldingEachOtherDoNotPassForEver) {
  PageBuilder page;
  page.Item(1, "leaf", {0, 0, 1, 1});
  page.Item(5, "a", {0, 0, 1, 1}, 66).properties = {Members({6})};
  page.Item(6, "b", {0, 0, 1, 1}, 66).properties = {Members({5, 1})};
  Book book(page);
  bk::Item& a = book.Named("a");
  bk::Item& leaf = book.Named("leaf");
  a.AddMember(a.handle);
  a.SetShown(false);
  EXPECT_FALSE(leaf.shown);
  a.MoveBy(1, 0);
  EXPECT_EQ(leaf.rect.left, 1);
  a.Destroy();
  EXPECT_TRUE(leaf.dead);
}

// Palettes.

varrok::ItemProperty Fade(uint16_t steps, uint16_t stepMs, uint16_t first,
                          std::vector<std::array<uint8_t, 3>> colours, uint16_t count = 0) {
  port::ByteWriter w;
  w.U16BE(steps);
  w.U16BE(stepMs);
  w.U16BE(first);
  w.U16BE(count != 0 ? count : static_cast<uint16_t>(colours.size()));
  for (const auto& c : colours) {
    w.U8(c[0]);
    w.U8(c[1]);
    w.U8(c[2]);
    w.U8(0xAA);
  }
  return {114, w.Take()};
}

// A page palette of entry i = (i, 10, 200), and the palette item "FadeToBlackTest" (id 1).
varrok::ItemRecord& AddFade(PageBuilder& page, varrok::ItemProperty fade) {
  varrok::Palette palette;
  for (size_t i = 0; i < varrok::kPaletteColors; ++i) {
    palette.rgb[i * 3] = static_cast<uint8_t>(i);
    palette.rgb[i * 3 + 1] = 10;
    palette.rgb[i * 3 + 2] = 200;
  }
  // The page palette is stored under the page's own id.
  page.Resource(varrok::kTagPalette, page.PageId(), *varrok::EncodePalette(palette));
  varrok::ItemRecord& record = page.Item(1, "FadeToBlackTest", {0, 0, 1, 1}, 69);
  record.properties = {std::move(fade), EntryProperty(RunsCode(4, Trace(page, "end")))};
  return record;
}

std::array<uint8_t, 3> Entry(bk::Engine& engine, size_t i) {
  return {engine.Palette().Colors()[i * 3], engine.Palette().Colors()[i * 3 + 1],
          engine.Palette().Colors()[i * 3 + 2]};
}

TEST(PaletteTest, TenStepsOf50MsReachTheTargetAt500MsThenEnd) {
  PageBuilder page;
  AddFade(page, Fade(10, 50, 1, {{99, 99, 99}, {255, 0, 0}, {0, 255, 100}}));
  Book book(page);
  book.Advance(17);
  ASSERT_TRUE(book.Named("FadeToBlackTest").Play(false, true, 0));
  EXPECT_TRUE(book.engine.Palette().FadeToBlackActive());
  book.Advance(250);
  // Half way, rounded: 1 + 254 / 2 + 0.5 = 128.5; 10 - 10 / 2 + 0.5 = 5.5; 200 - 50 + 0.5.
  EXPECT_EQ(Entry(book.engine, 1), (std::array<uint8_t, 3>{128, 5, 100}));
  EXPECT_EQ(Entry(book.engine, 2), (std::array<uint8_t, 3>{1, 133, 150}));
  EXPECT_EQ(Entry(book.engine, 0), (std::array<uint8_t, 3>{0, 10, 200})) << "below firstIndex";
  // At 499 ms of the 500 the fade has not ended; the last millisecond ends it.
  book.Advance(249);
  EXPECT_EQ(book.Global("trace"), "");
  book.Advance(1);
  // With first index 1, entries 1 and 2 end at the second and third colours, and entry 3 keeps its
  // page value.
  EXPECT_EQ(Entry(book.engine, 1), (std::array<uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(Entry(book.engine, 2), (std::array<uint8_t, 3>{0, 255, 100}));
  EXPECT_EQ(Entry(book.engine, 3), (std::array<uint8_t, 3>{3, 10, 200}));
  EXPECT_EQ(book.Global("trace"), "end,");
  EXPECT_FALSE(book.engine.Palette().FadeToBlackActive());
}

TEST(PaletteTest, RendererStepsAheadOfNow) {
  PageBuilder page;
  AddFade(page, Fade(10, 10, 0, {{100, 10, 200}}));
  Book book(page);
  book.Advance(17);
  book.Named("FadeToBlackTest").Play(false, true, 0);
  // Stepping 25 ms ahead of now in a 100 ms fade (10 steps of 10) puts entry 0 a quarter of the
  // way toward 100.
  book.engine.Palette().StepFades(book.engine.Now(), 25);
  EXPECT_EQ(Entry(book.engine, 0)[0], 25);  // a quarter of the way from 0 to 100
}

TEST(PaletteTest, HiddenFadeWritesNothingAndStillEnds) {
  PageBuilder page;
  // Flag 121 unshows the fade: two 10 ms steps finish within 30 ms and trace the end, while the
  // palette is left unchanged.
  AddFade(page, Fade(2, 10, 0, {{100, 100, 100}})).properties.push_back(book_test::Flag(121));
  Book book(page);
  book.Advance(17);
  book.Named("FadeToBlackTest").Play(false, true, 0);
  book.Advance(30);
  EXPECT_EQ(Entry(book.engine, 0), (std::array<uint8_t, 3>{0, 10, 200}));
  EXPECT_EQ(book.Global("trace"), "end,");
}

TEST(PaletteTest, PropertyRules) {
  PageBuilder page;
  // Two colours with a count of 5 and a step length of 0.
  AddFade(page, Fade(4, 0, 2, {{1, 2, 3}, {4, 5, 6}}, 5));
  // Seven bytes are less than the 8-byte header, so the item gets no steps and no colours.
  page.Item(2, "short", {0, 0, 1, 1}, 69).properties = {{114, {0, 9, 0, 9, 0, 9, 0}}};
  Book book(page);
  auto& fade = book.Named<bk::PaletteItem>("FadeToBlackTest");
  EXPECT_EQ(fade.stepMs, 1) << "0 counts as 1";
  EXPECT_EQ(fade.count, 5);
  EXPECT_EQ(fade.targetColours.size(), 2u) << "only whole colours";
  auto& cut = book.Named<bk::PaletteItem>("short");
  EXPECT_EQ(cut.steps, 0);
  EXPECT_TRUE(cut.targetColours.empty());
}

// Proxies.

// A page whose proxy "Inventory" (id 2, activated at phase 0) shows page 200 of INV.VRK with
// the items s1 and s2, which trace the page-left message.
struct ProxyBook {
  // The inventory page (id 200) holds s1 and s2, which trace their own names when they get the
  // page-left message from sender 0. The proxy (type 70, phase 0) is mapped by the outline to page
  // 200 of INV.VRK, and the host serves that page. The first tick runs only after the proxy table
  // and archive are in place.
  ProxyBook() {
    for (const char* name : {"s1", "s2"}) {
      bk::ScriptEntry left = RunsCode(bk::event::kMessage, Trace(inventory, name));
      left.messageCode = bk::kMessagePageLeft;
      left.messageSender = 0;
      inventory.Item(1, name, {0, 0, 1, 1}).properties = {EntryProperty(left)};
    }
    page.Item(1, "below", {0, 0, 1, 1});
    page.Item(2, "Inventory", {0, 0, 1, 1}, 70).properties = {Int16Property(110, 0)};
    book = std::make_unique<Book>(page);
    outline.proxies["Inventory"] = {"INV.VRK", 200};
    book->engine.Pages().SetProxyTable(&outline.proxies);
    book->host.archives["INV.VRK"] = inventory.Build();
    book->Advance(17);
  }
  PageBuilder inventory{200};
  PageBuilder page;
  varrok::Outline outline;
  std::unique_ptr<Book> book;
};

TEST(ProxyTest, ActivationLoadsTheSubPageAboveTheProxy) {
  ProxyBook p;
  auto& proxy = p.book->Named<bk::ProxyItem>("Inventory");
  ASSERT_NE(proxy.subPage, nullptr);
  EXPECT_EQ(proxy.Members(), (std::vector<bk::Item*>{&p.book->Named("s1"), &p.book->Named("s2")}));
  std::string order;
  for (const bk::Item* item : p.book->engine.Layers().Snapshot())
    order += item->name + " ";
  // The layers snapshot lists s2 and s1 above the proxy and the proxy above "below", so the
  // sub-page sits on top.
  EXPECT_EQ(order, "s2 s1 Inventory below ");
}

TEST(ProxyTest, DeactivationTellsTheSubPageItIsLeftAndLetsItGo) {
  ProxyBook p;
  auto& proxy = p.book->Named<bk::ProxyItem>("Inventory");
  std::vector<bk::Item*> members = proxy.Members();
  proxy.Deactivate();
  // Deactivation sends page-left to s1 and then s2, drops the sub-page, and marks its items dead.
  // After one tick only "below" and the proxy remain registered.
  EXPECT_EQ(p.book->Global("trace"), "s1,s2,");
  EXPECT_EQ(proxy.subPage, nullptr);
  EXPECT_TRUE(proxy.Members().empty());
  EXPECT_FALSE(proxy.loaded);
  for (bk::Item* member : members)
    EXPECT_TRUE(member->dead);
  p.book->Advance(17);
  EXPECT_EQ(p.book->engine.Registry().Items().size(), 2u);
}

TEST(ProxyTest, DestroyedProxyTakesItsSubPageAlong) {
  ProxyBook p;
  p.book->Named("Inventory").Destroy();
  p.book->Advance(17);
  p.book->Advance(17);
  // Destroying the proxy takes its sub-page along; after two ticks only "below" is left.
  ASSERT_EQ(p.book->engine.Registry().Items().size(), 1u);
  EXPECT_EQ(p.book->engine.Registry().Items()[0]->name, "below");
}

TEST(ProxyTest, NameNotInTheOutlineLoadsNothing) {
  PageBuilder page;
  page.Item(2, "Attic", {0, 0, 1, 1}, 70);
  Book book(page);
  // A proxy name missing from the outline is logged and loads nothing, but the proxy itself still
  // counts as loaded.
  EXPECT_EQ(book.host.log, std::vector<std::string>{"proxy 'Attic' not in OUTLINE"});
  EXPECT_TRUE(book.Named("Attic").loaded);
  EXPECT_TRUE(book.Named("Attic").Members().empty());
}

// Vector motion.

// The moving item "ball" (id 1), 50 x 20 at the origin, running (timing mode 1) with pulses
// every pulseMs, tracing contacts (248) and pulses (4).
varrok::ItemRecord& AddBall(PageBuilder& page, uint16_t pulseMs = 10000) {
  // Type 4000 makes a mover. Timing mode 1 keeps it running, with pulses every pulseMs; entries
  // 248 and 4 trace contacts and pulses.
  varrok::ItemRecord& record = page.Item(1, "ball", {0, 0, 50, 20}, 4000);
  record.properties = {TimingProperty({.mode = 1, .param1 = pulseMs, .param2 = pulseMs}),
                       EntryProperty(RunsCode(248, Trace(page, "hit"))),
                       EntryProperty(RunsCode(4, Trace(page, "pulse")))};
  return record;
}

// Event 252 reads these _vm variables and sets up the motion, so they must all be written before
// the dispatch.
void Configure(Book& book, bk::Item& item, bk::Value bound, double vx, double vy, double ax = 0,
               double ay = 0) {
  book.engine.Variables().Variable("_vmBound") = std::move(bound);
  book.engine.Variables().Variable("_vmVx") = bk::Value::FromNumber(vx);
  book.engine.Variables().Variable("_vmVy") = bk::Value::FromNumber(vy);
  book.engine.Variables().Variable("_vmAx") = bk::Value::FromNumber(ax);
  book.engine.Variables().Variable("_vmAy") = bk::Value::FromNumber(ay);
  bk::Dispatch(&item, 252, 0, 0);
}

TEST(VectorMotionTest, StopsAtTheBoundAndTellsItOnce) {
  PageBuilder page;
  AddBall(page);
  Book book(page);
  auto& ball = book.Named<bk::VectorMotionItem>("ball");
  // The ball is 50 wide with velocity 100 inside a 200 x 200 bound. It stops at left 150, where
  // its right edge meets the bound, has its x velocity set to 0, and traces the contact once.
  Configure(book, ball, bk::Value::FromRect({0, 0, 200, 200}), 100, 0);
  for (int i = 0; i < 180; ++i)
    book.Advance(17);
  EXPECT_EQ(ball.rect.left, 150);
  EXPECT_EQ(ball.rect.top, 0);
  EXPECT_EQ(ball.velocity.x, 0);
  EXPECT_EQ(book.Global("trace"), "hit,");
}

TEST(VectorMotionTest, LongTicksMoveByATenthOfASecondAtMost) {
  PageBuilder page;
  AddBall(page);
  Book book(page);
  auto& ball = book.Named<bk::VectorMotionItem>("ball");
  // An int 0 bound leaves the motion unbounded.
  Configure(book, ball, bk::Value::FromInt(0), 100, -50);
  book.Advance(17);  // starts running
  // A 1000 ms tick moves by 0.1 s only: 100 * 0.1 = 10 across and -50 * 0.1 = -5 down.
  book.Advance(1000);
  EXPECT_EQ(ball.rect.left, 10);
  EXPECT_EQ(ball.rect.top, -5);
  EXPECT_FALSE(ball.bounded);
}

TEST(VectorMotionTest, AcceleratesAndGoesOnFromWhereOthersPutIt) {
  PageBuilder page;
  AddBall(page);
  Book book(page);
  auto& ball = book.Named<bk::VectorMotionItem>("ball");
  // The bound may also be given as text of four numbers.
  Configure(book, ball, bk::Value::FromText("0, 0, 1000, 1000"), 0, 0, 0, 200);
  EXPECT_TRUE(ball.bounded);
  EXPECT_EQ(ball.bounds.right, 1000);
  book.Advance(10);
  for (int i = 0; i < 5; ++i)
    book.Advance(100);
  // y = a t^2 / 2 = 200 * 0.25 / 2 after half a second; v = a t.
  EXPECT_EQ(ball.rect.top, 25);
  EXPECT_DOUBLE_EQ(ball.velocity.y, 100);
  ball.MoveTo(300, 300);
  book.Advance(100);
  // The next step starts from where MoveTo put the ball, not from its own stored position.
  EXPECT_EQ(ball.rect.left, 300);
  EXPECT_EQ(ball.rect.top, 300 + 11);  // 100 * 0.1 + 200 * 0.01 / 2
}

TEST(VectorMotionTest, ConfiguresTheNamedMoverAndReadsItsOwnMotionBack) {
  PageBuilder page;
  AddBall(page);
  page.Item(2, "other", {5, 5, 6, 6}, 4000);
  page.Item(3, "plain", {0, 0, 1, 1});
  Book book(page);
  auto& ball = book.Named<bk::VectorMotionItem>("ball");
  auto& other = book.Named<bk::VectorMotionItem>("other");
  // _vmName names another mover, so the motion goes to "other", whose position is taken from its
  // rect at (5, 5), and the ball is left alone.
  book.engine.Variables().Variable("_vmName") = bk::Value::FromText("other");
  Configure(book, ball, bk::Value::FromInt(0), 7, 8, 1, 2);
  EXPECT_EQ(other.velocity.x, 7);
  EXPECT_EQ(other.acceleration.y, 2);
  EXPECT_EQ(other.position.x, 5);
  EXPECT_EQ(ball.velocity.x, 0);
  // A name that is not a mover configures the dispatching item instead.
  book.engine.Variables().Variable("_vmName") =
      bk::Value::FromText("plain");  // not a mover: ball itself
  Configure(book, ball, bk::Value::FromInt(0), 3, 4);
  EXPECT_EQ(ball.velocity.y, 4);
  ball.velocity = {-1.5, 2.5};
  // Event 251 writes the item's own velocity back into _vmVx and _vmVy as number values.
  bk::Dispatch(&ball, 251, 0, 0);
  EXPECT_EQ(book.engine.Variables().Variable("_vmVx").type, bk::ValueType::Number);
  EXPECT_EQ(bk::ToNumber(book.engine.Variables().Variable("_vmVx")), -1.5);
  EXPECT_EQ(bk::ToNumber(book.engine.Variables().Variable("_vmVy")), 2.5);
}

TEST(VectorMotionTest, PulsesAndStandsStillWithTimingModeZero) {
  PageBuilder page;
  AddBall(page, 100);
  Book book(page);
  auto& ball = book.Named<bk::VectorMotionItem>("ball");
  Configure(book, ball, bk::Value::FromInt(0), 100, 0);
  // With a pulse every 100 ms, ten 50 ms ticks fit five pulses.
  book.Advance(10);
  for (int i = 0; i < 10; ++i)
    book.Advance(50);
  EXPECT_EQ(book.Global("trace"), "pulse,pulse,pulse,pulse,pulse,");
  // Setting timing mode 0 stops the run: the next ticks leave x unchanged, and running is false.
  ball.timingMode = 0;
  const int32_t x = ball.rect.left;
  book.Advance(50);
  book.Advance(50);
  EXPECT_EQ(ball.rect.left, x);
  EXPECT_FALSE(ball.running);
}

// Cloning.

struct CloneCase {
  uint16_t type;
  const std::type_info& kind;
};

TEST(CloneTest, KindsCloneAsTheirKindAndEveryOtherCodeAsAPlainItem) {
  // Pictures, anims, sounds, groups, movies and movers clone as their own kind; palettes (69),
  // proxies (70) and type 3 clone as plain items.
  const CloneCase cases[] = {{2, typeid(bk::PictureItem)}, {64, typeid(bk::AnimItem)},
                             {65, typeid(bk::SoundItem)},  {66, typeid(bk::GroupItem)},
                             {67, typeid(bk::MovieItem)},  {69, typeid(bk::Item)},
                             {70, typeid(bk::Item)},       {4000, typeid(bk::VectorMotionItem)},
                             {3, typeid(bk::Item)}};
  PageBuilder page;
  page.Bitmap(10, 2, 2, 1);
  page.Animation(10, AnimationDef{{0, 0, 2, 2}, {}, {{10, 0, 0}}, {{op::Shape(1), op::Show()}}});
  uint16_t id = 1;
  for (const CloneCase& c : cases) {
    varrok::ItemRecord& record =
        page.Item(id++, "t" + std::to_string(c.type), {1, 2, 3, 4}, c.type);
    record.resourceId = 10;
    // Every record waits for an explicit phase, so the clones are checked with nothing loaded by
    // phase.
    record.properties = {Int16Property(110, bk::kPhaseExplicit)};
  }
  Book book(page);
  for (const CloneCase& c : cases) {
    bk::Item& source = book.Named("t" + std::to_string(c.type));
    // Each clone gets id 100 + type and its own name, and keeps the source's type, rect and
    // resource id.
    bk::Item* clone = book.engine.CloneItem(source, 100 + c.type, "clone" + std::to_string(c.type));
    EXPECT_EQ(typeid(*clone), c.kind) << c.type;
    EXPECT_EQ(clone->type, c.type);
    EXPECT_EQ(clone->rect.right, 3);
    EXPECT_EQ(clone->resourceId, 10);
  }
}

TEST(CloneTest, ClonesCarryTheirKindsFieldsAndMedia) {
  PageBuilder page;
  page.Bitmap(10, 2, 2, 1);
  page.Animation(10, AnimationDef{{0, 0, 2, 2}, {}, {{10, 0, 0}}, {{op::Shape(1), op::Show()}}});
  varrok::ItemRecord& picture = page.Item(1, "pic", {0, 0, 2, 2}, 2);
  picture.resourceId = 10;
  picture.properties = {Int16Property(107, 42)};
  page.Item(2, "anim", {0, 0, 2, 2}, 64).resourceId = 10;
  page.Item(3, "grp", {0, 0, 2, 2}, 66).properties = {Members({1, 2})};
  page.Item(4, "fade", {0, 0, 2, 2}, 69).properties = {Fade(1, 1, 0, {{1, 2, 3}})};
  Book book(page);
  book.Advance(17);
  auto* pic = dynamic_cast<bk::PictureItem*>(book.engine.CloneItem(book.Named("pic"), 11, "p2"));
  auto* anim = dynamic_cast<bk::AnimItem*>(book.engine.CloneItem(book.Named("anim"), 12, "a2"));
  auto* grp = dynamic_cast<bk::GroupItem*>(book.engine.CloneItem(book.Named("grp"), 13, "g2"));
  bk::Item* fade = book.engine.CloneItem(book.Named("fade"), 14, "f2");
  ASSERT_TRUE(pic && anim && grp);
  // The clones keep their kind's data: the picture's bitmap and value 42, the anim's loaded media
  // and single track, and the group's member ids.
  EXPECT_NE(pic->Bitmap(), nullptr);
  EXPECT_EQ(pic->pictureValue, 42);
  EXPECT_TRUE(anim->mediaLoaded);
  EXPECT_EQ(anim->tracks.size(), 1u);
  EXPECT_TRUE(anim->loaded);
  EXPECT_EQ(grp->memberIds, (std::vector<int16_t>{1, 2}));
  EXPECT_EQ(typeid(*fade), typeid(bk::Item)) << "a palette clones as a plain item";
  EXPECT_EQ(fade->type, 69);
}

}  // namespace

// Animations written as manifests, and `vrk anim` playing them back as frames.
#include "tools/build_anims.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "formats/anim_resources.h"
#include "formats/archive.h"
#include "formats/page_resources.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tools/image_io.h"

namespace varrok {
namespace {

using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::TempDir;
using testing_support::WriteText;

// Two 8-bit PNGs beside the manifest: dot.png (2 x 2 of index 7) and bar.png (3 x 1 of 9).
void WriteShapes(const TempDir& dir) {
  // An all-zero palette: the frames that vrk anim writes do not take their colours from these
  // PNGs, as the grey-ramp check in the playback test shows.
  std::vector<uint8_t> palette(256 * 3, 0);
  ASSERT_TRUE(
      SavePngIndexed((dir / "dot.png").string(), 2, 2, std::vector<uint8_t>(4, 7), palette));
  ASSERT_TRUE(
      SavePngIndexed((dir / "bar.png").string(), 3, 1, std::vector<uint8_t>(3, 9), palette));
}

// A run of object members that ends in a comma, so every body given to Build must supply at least
// one more member or the JSON is left with a trailing comma.
constexpr const char* kShapes = R"json(
  "bitmaps": [{"id": 10, "image": "dot.png"}, {"id": 11, "image": "bar.png"}],)json";

ProcessResult Build(const TempDir& dir, const std::string& body) {
  // Wraps the shared bitmaps and the test's body in one object, then builds it into A.VRK beside
  // the manifest; callers check the exit code and stderr.
  WriteText(dir / "anim.json", "{" + std::string(kShapes) + body + "}");
  return RunProcess({VRK_EXE, "build", (dir / "anim.json").string(), (dir / "A.VRK").string()});
}

std::vector<uint8_t> Read(const Archive& archive, uint32_t type, uint16_t id) {
  // A missing resource yields an empty vector, so the Read* parsers below get empty input instead
  // of a null entry being dereferenced.
  const ResourceEntry* entry = archive.Find(type, id);
  return entry ? archive.ReadResource(*entry) : std::vector<uint8_t>{};
}

AnimOp Op(AnimOpcode code, std::vector<uint8_t> data = {}) {
  return {static_cast<uint8_t>(code), std::move(data)};
}

// Each manifest operation is traced to its stored big-endian bytes: at [-3, 4] becomes FF FD 00
// 04, hold 70000 (0x11170) becomes 00 01 11 70, and message 513 (0x201) becomes 02 01. Wait takes
// four bytes where the others take two.
TEST(VrkBuildAnimations, WritesTheFourResourcesTheReadersRead) {
  TempDir dir;
  WriteShapes(dir);
  ProcessResult result = Build(dir, R"json(
    "animations": [{"id": 5, "name": "walk", "placement": [10, 20, 30, 40],
                    "clip": [0, 0, 100, 50], "sprites": 6, "shapeList": 7,
      "shapes": [{"bitmap": 10, "registration": [1, -2]}, {"bitmap": 11}],
      "scripts": [
        [{"rate": 12}, {"delay60": 6}, {"shape": 2}, {"at": [-3, 4]}, "show", {"show": true},
         {"hold": 70000}, {"wait": 3}, {"sound": 9}, {"waitSound": 9}, {"stopSound": 9},
         {"message": 513}, {"op": 13, "hex": "0009"}],
        {"id": 77, "ops": []}
      ]}])json");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  Archive archive;
  ASSERT_TRUE(archive.Open((dir / "A.VRK").string()));

  std::optional<AniResource> ani = ReadAni(Read(archive, kTagAnimation, 5));
  ASSERT_TRUE(ani);
  EXPECT_EQ(ani->placement, (Rect16{10, 20, 30, 40}));
  EXPECT_EQ(ani->clip, (Rect16{0, 0, 100, 50}));
  EXPECT_EQ(ani->SpriteId(), 6);
  std::optional<SpriteList> sprites = ReadSpriteList(Read(archive, kTagSprites, 6));
  ASSERT_TRUE(sprites);
  EXPECT_EQ(sprites->shapeListId, 7u);
  // The first script of animation 5 takes id 5, and the second keeps the 77 it was given, so the
  // sprite list names both.
  EXPECT_EQ(sprites->scriptIds, (std::vector<uint32_t>{5, 77}));
  // The second shape gives no registration, so it defaults to 0, 0.
  EXPECT_EQ(ReadShapes(Read(archive, kTagShapes, 7)),
            (std::vector<Shape>{{10, 1, -2}, {11, 0, 0}}));
  // "show" and {"show": true} both give Show, and the raw {"op": 13} with hex 0009 reads back as
  // StopSound2 with those two bytes.
  EXPECT_EQ(
      ReadAnimScript(Read(archive, kTagScript, 5)),
      (std::vector<AnimOp>{
          Op(AnimOpcode::DelayRate, {0, 12}), Op(AnimOpcode::DelaySixtieths, {0, 6}),
          Op(AnimOpcode::SelectShape, {0, 2}), Op(AnimOpcode::Position, {0xFF, 0xFD, 0, 4}),
          Op(AnimOpcode::Show), Op(AnimOpcode::Show), Op(AnimOpcode::Hold, {0, 1, 0x11, 0x70}),
          Op(AnimOpcode::WaitFrame, {0, 0, 0, 3}), Op(AnimOpcode::StartSound, {0, 9}),
          Op(AnimOpcode::WaitSound, {0, 9}), Op(AnimOpcode::StopSound, {0, 9}),
          Op(AnimOpcode::Broadcast, {2, 1}), Op(AnimOpcode::StopSound2, {0, 9})}));
  EXPECT_TRUE(ReadAnimScript(Read(archive, kTagScript, 77)).empty());
  EXPECT_EQ(archive.Find(kTagAnimation, 5)->name, "walk");
}

// An anim item with no rect takes the named animation's placement, here 10, 20, 30, 40, as its
// rect.
TEST(VrkBuildAnimations, AnimItemsTakeTheirRectFromThePlacement) {
  TempDir dir;
  WriteShapes(dir);
  ProcessResult result = Build(dir, R"json(
    "animations": [{"id": 5, "placement": [10, 20, 30, 40], "scripts": []}],
    "pages": [{"id": 1000, "items": [{"kind": "anim", "id": 1, "resource": 5}]}])json");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  Archive archive;
  ASSERT_TRUE(archive.Open((dir / "A.VRK").string()));
  std::vector<ItemRecord> items = ReadItemList(Read(archive, kTagItemList, 1000));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].rect, (Rect16{10, 20, 30, 40}));
}

// A second script takes the next id, so animation 5's second script is SCRP 6 and collides with
// animation 6's first script. At id 65535 the second script would need 65536, which does not fit
// 16 bits. In the last case the item names animation 5 but no animations exist, so there is no
// placement to take its rect from.
TEST(VrkBuildAnimations, MistakesNameTheEntry) {
  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      {R"("animations": [{"id": 5, "shapes": []}])", "animations[0] (id 5): needs \"placement\""},
      {R"("animations": [{"id": 5, "placement": [0, 0, 1]}])",
       "animations[0] (id 5): \"placement\" must be [left, top, right, bottom]"},
      {R"("animations": [{"id": 5, "placement": [0, 0, 1, 1], "shapes": [{"bitmap": 12}]}])",
       "animations[0] (id 5).shapes[0]: no bitmap 12 in \"bitmaps\""},
      {R"("animations": [{"id": 5, "placement": [0, 0, 1, 1], "scripts": [[{"jump": 1}]]}])",
       "animations[0] (id 5): scripts[0][0]: unknown operation \"jump\""},
      {R"("animations": [{"id": 5, "placement": [0, 0, 1, 1], "scripts": [[{"shape": 70000}]]}])",
       "animations[0] (id 5): scripts[0][0]: \"shape\" must be a whole number from 0 to 65535"},
      {R"("animations": [{"id": 5, "placement": [0, 0, 1, 1], "scripts": [["hide"]]}])",
       "animations[0] (id 5): scripts[0][0]: an operation is \"show\" or an object"},
      {R"("animations": [{"id": 5, "placement": [0, 0, 1, 1], "scripts": [[{"op": 0}]]}])",
       "animations[0] (id 5): scripts[0][0]: \"op\" must be an opcode from 1 to 255"},
      {R"("animations": [{"id": 5, "placement": [0, 0, 1, 1], "scripts": [[], []]},
                         {"id": 6, "placement": [0, 0, 1, 1], "scripts": [[]]}])",
       "animations[1] (id 6): a second SCRP 6"},
      {R"("animations": [{"id": 65535, "placement": [0, 0, 1, 1], "scripts": [[], []]}])",
       "animations[0] (id 65535): scripts[1]: its id would be 65536"},
      {R"("pages": [{"id": 1000, "items": [{"kind": "anim", "id": 1, "resource": 5}]}])",
       "pages[0] (id 1000).items[0]: needs \"rect\", or \"resource\" naming an animation"},
  };
  // Each case gets a fresh folder. A manifest mistake exits with 1, unlike the status 2 for bad
  // arguments checked in the vrk anim tests.
  for (const Case& c : cases) {
    TempDir dir;
    WriteShapes(dir);
    ProcessResult result = Build(dir, c.body);
    EXPECT_EQ(result.exitCode, 1) << c.body;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  }
}

// Worked through: the dot's registration 1, 1 cancels the first at [1, 1], so the dot starts at
// column 0. At [2, 1] moves it to column 1, and at [3, 1] moves it to column 2, where hold 3 keeps
// it for frames 3 to 5. The frame spans columns 0 to 3 (column 2 plus the dot's width of 2) and
// the dot's two rows, at the placement's 100, 50.
TEST(VrkAnim, WritesEveryFrameAsThePlayerShowsIt) {
  TempDir dir;
  WriteShapes(dir);
  // The dot moves right one pixel per frame, then holds for two more frames; the bar of the
  // second track stays at the top-left, over the dot, after its script has run out.
  ProcessResult built = Build(dir, R"json(
    "animations": [{"id": 5, "placement": [100, 50, 110, 60],
      "shapes": [{"bitmap": 10, "registration": [1, 1]}, {"bitmap": 11}],
      "scripts": [
        [{"rate": 10}, {"shape": 1}, {"at": [1, 1]}, "show", {"at": [2, 1]}, "show",
         {"at": [3, 1]}, {"hold": 3}],
        [{"shape": 2}, "show", "show"]
      ]}])json");
  ASSERT_EQ(built.exitCode, 0) << built.err;
  const std::string frames = (dir / "frames").string();
  ProcessResult result = RunProcess({VRK_EXE, "anim", (dir / "A.VRK").string(), "5", frames});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, frames + ": 5 frames of 4x2, top-left at (100, 50)\n");
  // The dot's left column in each of the five frames.
  const int dotX[] = {0, 1, 2, 2, 2};
  for (int f = 0; f < 5; ++f) {
    // Names are padded to four digits; building them this way only works for frames 1 to 9.
    const std::string name = "frame_000" + std::to_string(f + 1) + ".png";
    std::optional<Image> image = LoadImage((dir / "frames" / name).string());
    ASSERT_TRUE(image && image->Indexed()) << name;
    ASSERT_EQ(image->width, 4u);
    ASSERT_EQ(image->height, 2u);
    std::vector<uint8_t> expected(8, 0);
    for (int y = 0; y < 2; ++y) {
      for (int x = dotX[f]; x < dotX[f] + 2; ++x)
        expected[size_t(y * 4 + x)] = 7;
    }
    // The bar is drawn after the dot, so its three pixels in row 0 replace the dot's index 7
    // there.
    expected[0] = expected[1] = expected[2] = 9;
    EXPECT_EQ(image->indices, expected) << name;
    // No palette in the archive and none given: the grey ramp.
    EXPECT_EQ(image->paletteRgb[7 * 3], 7);
  }
  // Exactly five frames: nothing more is drawn once the hold ends.
  EXPECT_FALSE(std::filesystem::exists(dir / "frames" / "frame_0006.png"));
}

// Status 1 for an animation the archive lacks, and 2 for unusable arguments (an id that is not a
// number, or a --palette value with no colon). Status 0 comes with a message when the animation
// has no scripts and so shows nothing.
TEST(VrkAnim, MissingAnimationOrBadArguments) {
  TempDir dir;
  WriteShapes(dir);
  ASSERT_EQ(Build(dir, R"("animations": [{"id": 5, "placement": [0, 0, 1, 1]}])").exitCode, 0);
  const std::string archive = (dir / "A.VRK").string();
  ProcessResult result = RunProcess({VRK_EXE, "anim", archive, "9", (dir / "out").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "no ANI 9\n");
  result = RunProcess({VRK_EXE, "anim", archive, "x9", (dir / "out").string()});
  EXPECT_EQ(result.exitCode, 2);
  result =
      RunProcess({VRK_EXE, "anim", archive, "5", (dir / "out").string(), "--palette", "nocolon"});
  EXPECT_EQ(result.exitCode, 2);
  result = RunProcess({VRK_EXE, "anim", archive, "5", (dir / "out").string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "ANI 5 shows no shape: no frames written\n");
}

// Shapes far apart would need frames of gigabytes: refused with a message, not an abort.
TEST(VrkAnim, RefusesFramesTooLargeToDraw) {
  // Worked through: the 2-pixel dot at -30000 and at 30000 covers -30000 to 30002, which is 60002
  // pixels in each direction, past the 8192 limit.
  TempDir dir;
  WriteShapes(dir);
  ASSERT_EQ(Build(dir, R"json(
    "animations": [{"id": 5, "placement": [0, 0, 1, 1], "shapes": [{"bitmap": 10}],
      "scripts": [[{"shape": 1}, {"at": [-30000, -30000]}, "show"],
                  [{"shape": 1}, {"at": [30000, 30000]}, "show"]]}])json")
                .exitCode,
            0);
  const std::string frames = (dir / "frames").string();
  ProcessResult result = RunProcess({VRK_EXE, "anim", (dir / "A.VRK").string(), "5", frames});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "ANI 5 covers 60002x60002 pixels, more than 8192x8192: no frames written\n");
  // The refusal comes before any frame is written.
  EXPECT_FALSE(std::filesystem::exists(dir / "frames" / "frame_0001.png"));
}

}  // namespace
}  // namespace varrok

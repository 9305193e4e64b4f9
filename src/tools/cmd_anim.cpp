#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.h"
#include "base/print.h"
#include "book/draw_context.h"
#include "book/engine.h"
#include "book/item_factory.h"
#include "book/kinds/anim_item.h"
#include "book/page.h"
#include "formats/archive.h"
#include "formats/page_resources.h"
#include "formats/palette.h"
#include "tools/commands.h"
#include "tools/image_io.h"
#include "tools/tool_util.h"

namespace {

// Frames are named frame_0001.png ... so they sort; the player is stopped after this many.
constexpr uint32_t kMaxFrames = 9999;
// The game's step: the player is ticked at least this often.
constexpr uint32_t kTickMs = 17;
// Largest side of the frames; shapes placed further apart are refused rather than asking for
// gigabytes of frame.
constexpr int64_t kMaxFrameSide = 8192;

// Plays the animation once, as a page would, and calls `frame` with it after the rewind and
// after every frame step until the pass ends. False (reported) when it has no ANI .
bool PlayOnce(varrok::Archive& archive, uint16_t id,
              const std::function<void(bk::AnimItem&)>& frame, bool* capped) {
  bk::BookHost host;
  host.log = [](const std::string& line) { port::PrintTo(stderr, "%s\n", line.c_str()); };
  bk::Engine engine(std::move(host));
  engine.Random().Seed(1);
  // A page of its own, so no BITL of the archive joins in; the archive is searched first.
  bk::Page page(engine, &archive, 0, nullptr);
  // An empty rect, so the item's bounds are only the shapes it shows.
  std::unique_ptr<bk::Item> created = bk::CreateItem(engine, &page, {}, varrok::kItemAnim);
  created->name = "ANI " + std::to_string(id);
  created->resourceId = id;
  auto& anim = static_cast<bk::AnimItem&>(*engine.Registry().Register(std::move(created)));
  anim.LoadMedia();
  if (!anim.mediaLoaded) return false;
  anim.EnterPhase(bk::kPhasePageLoaded);
  engine.Tick(1);
  anim.Play(false, true, 0);
  frame(anim);
  uint32_t shown = anim.frameNumber;
  uint32_t frames = 1;
  *capped = false;
  while (anim.IsPlaying()) {
    // Straight to the next frame when it is far off (long delays, holds of seconds). The clock
    // wraps, so "far off" is judged by the wrapped difference.
    const uint32_t now = engine.Now();
    const uint32_t next = anim.lastFrameTime + anim.frameDelay + 1;
    engine.Tick(bk::ClockReached(now + kTickMs, next) ? now + kTickMs : next);
    if (anim.frameNumber == shown) continue;
    shown = anim.frameNumber;
    if (++frames > kMaxFrames) {
      *capped = true;
      break;
    }
    frame(anim);
  }
  return true;
}

}  // namespace

int CmdAnim(std::span<char*> args) {
  varrok::PictureCommand command =
      varrok::StartPictureCommand(args, "vrk anim ARCHIVE ID OUTDIR [--palette ARCHIVE2:PALID]");
  if (command.status != 0) return command.status;
  varrok::Archive& archive = *command.archive;
  const uint16_t id = command.id;
  if (!archive.Find(varrok::kTagAnimation, id)) {
    port::PrintTo(stderr, "no ANI %u\n", id);
    return 1;
  }
  std::optional<varrok::Palette> palette = varrok::ToolPalette(archive, id, command.palette);
  if (!palette) return 1;

  // Once to find the area the frames cover, once to draw them.
  std::optional<bk::Rect> area;
  bool capped = false;
  auto measure = [&](bk::AnimItem& anim) {
    const bk::Rect b = anim.Bounds();
    if (b.right <= b.left || b.bottom <= b.top) return;
    area = area ? bk::Union(*area, b) : b;
  };
  if (!PlayOnce(archive, id, measure, &capped)) return 1;
  if (!area) {
    port::Print("ANI %u shows no shape: no frames written\n", id);
    return 0;
  }

  const int64_t areaWidth = int64_t{area->right} - area->left;
  const int64_t areaHeight = int64_t{area->bottom} - area->top;
  if (areaWidth > kMaxFrameSide || areaHeight > kMaxFrameSide) {
    port::PrintTo(stderr,
                  "ANI %u covers %lldx%lld pixels, more than %lldx%lld: no frames written\n", id,
                  static_cast<long long>(areaWidth), static_cast<long long>(areaHeight),
                  static_cast<long long>(kMaxFrameSide), static_cast<long long>(kMaxFrameSide));
    return 1;
  }

  const std::filesystem::path outDir = port::PathFromUtf8(command.out);
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec) {
    port::PrintTo(stderr, "cannot create %s\n", std::string(command.out).c_str());
    return 1;
  }
  const auto width = static_cast<uint32_t>(area->right - area->left);
  const auto height = static_cast<uint32_t>(area->bottom - area->top);
  const std::vector<uint8_t> colours(palette->rgb.begin(), palette->rgb.end());
  uint32_t written = 0;
  bool failed = false;
  auto draw = [&](bk::AnimItem& anim) {
    if (failed) return;
    std::vector<uint8_t> pixels(size_t{width} * height, 0);
    bk::DrawContext context{pixels.data(),
                            static_cast<int32_t>(width),
                            static_cast<int32_t>(height),
                            static_cast<int32_t>(width),
                            area->left,
                            area->top,
                            0,
                            0,
                            static_cast<int32_t>(width),
                            static_cast<int32_t>(height)};
    anim.Draw(context);
    const std::string name = port::Format("frame_%04u.png", ++written);
    std::string error;
    if (!varrok::SavePngIndexed(port::Utf8FromPath(outDir / name), width, height, pixels, colours,
                                &error)) {
      port::PrintTo(stderr, "%s\n", error.c_str());
      failed = true;
    }
  };
  PlayOnce(archive, id, draw, &capped);
  if (failed) return 1;
  if (capped) port::PrintTo(stderr, "stopped after %u frames\n", kMaxFrames);
  port::Print("%s: %u frames of %ux%u, top-left at (%d, %d)\n", std::string(command.out).c_str(),
              written, width, height, area->left, area->top);
  return 0;
}

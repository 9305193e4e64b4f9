// The animation player over arbitrary scripts: two tracks read from the input's halves, then
// rewinds, seeks, plays and ticks chosen by its first bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "book/draw_context.h"
#include "book/engine.h"
#include "book/item_factory.h"
#include "book/kinds/anim_item.h"
#include "formats/anim_resources.h"
#include "formats/bitmap.h"
#include "formats/page_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // The first four bytes set the controls: zero to three shapes, the seek target, the frame delay
  // and the tick count.
  const uint8_t shapeCount = data[0] % 4;
  const uint8_t seek = data[1];
  const uint8_t delay = data[2];
  const uint8_t ticks = data[3];
  std::span<const uint8_t> rest(data + 4, size - 4);
  bk::Engine engine({});
  engine.Random().Seed(1);
  auto& anim = static_cast<bk::AnimItem&>(*engine.Registry().Register(
      bk::CreateItem(engine, nullptr, {0, 0, 10, 10}, varrok::kItemAnim)));
  // Small checkered bitmaps, so drawing and hit tests reach real pixels.
  std::vector<varrok::Bitmap> bitmaps(shapeCount);
  // Shape i is (i + 2) x 3 pixels, alternating 0 and i + 1. The bitmaps vector is sized before
  // this loop and never grows, so the pointers kept in shapes stay valid.
  for (uint8_t i = 0; i < shapeCount; ++i) {
    varrok::Bitmap& bitmap = bitmaps[i];
    bitmap.width = i + 2;
    bitmap.height = 3;
    bitmap.valid = true;
    for (int32_t p = 0; p < bitmap.width * bitmap.height; ++p)
      bitmap.pixels.push_back(static_cast<uint8_t>(p % 2 * (i + 1)));
    anim.shapes.push_back({i, {i, -i}, &bitmap});
  }
  // With an odd remainder the second track gets the extra byte.
  const size_t half = rest.size() / 2;
  for (std::span<const uint8_t> script : {rest.first(half), rest.subspan(half)}) {
    bk::AnimTrack track;
    track.operations = varrok::ReadAnimScript(script);
    anim.tracks.push_back(std::move(track));
  }
  anim.mediaLoaded = true;
  anim.EnterPhase(bk::kPhasePageLoaded);
  // Seek values that are multiples of 8 ask for frame 0xFFFF; the rest ask for frame seek itself.
  anim.SeekFrame(seek % 8 == 0 ? 0xFFFF : seek);
  anim.SeekTime(seek * 7);
  // Adding one keeps the delay between 1 and 256, never zero.
  anim.frameDelay = delay + 1u;
  uint32_t now = 1;
  engine.Tick(now);
  anim.Play(false, true, 0);
  std::vector<uint8_t> pixels(32 * 32);
  bk::DrawContext context{pixels.data(), 32, 32, 32, 0, 0, 0, 0, 32, 32};
  for (uint8_t i = 0; i < ticks; ++i) {
    // Time moves forward by 1 to 40 per tick, so it always increases.
    engine.Tick(now += 1 + i % 40);
    engine.DrawPass(context);
    (void)anim.Bounds();
    (void)anim.HitTest({i, i});
  }
  (void)anim.CurrentTime();
  anim.StopNow();
  return 0;
}

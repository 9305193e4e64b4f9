// Blit with arbitrary geometry: target size, pitch, origin and clip, bitmap size and place,
// wrap width and extra clip, all from the input. Every write must stay inside the target.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "book/blit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  port::ByteReader r({data, size});
  const int32_t width = r.U8() % 64;
  const int32_t height = r.U8() % 64;
  const int32_t pitch = width + r.U8() % 8;
  std::vector<uint8_t> pixels(size_t(pitch) * height);
  bk::DrawContext target{pixels.data(), width,     height,    pitch,     r.S32BE(),
                         r.S32BE(),     r.S32BE(), r.S32BE(), r.S32BE(), r.S32BE()};
  const int32_t bitmapWidth = r.U8() % 80;
  const int32_t bitmapHeight = r.U8() % 80;
  varrok::Bitmap bitmap{bitmapWidth, bitmapHeight, 0,
                        std::vector<uint8_t>(size_t(bitmapWidth) * bitmapHeight), true};
  for (size_t i = 0; i < bitmap.pixels.size(); ++i)
    bitmap.pixels[i] = static_cast<uint8_t>(i % 3);
  const int32_t x = r.S32BE();
  const int32_t y = r.S32BE();
  const int32_t wrap = r.U8() % 2 == 0 ? 0 : r.S32BE();
  const bk::Rect clip{r.S32BE(), r.S32BE(), r.S32BE(), r.S32BE()};
  bk::Blit(target, bitmap, x, y, wrap, r.U8() % 2 == 0 ? nullptr : &clip);
  return 0;
}

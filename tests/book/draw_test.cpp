// A page of pictures and animations drawn by the draw pass, against frames painted here pixel
// by pixel from the same bitmaps and the placement rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book/draw_context.h"
#include "book/kinds/anim_item.h"
#include "book_test_support.h"

namespace {

using book_test::AnimationDef;
using book_test::Book;
using book_test::Int16Property;
using book_test::PageBuilder;
namespace op = book_test::op;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

struct Picture {
  int32_t width;
  int32_t height;
  std::vector<uint8_t> pixels;
};

// Indices base, base + 1, ...; every `hole`-th pixel transparent (none for 0).
Picture Pattern(int32_t width, int32_t height, uint8_t base, int hole) {
  Picture p{width, height, {}};
  for (int i = 0; i < width * height; ++i)
    p.pixels.push_back(hole != 0 && i % hole == 0 ? 0 : static_cast<uint8_t>(base + i % 50));
  return p;
}

struct Frame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kWidth) * kHeight, 0);

  // The picture with its top-left pixel at screen (x, y), inside the frame and the clip.
  void Paint(const Picture& p, int32_t x, int32_t y, bk::Rect clip = {0, 0, kWidth, kHeight}) {
    for (int32_t py = 0; py < p.height; ++py) {
      for (int32_t px = 0; px < p.width; ++px) {
        const uint8_t v = p.pixels[size_t(py * p.width + px)];
        const int32_t fx = x + px;
        const int32_t fy = y + py;
        if (v == 0 || fx < 0 || fy < 0 || fx >= kWidth || fy >= kHeight) continue;
        if (fx < clip.left || fx >= clip.right || fy < clip.top || fy >= clip.bottom) continue;
        pixels[size_t(fy * kWidth + fx)] = v;
      }
    }
  }
};

// Differences as "x,y: got g, want w" lines (the first few), for a readable failure.
std::string Diff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  std::string text;
  int shown = 0;
  for (size_t i = 0; i < got.size() && shown < 8; ++i) {
    if (got[i] == want[i]) continue;
    text += std::to_string(i % kWidth) + "," + std::to_string(i / kWidth) + ": got " +
            std::to_string(got[i]) + ", want " + std::to_string(want[i]) + "\n";
    ++shown;
  }
  return text;
}

class DrawGoldenTest : public testing::Test {
 protected:
  void SetUp() override {
    page.Bitmap(1, kWidth, kHeight, backdrop.pixels);
    page.Bitmap(2, holes.width, holes.height, holes.pixels);
    page.Bitmap(3, edge.width, edge.height, edge.pixels);
    page.Bitmap(10, body.width, body.height, body.pixels);
    page.Bitmap(11, spark.width, spark.height, spark.pixels);
    page.Item(1, "backdrop", {0, 0, kWidth, kHeight}, 2).resourceId = 1;
    page.Item(2, "holes", {5, 30, 15, 36}, 2).resourceId = 2;
    // Placement (20, 10); the clip (18, 8)-(52, 16) cuts the spark's path; registrations
    // (2, 1) and (1, 1).
    page.Animation(
        5, AnimationDef{{20, 10, 60, 40},
                        {18, 8, 52, 16},
                        {{10, 2, 1}, {11, 1, 1}},
                        {{op::Shape(1), op::At(4, 3), op::Show(), op::Show()},
                         {op::Shape(2), op::At(30, 0), op::Show(), op::At(30, 4), op::Show()}}});
    page.Item(3, "walker", {0, 0, 1, 1}, 64).resourceId = 5;
    page.Item(4, "edge", {60, 44, 68, 52}, 2).resourceId = 3;
    varrok::ItemRecord& hidden = page.Item(5, "hidden", {0, 0, 10, 10}, 2);
    hidden.resourceId = 2;
    hidden.properties = {book_test::Flag(117)};
  }

  std::vector<uint8_t> Draw(Book& book, int32_t originX = 0) {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight, 0);
    bk::DrawContext context{pixels.data(), kWidth, kHeight, kWidth, originX, 0, 0, 0,
                            kWidth,        kHeight};
    book.engine.DrawPass(context);
    return pixels;
  }

  PageBuilder page;
  const Picture backdrop = Pattern(kWidth, kHeight, 100, 0);
  const Picture holes = Pattern(10, 6, 160, 3);
  const Picture edge = Pattern(8, 8, 200, 0);
  const Picture body = Pattern(8, 5, 10, 7);
  const Picture spark = Pattern(3, 3, 60, 0);
};

TEST_F(DrawGoldenTest, PicturesAndAnAnimationFrameByFrame) {
  Book book(page);
  book.Advance(17);
  auto& walker = book.Named<bk::AnimItem>("walker");
  walker.MoveBy(2, 1);  // the offset moves the shapes and the clip alike
  const bk::Rect clip{18 + 2, 8 + 1, 52 + 2, 16 + 1};

  Frame first;
  first.Paint(backdrop, 0, 0);
  first.Paint(holes, 5, 30);
  first.Paint(body, 2 + 20 + 4 - 2, 1 + 10 + 3 - 1, clip);
  first.Paint(spark, 2 + 20 + 30 - 1, 1 + 10 + 0 - 1, clip);
  first.Paint(edge, 60, 44);
  std::vector<uint8_t> drawn = Draw(book);
  EXPECT_TRUE(drawn == first.pixels) << Diff(drawn, first.pixels);

  walker.Play(false, false, 0);
  book.Advance(17);
  ASSERT_EQ(walker.CurrentFrame(), 2);
  Frame second;
  second.Paint(backdrop, 0, 0);
  second.Paint(holes, 5, 30);
  second.Paint(body, 24, 13, clip);
  second.Paint(spark, 2 + 20 + 30 - 1, 1 + 10 + 4 - 1, clip);
  second.Paint(edge, 60, 44);
  drawn = Draw(book);
  EXPECT_TRUE(drawn == second.pixels) << Diff(drawn, second.pixels);
}

TEST_F(DrawGoldenTest, WrappedWorldDrawsTheCopyAcrossTheSeam) {
  Book book(page);
  book.Advance(17);
  book.engine.ViewAndWorld().SetWorld({0, 0, 100, 480}, true);
  book.engine.SetView({80, 0});
  // The view shows world x 80 to 99 and then 0 to 43 again.
  Frame expected;
  expected.Paint(backdrop, -80, 0);
  expected.Paint(backdrop, 20, 0);
  expected.Paint(holes, 25, 30);
  expected.Paint(body, 20 + 4 - 2 + 20, 10 + 3 - 1, {38, 8, 72, 16});
  expected.Paint(spark, 20 + 30 - 1 + 20, 10 - 1, {38, 8, 72, 16});
  expected.Paint(edge, 60 - 80, 44);
  expected.Paint(edge, 60 + 20, 44);
  const std::vector<uint8_t> drawn = Draw(book, 80);
  EXPECT_TRUE(drawn == expected.pixels) << Diff(drawn, expected.pixels);
}

}  // namespace

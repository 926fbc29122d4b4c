/*
 * Checks drawing, tinting and alpha inversion on small test images. Expected pixels are worked out
 * by hand, or come from the plain reference drawing when many sizes and clippings are tried.
 * Blending floors each product divided by 255 separately, so expected values are often one below
 * the exact result and must be computed in the same way. Several tests also check that the padding
 * of the image was not written.
 */
#include <gtest/gtest.h>

#include <random>

#include "imaging/Compositing.h"
#include "imaging/Reference.h"
#include "tests/imaging/ImageTestSupport.h"

namespace {

// Packs alpha into the top byte, then red, green and blue. Each part must be at most 255, or it
// spills into its neighbour.
uint32 Pixel(uint32 a, uint32 r, uint32 g, uint32 b)
{
  return (a << 24) | (r << 16) | (g << 8) | b;
}

TEST(AlphaTables, HoldTheFlooredProductAndSplitExactly)
{
  Mi_InitAlphaTables();
  const uint8* table = Mi_AlphaTable();
  for (int32 a = 0; a < 256; a++) {
    for (int32 c = 0; c < 256; c++) {
      ASSERT_EQ(table[a * 256 + c], a * c / 255) << a << ", " << c;
      // A blend adds a product weighted by a to one weighted by 255 - a. Even with the second
      // colour at 255 the sum is at most a + (255 - a), so it fits a byte without clamping.
      ASSERT_LE(table[a * 256 + c] + table[(255 - a) * 256 + 255], 255);
    }
  }
}

TEST(DrawImage, UnfitArgumentsDrawNothing)
{
  struct Case {
    const char* what;
    int32 srcPixelBytes, dstPixelBytes;
    long x, y, width, height;
    bool nullBits;
  };
  // The destination is 6 x 6, so x = 6 is the first column outside, and x = -3 with width 3 ends
  // just before column 0.
  const Case cases[] = {
      {"different pixel sizes", 4, 2, 0, 0, 3, 3, false},
      {"x at the right edge", 4, 4, 6, 0, 3, 3, false},
      {"y below the bottom", 4, 4, 0, 9, 3, 3, false},
      {"wholly left", 4, 4, -3, 0, 3, 3, false},
      {"wholly above", 4, 4, 0, -5, 3, 5, false},
      {"zero width", 4, 4, 0, 0, 0, 3, false},
      {"negative height", 4, 4, 0, 0, 3, -2, false},
      {"pixel size 3", 3, 3, 0, 0, 3, 3, false},
      {"invalid source", 4, 4, 0, 0, 3, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage source(3, 3, c.srcPixelBytes);
    // Blending is on, and in the 4-byte cases a source alpha of 0 would leave the destination
    // unchanged even if pixels were drawn; full alpha avoids such a false pass.
    source.Fill(0xFFFFFFFF);
    Mt_image src = source.image();
    if (c.nullBits)
      src.bits = nullptr;
    TestImage destination(6, 6, c.dstPixelBytes);
    TestImage expected(6, 6, c.dstPixelBytes);
    for (bool smooth : {false, true}) {
      Mr_DrawImage(&src, destination.get(), c.x, c.y, c.width, c.height, true, true, smooth);
      EXPECT_TRUE(SamePixels("unfit", destination, expected));
    }
  }
}

TEST(DrawImage, NegativeXCopiesOnlyTheVisibleColumns)
{
  TestImage source(4, 2, 4);
  // The top byte tells the column and the low byte the row, so a shifted copy cannot pass for the
  // right one.
  for (int32 x = 0; x < 4; x++)
    for (int32 y = 0; y < 2; y++)
      source.Set(x, y, 0x11000000u * uint32(x + 1) + uint32(y));
  TestImage destination(5, 3, 4);
  Mr_DrawImage(source.get(), destination.get(), -2, 1, 4, 2, false, false, false);
  TestImage expected(5, 3, 4);
  // At x = -2 source columns 0 and 1 fall outside, so columns 2 and 3 land in 0 and 1, one row
  // down.
  for (int32 y = 0; y < 2; y++) {
    expected.Set(0, y + 1, source.Get(2, y));
    expected.Set(1, y + 1, source.Get(3, y));
  }
  EXPECT_TRUE(SamePixels("negative-x", destination, expected));
  EXPECT_TRUE(destination.PaddingIntact());
}

TEST(DrawImage, BlendsBySourceAlpha)
{
  struct Case {
    uint32 source, destination;
    bool addAlpha;
    uint32 expected;
  };
  // The colour sums are written as two floored parts: 128 * 100 / 255 gives 50 and 127 * 100 / 255
  // gives 49, so blending 100 over 100 yields 99. Without addAlpha the destination alpha stays as
  // it was.
  const Case cases[] = {
      // Alpha 0 leaves the pixel, with addAlpha too.
      {Pixel(0, 255, 255, 255), Pixel(77, 1, 2, 3), false, Pixel(77, 1, 2, 3)},
      {Pixel(0, 255, 255, 255), Pixel(77, 1, 2, 3), true, Pixel(77, 1, 2, 3)},
      // Alpha 255 takes the colour and keeps the destination alpha.
      {Pixel(255, 10, 20, 30), Pixel(40, 1, 2, 3), false, Pixel(40, 10, 20, 30)},
      {Pixel(255, 10, 20, 30), Pixel(40, 1, 2, 3), true, Pixel(255, 10, 20, 30)},
      // Alpha 128: 128 * 255 / 255 + 127 * 0 / 255; added alpha saturates.
      {Pixel(128, 255, 0, 100), Pixel(200, 0, 255, 100), true, Pixel(255, 128, 127, 50 + 49)},
      {Pixel(128, 255, 0, 100), Pixel(0, 0, 255, 100), true, Pixel(128, 128, 127, 50 + 49)},
      {Pixel(128, 255, 0, 100), Pixel(0, 0, 255, 100), false, Pixel(0, 128, 127, 50 + 49)},
  };
  for (const Case& c : cases) {
    TestImage source(1, 1, 4), destination(1, 1, 4);
    source.Set(0, 0, c.source);
    destination.Set(0, 0, c.destination);
    Mr_DrawImage(source.get(), destination.get(), 0, 0, 1, 1, true, c.addAlpha, false);
    EXPECT_EQ(destination.Get(0, 0), c.expected) << std::hex << c.source << " over " << c.destination;
  }
}

TEST(DrawImage, SmoothShrinkingIsNearestNeighbour)
{
  std::mt19937 random(3);
  TestImage source(20, 10, 4);
  source.FillRandom(random);
  TestImage smooth(20, 20, 4), nearest(20, 20, 4);
  // Only the width shrinks, from 20 to 13, while the height grows from 10 to 17. Shrinking in one
  // direction is enough to make the smooth flag have no effect.
  Mr_DrawImage(source.get(), smooth.get(), 1, 0, 13, 17, false, false, true);
  Mr_DrawImage(source.get(), nearest.get(), 1, 0, 13, 17, false, false, false);
  EXPECT_TRUE(SamePixels("smooth-shrink", smooth, nearest));
}

TEST(DrawImage, SmoothEnlargingTwoByTwo)
{
  TestImage source(2, 2, 4);
  source.Set(0, 0, Pixel(9, 0, 0, 0));
  source.Set(1, 0, Pixel(9, 255, 255, 255));
  source.Set(0, 1, Pixel(9, 100, 100, 100));
  source.Set(1, 1, Pixel(9, 200, 200, 200));
  TestImage destination(4, 4, 4);
  Mr_DrawImage(source.get(), destination.get(), 0, 0, 4, 4, false, false, true);
  // Filtered rows 0 and 2 mix columns k, k + 1 by 0, 64, 128, 192 / 256.
  auto mix = [](int32 p, int32 q, int32 f) { return (255 - f) * p / 255 + f * q / 255; };
  const int32 fractions[4] = {0, 64, 128, 192};
  for (int32 i = 0; i < 4; i++) {
    const int32 f = fractions[i];
    // The step is (2 - 1) / 4 of a source pixel, 16384 in 16.16 fixed point, so k stays 0 for all
    // four columns and only the fraction grows.
    const int32 k = (i * 16384) >> 16;
    const int32 top[2] = {0, 255}, bottom[2] = {100, 200};
    const int32 row0 = mix(top[k], top[k + 1 < 2 ? k + 1 : 1], f);
    // For i = 1 this is 191 * 100 / 255 + 64 * 200 / 255 = 74 + 50 = 124.
    const int32 row2 = mix(bottom[k], bottom[k + 1 < 2 ? k + 1 : 1], f);
    EXPECT_EQ(destination.Get(i, 0), Pixel(255, row0, row0, row0)) << i;
    EXPECT_EQ(destination.Get(i, 2), Pixel(255, row2, row2, row2)) << i;
    // Odd rows lie halfway between filtered rows. Row 3 has no row below and mixes row 2 with
    // itself, which can lose one to flooring: 124 becomes 61 + 62 = 123. Filtered rows come out
    // with alpha 255 and the rows between with 0; the source's 9 is not kept.
    const int32 row1 = mix(row0, row2, 128);
    const int32 row3 = mix(row2, row2, 128);
    EXPECT_EQ(destination.Get(i, 1), Pixel(0, row1, row1, row1)) << i;
    EXPECT_EQ(destination.Get(i, 3), Pixel(0, row3, row3, row3)) << i;
  }
}

// A one-pixel-wide source has no right neighbour to mix with; the picture is
// allocated without padding so that a read past it would be caught.
TEST(DrawImage, SmoothEnlargingOnePixelColumnStaysInside)
{
  TestImage source(1, 1, 4, 0);
  source.Set(0, 0, Pixel(0, 10, 20, 30));
  TestImage destination(3, 3, 4);
  Mr_DrawImage(source.get(), destination.get(), 0, 0, 3, 3, false, false, true);
  EXPECT_EQ(destination.Get(2, 0), Pixel(255, 10, 20, 30));
  // Row 2 mixes the filtered row with itself at fraction 170.
  auto self = [](int32 c) { return 85 * c / 255 + 170 * c / 255; };
  // Flooring both parts makes 10 into 3 + 6 = 9 and 20 into 6 + 13 = 19, while 30 splits evenly
  // into 10 + 20.
  EXPECT_EQ(destination.Get(1, 2), Pixel(0, self(10), self(20), self(30)));
}

// Fast against plain drawing: unscaled, nearest and smooth, every pixel size,
// clipped at every edge.
TEST(DrawImage, MatchesReferenceOnRandomImages)
{
  struct Case {
    int32 pixelBytes, srcWidth, srcHeight;
    long x, y, width, height;
    bool blend, addAlpha, smooth;
  };
  // The destination is 32 x 24, so the case at y = 25 lies wholly below it and must draw nothing.
  // Among the smooth cases, 30 x 5 and 9 x 30 shrink one side, 17 x 31 keeps the width, and the 2
  // x 1 source has no second row to mix with.
  const Case cases[] = {
      {4, 17, 9, 3, 2, 17, 9, false, false, false},
      {4, 17, 9, -5, -3, 17, 9, true, false, false},
      {4, 17, 9, 20, 25, 17, 9, true, true, false},
      {2, 17, 9, -4, 1, 17, 9, true, false, false},
      {1, 17, 9, 25, -2, 17, 9, false, false, false},
      {4, 17, 9, -3, 4, 40, 23, false, false, false},
      {2, 17, 9, 2, -6, 40, 23, false, false, true},
      {1, 17, 9, 5, 5, 8, 30, false, false, false},
      {4, 17, 9, 0, 0, 34, 18, false, false, true},
      {4, 17, 9, -7, -5, 50, 31, true, true, true},
      {4, 17, 9, 11, 13, 37, 29, false, false, true},
      {4, 17, 9, 1, 2, 17, 31, false, false, true},
      {4, 17, 9, 1, 2, 30, 5, false, false, true},
      {4, 17, 9, 1, 2, 9, 30, false, false, true},
      {4, 2, 1, 0, 0, 31, 20, false, false, true},
  };
  std::mt19937 random(77);
  int32 n = 0;
  for (const Case& c : cases) {
    TestImage source(c.srcWidth, c.srcHeight, c.pixelBytes);
    source.FillRandom(random);
    TestImage fast(32, 24, c.pixelBytes), slow(32, 24, c.pixelBytes);
    fast.FillRandom(random);
    // Both destinations must start with the same random pixels, since blending reads them and
    // pixels outside the drawn area are compared too.
    for (int32 y = 0; y < 24; y++)
      for (int32 x = 0; x < 32; x++)
        slow.Set(x, y, fast.Get(x, y));
    Mr_DrawImage(source.get(), fast.get(), c.x, c.y, c.width, c.height, c.blend, c.addAlpha, c.smooth);
    reference::DrawImage(source.get(), slow.get(), c.x, c.y, c.width, c.height, c.blend, c.addAlpha,
                         c.smooth);
    EXPECT_TRUE(SamePixels("draw-case" + std::to_string(n), fast, slow)) << "case " << n;
    EXPECT_TRUE(fast.PaddingIntact()) << "case " << n;
    n++;
  }
}

TEST(TintImage, FullAmountReplacesColourAndKeepsAlpha)
{
  std::mt19937 random(8);
  TestImage image(5, 4, 4);
  image.FillRandom(random);
  // Tinting works in place, so the old pixels are kept aside to compare the alpha.
  TestImage before(5, 4, 4);
  for (int32 y = 0; y < 4; y++)
    for (int32 x = 0; x < 5; x++)
      before.Set(x, y, image.Get(x, y));
  Mr_TintImage(image.get(), 10, 20, 30, 255);
  for (int32 y = 0; y < 4; y++)
    for (int32 x = 0; x < 5; x++)
      EXPECT_EQ(image.Get(x, y), (before.Get(x, y) & 0xFF000000u) | 0x0A141E);
}

TEST(TintImage, PartialAmountBlendsAndZeroOrSmallPixelsDoNothing)
{
  TestImage image(2, 1, 4);
  image.Set(0, 0, Pixel(7, 200, 100, 0));
  // Amount 0 must leave the pixel untouched, and the next tint relies on that starting colour to
  // reach (7, 160, 80, 51).
  Mr_TintImage(image.get(), 0, 0, 255, 0);
  EXPECT_EQ(image.Get(0, 0), Pixel(7, 200, 100, 0));
  Mr_TintImage(image.get(), 0, 0, 255, 51);
  // 51 * 255 / 255 = 51 of the tint, 204 * c / 255 of the old colour.
  EXPECT_EQ(image.Get(0, 0), Pixel(7, 204 * 200 / 255, 204 * 100 / 255, 51));

  // Pixels of two bytes are left alone even at full amount; otherwise white would replace 0x1234.
  TestImage small(2, 1, 2);
  small.Fill(0x1234);
  Mr_TintImage(small.get(), 255, 255, 255, 255);
  EXPECT_EQ(small.Get(1, 0), 0x1234u);
}

TEST(InvertAlpha, TwiceRestoresAndSmallPixelsStay)
{
  std::mt19937 random(4);
  TestImage image(7, 3, 4);
  image.FillRandom(random);
  const uint32 first = image.Get(0, 0);
  Mr_InvertAlpha(image.get());
  // Flipping the eight alpha bits equals 255 - alpha, so a second call restores the pixel exactly,
  // with no rounding.
  EXPECT_EQ(image.Get(0, 0), first ^ 0xFF000000u);
  Mr_InvertAlpha(image.get());
  EXPECT_EQ(image.Get(0, 0), first);
  EXPECT_TRUE(image.PaddingIntact());

  TestImage small(3, 3, 1);
  small.Fill(9);
  Mr_InvertAlpha(small.get());
  EXPECT_EQ(small.Get(2, 2), 9u);
}

}  // namespace

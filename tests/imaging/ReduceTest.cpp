/*
 * Exercises the reduction of 32-bit images to 16-bit and to 8-bit palette pixels, plain and
 * dithered. Random pictures go through both the fast routines and the reference ones and must come
 * out pixel for pixel alike; the other tests work out the expected result by hand. The 8-bit tests
 * share one palette, built on first use, whose inverse table comes from the reference builder, so
 * a fault in the palette class cannot upset them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "imaging/MPalette.h"
#include "imaging/Reduce.h"
#include "imaging/Reference.h"
#include "tests/imaging/ImageTestSupport.h"

namespace {

// The built-in colours with an inverse table, without going through MPalette.
struct GenericPalette {
  uint32 colors[256];
  uint8 inverse[32768];
  // Points into the two arrays above. A copy of the whole struct would still point at the arrays
  // of the original, so share it by reference.
  Mt_palette palette;

  GenericPalette()
  {
    for (int32 i = 0; i < 256; i++)
      colors[i] = gGenericPal[i];
    reference::BuildInverse(colors, inverse);
    palette.count = 256;
    palette.colors = colors;
    palette.inverse = inverse;
  }
};

const GenericPalette& Generic()
{
  // Built on the first call and then kept for all tests, which must leave it unchanged.
  static GenericPalette palette;
  return palette;
}

Mt_palette* GenericDescriptor()
{
  // Mr_Reduce32To8 takes a non-const descriptor, hence the cast; a write through it would alter
  // the palette for every later test.
  return const_cast<Mt_palette*>(&Generic().palette);
}

// Fits in one byte, so 8-bit and 16-bit destinations can both hold it whole.
constexpr uint32 kUntouched = 0x5A;

TEST(Reduce, UnfitArgumentsLeaveTheDestinationAlone)
{
  struct Case {
    const char* what;
    int32 srcWidth, srcHeight, srcPixelBytes;
    int32 dstWidth, dstHeight;
    bool withInverse;
  };
  // Each row spoils a single condition, so a failure points to the check that is missing.
  const Case cases[] = {
      {"2-byte source", 4, 3, 2, 4, 3, true},
      {"1-byte source", 4, 3, 1, 4, 3, true},
      {"other width", 4, 3, 4, 5, 3, true},
      {"other height", 4, 3, 4, 4, 2, true},
      {"palette without inverse table", 4, 3, 4, 4, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage source(c.srcWidth, c.srcHeight, c.srcPixelBytes);
    source.Fill(0xFFFFFFFF);
    // Copies only the descriptor. Clearing inverse here leaves the shared palette's table in
    // place.
    Mt_palette palette = Generic().palette;
    if (!c.withInverse)
      palette.inverse = nullptr;
    for (bool dither : {false, true}) {
      TestImage to8(c.dstWidth, c.dstHeight, 1);
      to8.Fill(kUntouched);
      TestImage expected8(c.dstWidth, c.dstHeight, 1);
      expected8.Fill(kUntouched);
      Mr_Reduce32To8(dither, source.get(), to8.get(), &palette);
      EXPECT_TRUE(SamePixels("unfit-8", to8, expected8));

      // The 16-bit reduction takes no palette, so in this row its arguments are all fit and it
      // would rightly write to the destination.
      if (!c.withInverse)
        continue;
      TestImage to16(c.dstWidth, c.dstHeight, 2);
      to16.Fill(kUntouched);
      TestImage expected16(c.dstWidth, c.dstHeight, 2);
      expected16.Fill(kUntouched);
      Mr_Reduce32To16(dither, source.get(), to16.get());
      EXPECT_TRUE(SamePixels("unfit-16", to16, expected16));
    }
  }
  // A 16-bit destination is not a palette image, nor the other way round.
  TestImage source(4, 3, 4);
  TestImage wrong(4, 3, 2);
  wrong.Fill(kUntouched);
  Mr_Reduce32To8(false, source.get(), wrong.get(), GenericDescriptor());
  EXPECT_EQ(wrong.Get(0, 0), kUntouched);
}

TEST(Reduce, To16KeepsTheTopFiveBitsOfEachComponent)
{
  TestImage source(3, 2, 4);
  source.Fill(0x00FF2010);  // red 0xFF, green 0x20, blue 0x10
  TestImage destination(3, 2, 2);
  Mr_Reduce32To16(false, source.get(), destination.get());
  // Five bits each, red on top: 0xFF >> 3 = 31, 0x20 >> 3 = 4 and 0x10 >> 3 = 2, so 31 << 10 | 4
  // << 5 | 2 = 0x7C82.
  for (int32 y = 0; y < 2; y++)
    for (int32 x = 0; x < 3; x++)
      EXPECT_EQ(destination.Get(x, y), 0x7C82u);
  EXPECT_TRUE(destination.PaddingIntact());
}

TEST(Reduce, DitheredWhiteStaysWhite)
{
  TestImage source(17, 5, 4);
  // Raising a full component must clamp at 255. Wrapped to a byte, 255 + 1 would be 0 and show as
  // a dark pixel.
  source.Fill(0xFFFFFFFF);
  TestImage to16(17, 5, 2);
  Mr_Reduce32To16(true, source.get(), to16.get());
  for (int32 y = 0; y < 5; y++)
    for (int32 x = 0; x < 17; x++)
      ASSERT_EQ(to16.Get(x, y), 0x7FFFu) << x << ", " << y;
}

TEST(Reduce, DitherTableHoldsOffsetsZeroToSeven)
{
  const int32* table = Mi_DitherTable();
  bool seen[8] = {};
  // Five-bit components step by 8, so offsets 0 to 7 can lift a value by one level at most: 36
  // gives level 4 with offsets 0 to 3 and level 5 with 4 to 7.
  for (int32 i = 0; i < kDitherTableSize; i++) {
    ASSERT_GE(table[i], 0);
    ASSERT_LE(table[i], 7);
    seen[table[i]] = true;
  }
  for (bool s : seen)
    EXPECT_TRUE(s);
  // Later calls must return the same table, since the narrow-image test predicts pixels from the
  // offsets it reads here.
  EXPECT_EQ(Mi_DitherTable(), table);
}

// The fast routines against the plain ones, on random pictures of shapes that
// exercise the border rules (one row, one or two columns) and table wrap-round.
TEST(Reduce, MatchesReferenceOnRandomImages)
{
  struct Shape {
    int32 width, height;
  };
  const Shape shapes[] = {{1, 1}, {1, 9}, {2, 7}, {3, 1}, {9, 1}, {3, 3}, {64, 48}, {131, 37}};
  // The fixed seed makes a failing picture come back on the next run.
  std::mt19937 random(1234);
  for (const Shape& s : shapes) {
    TestImage source(s.width, s.height, 4);
    source.FillRandom(random);
    for (bool dither : {false, true}) {
      const std::string tag = std::to_string(s.width) + "x" + std::to_string(s.height)
                              + (dither ? "-dither" : "-plain");
      TestImage fast16(s.width, s.height, 2), slow16(s.width, s.height, 2);
      Mr_Reduce32To16(dither, source.get(), fast16.get());
      reference::Reduce32To16(dither, source.get(), slow16.get());
      EXPECT_TRUE(SamePixels("reduce16-" + tag, fast16, slow16));
      EXPECT_TRUE(fast16.PaddingIntact());

      TestImage fast8(s.width, s.height, 1), slow8(s.width, s.height, 1);
      Mr_Reduce32To8(dither, source.get(), fast8.get(), GenericDescriptor());
      reference::Reduce32To8(dither, source.get(), slow8.get(), GenericDescriptor());
      EXPECT_TRUE(SamePixels("reduce8-" + tag, fast8, slow8));
      EXPECT_TRUE(fast8.PaddingIntact());
    }
  }
}

TEST(Reduce, NarrowImagesUseOnlyTheRandomOffsets)
{
  const int32* table = Mi_DitherTable();
  const Mt_palette& palette = Generic().palette;
  std::mt19937 random(99);
  // One column, two columns and one row: in these shapes no error passes between pixels, so each
  // result follows from its own source pixel and one offset.
  for (auto [w, h] : {std::pair{1, 6}, {2, 6}, {7, 1}}) {
    TestImage source(w, h, 4);
    source.FillRandom(random);
    TestImage destination(w, h, 1);
    Mr_Reduce32To8(true, source.get(), destination.get(), GenericDescriptor());
    // Runs on across rows instead of starting again at each: in the image two pixels wide, pixel
    // (1, 2) uses offset 5.
    int32 k = 0;
    for (int32 y = 0; y < h; y++) {
      for (int32 x = 0; x < w; x++, k++) {
        const uint32 s = source.Get(x, y);
        const int32 offset = table[k % kDitherTableSize];
        // The argument c is a bit shift: 16 for red, 8 for green, 0 for blue. All three get the
        // same offset, and the sum is clamped, so 253 + 5 gives 255.
        auto up = [&](int32 c) { return uint8(std::min(255, int32((s >> c) & 0xFF) + offset)); };
        EXPECT_EQ(destination.Get(x, y), palette.inverse[Mr_InverseCell(up(16), up(8), up(0))])
            << w << "x" << h << " at " << x << ", " << y;
      }
    }
  }
}

TEST(Reduce, DitheringIsRepeatable)
{
  std::mt19937 random(5);
  TestImage source(40, 30, 4);
  source.FillRandom(random);
  TestImage first(40, 30, 1), second(40, 30, 1);
  // The second call must start afresh: neither leftover error nor a position in the offset table
  // may carry over from the first.
  Mr_Reduce32To8(true, source.get(), first.get(), GenericDescriptor());
  Mr_Reduce32To8(true, source.get(), second.get(), GenericDescriptor());
  EXPECT_TRUE(SamePixels("repeat8", first, second));
  TestImage first16(40, 30, 2), second16(40, 30, 2);
  Mr_Reduce32To16(true, source.get(), first16.get());
  Mr_Reduce32To16(true, source.get(), second16.get());
  EXPECT_TRUE(SamePixels("repeat16", first16, second16));
}

// Error diffusion keeps the average colour of a flat area that no palette
// colour matches.
TEST(Reduce, DiffusionKeepsTheAverageColour)
{
  TestImage source(64, 64, 4);
  // Red 0x40 lies between the cube's steps 0x2A and 0x55, 22 and 21 away, so single pixels miss it
  // clearly and only their average can come close.
  source.Fill(0xFF406080);
  TestImage destination(64, 64, 1);
  Mr_Reduce32To8(true, source.get(), destination.get(), GenericDescriptor());
  double sum[3] = {};
  int32 count = 0;
  // Leaves out a border of 8 pixels, where diffusion has fewer neighbours to work with; 48 * 48 =
  // 2304 pixels are averaged.
  for (int32 y = 8; y < 56; y++)
    for (int32 x = 8; x < 56; x++, count++)
      for (int32 c = 0; c < 3; c++)
        sum[c] += (Generic().colors[destination.Get(x, y)] >> (16 - 8 * c)) & 0xFF;
  EXPECT_NEAR(sum[0] / count, 0x40, 6);
  EXPECT_NEAR(sum[1] / count, 0x60, 6);
  EXPECT_NEAR(sum[2] / count, 0x80, 6);
}

}  // namespace

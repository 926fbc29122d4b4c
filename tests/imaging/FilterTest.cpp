/*
 * Checks blur kernels and the image filter that applies them. The kernel tests compare weights and
 * sums with written-out grids. The filter tests prepare a kernel, run Mr_FilterImage on TestImages
 * and compare the outcome with a plain fill, an untouched image, hand-worked values or the output
 * of reference::FilterImage. Random pictures come from fixed seeds, so a failure repeats on the
 * next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/Filter.h"
#include "imaging/Reference.h"
#include "tests/imaging/ImageTestSupport.h"

namespace {

// Copies the used square of the weight table, 2 * radius + 1 entries a side starting at [0][0], so
// that it compares with a Grid by ==. The centre weight is at [radius][radius].
std::vector<std::vector<int32>> Weights(const Mt_filterKernel& kernel)
{
  const int32 size = 2 * kernel.radius + 1;
  std::vector<std::vector<int32>> rows(size, std::vector<int32>(size));
  for (int32 k = 0; k < size; k++)
    for (int32 m = 0; m < size; m++)
      rows[k][m] = kernel.weights[k][m];
  return rows;
}

using Grid = std::vector<std::vector<int32>>;

TEST(PrepareBlur, RoundKernels)
{
  Mt_filterKernel kernel;
  Mr_PrepareBlur(&kernel, 1);
  EXPECT_EQ(Weights(kernel), (Grid{{1, 1, 1}, {1, 2, 1}, {1, 1, 1}}));
  EXPECT_EQ(kernel.sum, 10);

  Mr_PrepareBlur(&kernel, 2);
  EXPECT_EQ(Weights(kernel), (Grid{{1, 1, 1, 1, 1},
                                   {1, 1, 2, 1, 1},
                                   {1, 2, 3, 2, 1},
                                   {1, 1, 2, 1, 1},
                                   {1, 1, 1, 1, 1}}));
  EXPECT_EQ(kernel.sum, 31);

  Mr_PrepareBlur(&kernel, 31);
  // Radius 31 uses a 63 x 63 square, so [31][31] is its centre, with weight radius + 1, and [0][0]
  // a corner.
  EXPECT_EQ(kernel.weights[31][31], 32);
  EXPECT_EQ(kernel.weights[0][0], 1);
}

TEST(PrepareBlur, RadiusOutsideOneToThirtyOneIsKeptUsable)
{
  Mt_filterKernel kernel;
  // Radius 0 gives a single weight of 1. Radii are held to 0 to 31: -4 comes out as 0 and 500 as
  // 31.
  Mr_PrepareBlur(&kernel, 0);
  EXPECT_EQ(kernel.radius, 0);
  EXPECT_EQ(kernel.sum, 1);
  EXPECT_EQ(kernel.weights[0][0], 1);
  Mr_PrepareMotionBlur(&kernel, -4, 30);
  EXPECT_EQ(kernel.radius, 0);
  Mr_PrepareBlur(&kernel, 500);
  EXPECT_EQ(kernel.radius, 31);
}

TEST(PrepareMotionBlur, Kernels)
{
  Mt_filterKernel kernel;
  // At radius 1 the direction makes no difference: the five angles share one cross with the sum 4
  // * 1 + 2.
  for (long angle : {0L, 33L, 90L, 200L, -45L}) {
    Mr_PrepareMotionBlur(&kernel, 1, angle);
    EXPECT_EQ(Weights(kernel), (Grid{{0, 1, 0}, {1, 2, 1}, {0, 1, 0}})) << angle;
    EXPECT_EQ(kernel.sum, 6);
  }

  Mr_PrepareMotionBlur(&kernel, 3, 0);
  // Angle 0 runs along the middle row, which holds 16 of the total; the three ones above and the
  // three below bring it to 22.
  Grid expected(7, std::vector<int32>(7, 0));
  expected[3] = {1, 2, 3, 4, 3, 2, 1};
  expected[2] = expected[4] = {0, 0, 1, 1, 1, 0, 0};
  EXPECT_EQ(Weights(kernel), expected);
  EXPECT_EQ(kernel.sum, 22);

  struct Pair {
    long a, b;
  };
  // A direction and its opposite blur alike, so angles count modulo 180: 405 - 2 * 180 = 45 and
  // -135 + 180 = 45.
  for (const Pair p : {Pair{180, 0}, Pair{-90, 90}, Pair{405, 45}, Pair{-135, 45}}) {
    Mt_filterKernel first, second;
    Mr_PrepareMotionBlur(&first, 5, p.a);
    Mr_PrepareMotionBlur(&second, 5, p.b);
    EXPECT_EQ(Weights(first), Weights(second)) << p.a << " vs " << p.b;
    EXPECT_EQ(first.sum, second.sum);
  }

  // Along the blur direction the kernel is the 1-D curve, both ways.
  Mr_PrepareMotionBlur(&kernel, 4, 0);
  for (int32 m = 0; m < 9; m++)
    EXPECT_EQ(kernel.weights[4][m], kernel.weights[4][8 - m]) << m;
}

TEST(FilterImage, UniformImageStaysUniformUpToTheEdges)
{
  // Radius 8 spans 17 pixels, more than the 13 x 7 image, so part of the kernel hangs over the
  // edge at every pixel. The colour survives because the total is divided by the weights that fell
  // on the image; dividing by the full kernel sum would darken it.
  for (int32 radius : {1, 3, 8}) {
    TestImage source(13, 7, 4), destination(13, 7, 4), expected(13, 7, 4);
    source.Fill(0x80C04020);
    expected.Fill(0x80C04020);
    Mt_filterKernel kernel;
    Mr_PrepareBlur(&kernel, radius);
    Mr_FilterImage(source.get(), destination.get(), &kernel, true, true);
    EXPECT_TRUE(SamePixels("uniform-r" + std::to_string(radius), destination, expected));
  }
}

TEST(FilterImage, UnfitImagesAreLeftUntouched)
{
  Mt_filterKernel kernel;
  Mr_PrepareBlur(&kernel, 2);
  struct Case {
    const char* what;
    int32 srcW, srcH, srcBytes, dstW, dstH, dstBytes;
  };
  const Case cases[] = {
      {"narrower destination", 8, 8, 4, 7, 8, 4},
      {"shorter destination", 8, 8, 4, 8, 7, 4},
      {"1-byte images", 8, 8, 1, 8, 8, 1},
      {"2-byte images", 8, 8, 2, 8, 8, 2},
  };
  std::mt19937 random(1);
  for (const Case& c : cases) {
    TestImage source(c.srcW, c.srcH, c.srcBytes);
    source.FillRandom(random);
    // Both start as zeros from the constructor, so expected stands for a destination that was not
    // written.
    TestImage destination(c.dstW, c.dstH, c.dstBytes), expected(c.dstW, c.dstH, c.dstBytes);
    Mr_FilterImage(source.get(), destination.get(), &kernel, true, true);
    EXPECT_TRUE(SamePixels("unfit", destination, expected)) << c.what;
  }
  TestImage source(8, 8, 4), destination(8, 8, 4), expected(8, 8, 4);
  source.FillRandom(random);
  // With neither colour nor alpha asked for, the source is not even copied.
  Mr_FilterImage(source.get(), destination.get(), &kernel, false, false);
  EXPECT_TRUE(SamePixels("no-channel", destination, expected));
  Mt_filterKernel empty = kernel;
  empty.sum = 0;
  Mr_FilterImage(source.get(), destination.get(), &empty, true, true);
  EXPECT_TRUE(SamePixels("empty-kernel", destination, expected));
}

TEST(FilterImage, ChannelsNotFilteredAreCopied)
{
  std::mt19937 random(2);
  TestImage source(9, 9, 4);
  source.FillRandom(random);
  Mt_filterKernel kernel;
  Mr_PrepareBlur(&kernel, 2);
  TestImage colour(9, 9, 4), alpha(9, 9, 4);
  Mr_FilterImage(source.get(), colour.get(), &kernel, true, false);
  Mr_FilterImage(source.get(), alpha.get(), &kernel, false, true);
  int32 changed = 0;
  for (int32 y = 0; y < 9; y++) {
    for (int32 x = 0; x < 9; x++) {
      EXPECT_EQ(colour.Get(x, y) >> 24, source.Get(x, y) >> 24);
      EXPECT_EQ(alpha.Get(x, y) & 0xFFFFFF, source.Get(x, y) & 0xFFFFFF);
      changed += (colour.Get(x, y) & 0xFFFFFF) != (source.Get(x, y) & 0xFFFFFF);
    }
  }
  // Guards against a filter that merely copies: with random colours, more than half of the 81
  // pixels have to change.
  EXPECT_GT(changed, 40);
}

// The fast filter (unrolled rows, an inside path without bounds tests) against
// the plain one, including images smaller than the kernel and a larger,
// padded destination whose extra pixels must stay.
TEST(FilterImage, MatchesReferenceOnRandomImages)
{
  struct Case {
    int32 width, height, radius;
    bool motion, color, alpha;
  };
  const Case cases[] = {
      {23, 17, 1, false, true, true}, {23, 17, 2, true, true, false},
      {23, 17, 3, false, false, true}, {40, 31, 8, false, true, true},
      {40, 31, 8, true, true, true},  {3, 2, 8, false, true, true},
      {1, 1, 2, false, true, true},   {6, 40, 5, true, true, true},
  };
  std::mt19937 random(11);
  int32 n = 0;
  for (const Case& c : cases) {
    Mt_filterKernel kernel;
    // The angle follows the case index, which gives 30, 120 and 210 degrees for the three motion
    // cases.
    if (c.motion)
      Mr_PrepareMotionBlur(&kernel, c.radius, 30 * n);
    else
      Mr_PrepareBlur(&kernel, c.radius);
    TestImage source(c.width, c.height, 4);
    source.FillRandom(random);
    // Two columns and one row more than the source, prefilled alike. SamePixels compares the whole
    // destination, so a write by the fast filter beyond the source's size shows up as a
    // difference.
    TestImage fast(c.width + 2, c.height + 1, 4), slow(c.width + 2, c.height + 1, 4);
    fast.Fill(0x12345678);
    slow.Fill(0x12345678);
    Mr_FilterImage(source.get(), fast.get(), &kernel, c.color, c.alpha);
    reference::FilterImage(source.get(), slow.get(), &kernel, c.color, c.alpha);
    EXPECT_TRUE(SamePixels("filter-case" + std::to_string(n), fast, slow)) << "case " << n;
    EXPECT_TRUE(fast.PaddingIntact());
    n++;
  }
}

// Filtering onto itself reads the pixels it has already written: the first
// pixel of a one-row image sees only the source, the next one sees the first
// filtered value.
TEST(FilterImage, InPlaceReadsFilteredPixels)
{
  TestImage image(3, 1, 4);
  image.Set(0, 0, 0x00000000);
  image.Set(1, 0, 0x00000090);
  image.Set(2, 0, 0x00000000);
  Mt_filterKernel kernel;
  Mr_PrepareBlur(&kernel, 1);  // centre row 1 2 1
  Mr_FilterImage(image.get(), image.get(), &kernel, true, false);
  // Weights outside the image drop out of the divisor: the first pixel has 2 + 1 = 3, the middle
  // one 1 + 2 + 1 = 4. With integer division the row becomes 48, 84, 28; from unfiltered
  // neighbours it would be 48, 72, 48.
  const uint32 first = (0 * 2 + 0x90) / 3;
  const uint32 second = (first + 2 * 0x90 + 0) / 4;
  const uint32 third = (second + 0) / 3;
  EXPECT_EQ(image.Get(0, 0), first);
  EXPECT_EQ(image.Get(1, 0), second);
  EXPECT_EQ(image.Get(2, 0), third);
}

}  // namespace

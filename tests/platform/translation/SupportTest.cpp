// The pieces the translators share: the pixel swizzles, the in-memory file
// the GIF and TIFF readers read through, and the widening of 5- and 6-bit
// channels.

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/support/ChannelBits.h"
#include "platform/translation/PictureTranslator.h"

using namespace translation_support;

namespace {

TEST(TranslatorSupport, RGBSamplesBecomeBlueGreenRedAlphaPixels) {
  const uint8 rgb[] = {1, 2, 3, 4, 5, 6};
  uint8 out[8];
  RGBToBGRA(rgb, 3, false, out, 2);
  EXPECT_EQ(std::vector<uint8>(out, out + 8), (std::vector<uint8>{3, 2, 1, 255, 6, 5, 4, 255}));

  const uint8 rgba[] = {1, 2, 3, 4, 5, 6, 7, 8};
  RGBToBGRA(rgba, 4, true, out, 2);
  EXPECT_EQ(std::vector<uint8>(out, out + 8), (std::vector<uint8>{3, 2, 1, 4, 7, 6, 5, 8}));
  RGBToBGRA(rgba, 4, false, out, 2);
  EXPECT_EQ(std::vector<uint8>(out, out + 8), (std::vector<uint8>{3, 2, 1, 255, 7, 6, 5, 255}));

  // In place, as the JPEG XL reader does it.
  uint8 in[] = {1, 2, 3, 4, 5, 6, 7, 8};
  RGBToBGRA(in, 4, true, in, 2);
  EXPECT_EQ(std::vector<uint8>(in, in + 8), (std::vector<uint8>{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(TranslatorSupport, BlueGreenRedAlphaPixelsBecomeRGBSamples) {
  const uint8 bgra[] = {3, 2, 1, 4, 7, 6, 5, 8};
  uint8 out[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  BGRAToRGB(bgra, out, 3, 2);
  EXPECT_EQ(std::vector<uint8>(out, out + 8), (std::vector<uint8>{1, 2, 3, 5, 6, 7, 0, 0}));
  BGRAToRGB(bgra, out, 4, 2);
  EXPECT_EQ(std::vector<uint8>(out, out + 8), (std::vector<uint8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(TranslatorSupport, AMemoryFileReadsAndSeeksWithinItsBytes) {
  const uint8 data[] = {10, 11, 12, 13, 14};
  MemoryReader m{data, sizeof(data)};
  uint8 out[8];
  EXPECT_EQ(m.Read(out, 2), 2u);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 11);
  EXPECT_EQ(m.Read(out, 8), 3u) << "a read stops at the end";
  EXPECT_EQ(out[2], 14);
  EXPECT_EQ(m.Read(out, 8), 0u);

  ASSERT_TRUE(m.Seek(1, SEEK_SET));
  EXPECT_EQ(m.at, 1u);
  ASSERT_TRUE(m.Seek(2, SEEK_CUR));
  EXPECT_EQ(m.at, 3u);
  ASSERT_TRUE(m.Seek(uint64(-1), SEEK_CUR)) << "back by one";
  EXPECT_EQ(m.at, 2u);
  ASSERT_TRUE(m.Seek(uint64(-2), SEEK_END));
  EXPECT_EQ(m.at, 3u);
  EXPECT_EQ(m.Read(out, 8), 2u);
  EXPECT_EQ(out[0], 13);

  // Before the start: refused, the position kept.
  EXPECT_FALSE(m.Seek(uint64(-6), SEEK_END));
  EXPECT_FALSE(m.Seek(uint64(-6), SEEK_CUR));
  EXPECT_FALSE(m.Seek(uint64(1) << 63, SEEK_CUR)) << "the most negative offset";
  EXPECT_EQ(m.at, 5u);

  // Past the end: allowed, and nothing is read there.
  ASSERT_TRUE(m.Seek(100, SEEK_SET));
  EXPECT_EQ(m.Read(out, 8), 0u);
  ASSERT_TRUE(m.Seek(uint64(1) << 63, SEEK_SET));
  EXPECT_EQ(m.Read(out, 8), 0u);
}

TEST(TranslatorSupport, FiveAndSixBitChannelsWidenToTheFullRange) {
  using channel_bits::Expand5;
  using channel_bits::Expand6;
  EXPECT_EQ(Expand5(0), 0);
  EXPECT_EQ(Expand5(1), 8);
  EXPECT_EQ(Expand5(16), 132);
  EXPECT_EQ(Expand5(31), 255);
  EXPECT_EQ(Expand6(0), 0);
  EXPECT_EQ(Expand6(1), 4);
  EXPECT_EQ(Expand6(32), 130);
  EXPECT_EQ(Expand6(63), 255);
  for (uint32 v = 1; v < 32; v++)
    EXPECT_GT(Expand5(v), Expand5(v - 1));
  for (uint32 v = 1; v < 64; v++)
    EXPECT_GT(Expand6(v), Expand6(v - 1));
}

}  // namespace

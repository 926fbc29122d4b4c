// The pieces the translators share: the pixel swizzles, the in-memory file
// and the source reader that codecs read through, and the widening of 5-
// and 6-bit channels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/support/ChannelBits.h"
#include "platform/translation/PictureTranslator.h"
#include "tests/platform/translation/ScriptedFile.h"

using namespace translation_support;
using translation_test::ScriptedFile;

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

TEST(TranslatorSupport, ASourceReaderReadsWhatItIsAskedForFromItsStart) {
  std::vector<uint8> bytes(100000);
  for (size_t i = 0; i < bytes.size(); i++)
    bytes[i] = uint8(i * 7 + (i >> 8));
  ScriptedFile file(bytes, off_t(bytes.size()));
  ASSERT_EQ(file.Seek(1000, SEEK_SET), 1000);
  SourceReader reader;
  ASSERT_EQ(reader.Open(&file), B_OK);
  EXPECT_EQ(reader.Size(), bytes.size() - 1000);
  // Reads of every length here and there, inside the window read ahead,
  // across its edges and past the end: the file's own bytes.
  uint32 seed = 1;
  std::vector<uint8> out(40000);
  for (int i = 0; i < 400; i++) {
    seed = seed * 1103515245u + 12345u;
    uint64 at = (seed >> 8) % (reader.Size() + 100);
    seed = seed * 1103515245u + 12345u;
    size_t n = i % 3 == 0 ? (seed >> 8) % out.size() : (seed >> 8) % 64;
    size_t expected = at >= reader.Size() ? 0 : std::min<uint64>(n, reader.Size() - at);
    ASSERT_EQ(reader.ReadAt(at, out.data(), n), expected) << at << " " << n;
    ASSERT_TRUE(std::equal(out.begin(), out.begin() + ptrdiff_t(expected), bytes.begin() + ptrdiff_t(1000 + at)))
      << at << " " << n;
  }
  // Reads one after the other, short and long, read each byte once.
  ScriptedFile again(bytes, off_t(bytes.size()));
  SourceReader sequential;
  ASSERT_EQ(sequential.Open(&again), B_OK);
  for (size_t n = 0; sequential.Position() < sequential.Size(); n++)
    ASSERT_GT(sequential.Read(out.data(), n % 4 == 3 ? 20000 : 8600 + n), 0u);
  EXPECT_EQ(again.HandedOut(), bytes.size());
  // Read and Seek go as MemoryReader's.
  ASSERT_TRUE(reader.Seek(uint64(-2), SEEK_END));
  EXPECT_EQ(reader.Read(out.data(), 8), 2u);
  EXPECT_EQ(out[1], bytes.back());
  EXPECT_EQ(reader.Position(), reader.Size());
  EXPECT_FALSE(reader.Seek(uint64(-1) - reader.Size(), SEEK_CUR));
  EXPECT_EQ(reader.Error(), B_OK);
}

TEST(TranslatorSupport, ASourceReaderStopsWhereTheFileEndsOrFails) {
  std::vector<uint8> bytes(50000, 7);
  {
    // Shorter than it said: short reads, no error.
    ScriptedFile file(bytes, 60000);
    file.EndAt(30000);
    SourceReader reader;
    ASSERT_EQ(reader.Open(&file), B_OK);
    uint8 out[100];
    EXPECT_EQ(reader.ReadAt(29990, out, 100), 10u);
    EXPECT_EQ(reader.ReadAt(30000, out, 100), 0u);
    EXPECT_EQ(reader.ReadAt(29999, out, 1), 1u);
    EXPECT_EQ(reader.Error(), B_OK);
  }
  {
    // An error: nothing more is read, and the error is kept.
    ScriptedFile file(bytes, 50000);
    file.FailFrom(20000);
    SourceReader reader;
    ASSERT_EQ(reader.Open(&file), B_OK);
    uint8 out[100];
    EXPECT_EQ(reader.ReadAt(100, out, 100), 100u);
    EXPECT_EQ(reader.ReadAt(19950, out, 100), 0u);
    EXPECT_EQ(reader.Error(), B_IO_ERROR);
    EXPECT_EQ(reader.ReadAt(0, out, 10), 0u);
  }
  // Beyond the file size bound, or of no known size: not opened.
  SourceReader reader;
  ScriptedFile huge(bytes, off_t(kMaxPictureFileSize) + 1);
  EXPECT_EQ(reader.Open(&huge), B_ILLEGAL_DATA);
  ScriptedFile sizeless(bytes, 50000);
  sizeless.HideSize();
  EXPECT_EQ(reader.Open(&sizeless), B_NOT_SUPPORTED);
}

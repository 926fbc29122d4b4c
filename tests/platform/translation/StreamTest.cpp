// Memory streams and bitmap streams.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/support/BMallocIO.h"
#include "platform/translation/BBitmapStream.h"

TEST(MemoryStreams, MallocIOGrowsAndZeroFillsGaps) {
  BMallocIO io;
  EXPECT_EQ(io.WriteAt(10, "abc", 3), 3);
  ASSERT_EQ(io.BufferLength(), 13u);
  const char* p = static_cast<const char*>(io.Buffer());
  for (int i = 0; i < 10; i++)
    EXPECT_EQ(p[i], 0);
  EXPECT_EQ(std::memcmp(p + 10, "abc", 3), 0);
  char buf[8] = {};
  EXPECT_EQ(io.ReadAt(11, buf, 8), 2);
  EXPECT_EQ(io.ReadAt(13, buf, 8), 0);
  EXPECT_EQ(io.ReadAt(-1, buf, 8), B_BAD_VALUE);
  EXPECT_EQ(io.Seek(-2, SEEK_END), 11);
  EXPECT_EQ(io.Write("XY", 2), 2);
  EXPECT_EQ(io.Position(), 13);
  EXPECT_EQ(io.Seek(-20, SEEK_CUR), B_BAD_VALUE);
  EXPECT_EQ(io.SetSize(4), B_OK);
  EXPECT_EQ(io.BufferLength(), 4u);
  // Many small writes stay one contiguous buffer.
  for (int i = 0; i < 10000; i++)
    ASSERT_EQ(io.WriteAt(4 + i, "z", 1), 1);
  EXPECT_EQ(io.BufferLength(), 10004u);
}

TEST(MemoryStreams, MemoryIOStaysInsideItsBuffer) {
  char storage[8] = {};
  BMemoryIO io(storage, sizeof(storage));
  off_t size = -1;
  EXPECT_EQ(io.GetSize(&size), B_OK);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(io.SetSize(2), B_OK);
  char back[8];
  EXPECT_EQ(io.ReadAt(0, back, 8), 2);
  EXPECT_EQ(io.WriteAt(6, "abcd", 4), 2);  // cut at the end
  EXPECT_EQ(io.WriteAt(8, "a", 1), B_DEVICE_FULL);
  EXPECT_EQ(io.GetSize(&size), B_OK);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(io.SetSize(9), B_BAD_VALUE);

  const char text[] = "read only";
  BMemoryIO ro(static_cast<const void*>(text), 9);
  char buf[16] = {};
  EXPECT_EQ(ro.Read(buf, 16), 9);
  EXPECT_EQ(ro.Read(buf, 16), 0);
  EXPECT_EQ(ro.WriteAt(0, "x", 1), B_NOT_ALLOWED);
  EXPECT_EQ(ro.SetSize(2), B_NOT_ALLOWED);
}

TEST(BitmapStreams, ReadsTheDocumentedLayout) {
  auto* bitmap = new BBitmap(BRect(0, 0, 2, 1), B_RGB32);
  static_cast<uint8*>(bitmap->Bits())[0] = 0x11;
  BBitmapStream stream(bitmap);
  off_t size = 0;
  ASSERT_EQ(stream.GetSize(&size), B_OK);
  EXPECT_EQ(size, 32 + 2 * 12);
  uint8 header[32];
  ASSERT_EQ(stream.ReadAt(0, header, 32), 32);
  EXPECT_EQ(std::memcmp(header, "stib", 4), 0);  // 'bits', little-endian
  float right;
  std::memcpy(&right, header + 12, 4);
  EXPECT_EQ(right, 2.0f);
  EXPECT_EQ(header[20], 12);  // bytes per row
  EXPECT_EQ(header[24], uint8(B_RGB32));
  EXPECT_EQ(header[28], 24);  // data size
  uint8 first = 0;
  EXPECT_EQ(stream.ReadAt(32, &first, 1), 1);
  EXPECT_EQ(first, 0x11);
  // Rewriting the header with other bytes is refused.
  header[20] = 99;
  EXPECT_EQ(stream.WriteAt(0, header, 32), B_NOT_ALLOWED);
  BBitmap* out = nullptr;
  EXPECT_EQ(stream.DetachBitmap(&out), B_OK);
  EXPECT_EQ(out, bitmap);
  EXPECT_EQ(stream.DetachBitmap(&out), B_ERROR);
  EXPECT_EQ(out, nullptr);
  delete bitmap;
}

TEST(BitmapStreams, RejectsInconsistentHeaders) {
  BBitmap model(BRect(0, 0, 3, 3), B_RGB32);
  uint8 good[32];
  BBitmapStream::MakeHeader(&model, good);
  struct Case {
    const char* what;
    size_t at;
    uint32 value;
  };
  const Case cases[] = {
    {"magic", 0, 0x12345678},
    {"rows too short", 20, 8},
    {"size not rows x height", 28, 65},
    {"unknown colour space", 24, 0x7777},
    {"huge bounds", 12, 0x4f800000},  // right = 2^32
    {"NaN bounds", 16, 0x7fc00000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8 bad[32];
    std::memcpy(bad, good, 32);
    bad[c.at] = uint8(c.value), bad[c.at + 1] = uint8(c.value >> 8);
    bad[c.at + 2] = uint8(c.value >> 16), bad[c.at + 3] = uint8(c.value >> 24);
    BBitmapStream stream;
    EXPECT_LT(stream.Write(bad, 32), 0);
    BBitmap* out = nullptr;
    EXPECT_EQ(stream.DetachBitmap(&out), B_ERROR);
  }
  // The good header, written in pieces, builds the bitmap.
  BBitmapStream stream;
  EXPECT_EQ(stream.Write(good, 5), 5);
  EXPECT_EQ(stream.Write(good + 5, 27), 27);
  uint8 pixels[64];
  std::memset(pixels, 7, sizeof(pixels));
  EXPECT_EQ(stream.Write(pixels, 64), 64);
  EXPECT_EQ(stream.Write(pixels, 1), B_DEVICE_FULL);
  BBitmap* out = nullptr;
  ASSERT_EQ(stream.DetachBitmap(&out), B_OK);
  EXPECT_EQ(static_cast<uint8*>(out->Bits())[63], 7);
  delete out;
}

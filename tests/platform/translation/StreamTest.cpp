// Memory streams, bitmap streams, and pictures read from files as their
// codecs ask for them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "platform/support/BMallocIO.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"
#include "platform/translation/TranslationDefs.h"
#include "tests/platform/translation/ScriptedFile.h"
#include "tests/platform/translation/TranslationTestSupport.h"

using translation_test::ScriptedFile;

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

namespace {

// A picture of noise, which no codec makes small: its file spans many of
// the pieces a decoder reads.
BBitmap* MakeNoise(int w, int h) {
  auto* b = new BBitmap(BRect(0, 0, float(w - 1), float(h - 1)), B_RGBA32);
  std::mt19937 rng(5);
  auto* bits = static_cast<uint8*>(b->Bits());
  for (size_t i = 0; i < size_t(b->BitsLength()); i++)
    bits[i] = uint8(rng());
  for (size_t i = 3; i < size_t(b->BitsLength()); i += 4)
    bits[i] |= 1;  // some alpha everywhere, so that colours survive
  return b;
}

// Decodes the file from its position as the image loader does; null on
// failure, *outStatus the first failing status.
std::unique_ptr<BBitmap> DecodeFrom(BPositionIO* file, status_t* outStatus) {
  BTranslatorRoster* roster = BTranslatorRoster::Default();
  translator_info info{};
  status_t status = roster->Identify(file, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP);
  BBitmap* bitmap = nullptr;
  if (status == B_OK) {
    BBitmapStream stream;
    status = roster->Translate(file, &info, nullptr, &stream, B_TRANSLATOR_BITMAP);
    if (status == B_OK && stream.DetachBitmap(&bitmap) != B_OK)
      status = B_ERROR;
  }
  *outStatus = status;
  return std::unique_ptr<BBitmap>(status == B_OK ? bitmap : nullptr);
}

bool SamePixels(const BBitmap& a, const BBitmap& b) {
  return a.Bounds() == b.Bounds() && a.BitsLength() == b.BitsLength() &&
         std::memcmp(a.Bits(), b.Bits(), size_t(a.BitsLength())) == 0;
}

// libheif reads the coded picture once as it takes in the file, and again
// to decode it.
const struct {
  uint32 type;
  const char* name;
  bool lossless;
  size_t reads;  // how often the codec reads each byte
} kStreamedFormats[] = {
  {B_TIFF_FORMAT, "TIFF", true, 1},
  {B_HEIF_FORMAT, "HEIF", false, 2},
  {B_AVIF_FORMAT, "AVIF", false, 2},
  {B_JPEG_XL_FORMAT, "JPEG XL", true, 1},
};

}  // namespace

TEST(PictureFiles, LargeFilesReadPieceByPieceDecodeAsFromMemory) {
  std::unique_ptr<BBitmap> picture(MakeNoise(800, 600));
  for (const auto& f : kStreamedFormats) {
    SCOPED_TRACE(f.name);
    std::vector<uint8> bytes = translation_test::Encode(picture.get(), f.type);
    ASSERT_GT(bytes.size(), 100000u);
    status_t status;
    std::unique_ptr<BBitmap> fromMemory = translation_test::Decode(bytes.data(), bytes.size(), &status);
    ASSERT_NE(fromMemory, nullptr) << status;
    if (f.lossless) {
      EXPECT_TRUE(SamePixels(*fromMemory, *picture));
    }
    // The same file behind 1000 bytes of something else, read from there.
    std::vector<uint8> behind(1000, 0xa5);
    behind.insert(behind.end(), bytes.begin(), bytes.end());
    ScriptedFile file(behind, off_t(behind.size()));
    ASSERT_EQ(file.Seek(1000, SEEK_SET), 1000);
    std::unique_ptr<BBitmap> fromFile = DecodeFrom(&file, &status);
    ASSERT_NE(fromFile, nullptr) << status;
    EXPECT_TRUE(SamePixels(*fromFile, *fromMemory));
    // A stream that cannot tell its size is read whole first, to the same
    // pixels.
    ScriptedFile pipe(bytes, off_t(bytes.size()));
    pipe.HideSize();
    std::unique_ptr<BBitmap> fromPipe = DecodeFrom(&pipe, &status);
    ASSERT_NE(fromPipe, nullptr) << status;
    EXPECT_TRUE(SamePixels(*fromPipe, *fromMemory));
    // Each byte is read as often as the codec reads it, and no more but for
    // what identifying the file looks at.
    EXPECT_LT(file.HandedOut(), f.reads * bytes.size() + bytes.size() / 20 + 65536);
  }
}

TEST(PictureFiles, FilesEndingEarlyOrFailingToReadFailCleanly) {
  std::unique_ptr<BBitmap> picture(MakeNoise(300, 200));
  for (const auto& f : kStreamedFormats) {
    SCOPED_TRACE(f.name);
    std::vector<uint8> bytes = translation_test::Encode(picture.get(), f.type);
    ASSERT_GT(bytes.size(), 20000u);
    off_t size = off_t(bytes.size());
    // Shorter than its size says (cut while being read): a failure, not
    // a wait for bytes that never come.
    for (off_t end : {off_t(16), size / 3, size - 1}) {
      SCOPED_TRACE(end);
      ScriptedFile file(bytes, size);
      file.EndAt(end);
      status_t status;
      EXPECT_EQ(DecodeFrom(&file, &status), nullptr);
      EXPECT_NE(status, B_OK);
    }
    // A read error half way: that error.
    ScriptedFile file(bytes, size);
    file.FailFrom(size / 2);
    status_t status;
    EXPECT_EQ(DecodeFrom(&file, &status), nullptr);
    EXPECT_EQ(status, B_IO_ERROR);
  }
}

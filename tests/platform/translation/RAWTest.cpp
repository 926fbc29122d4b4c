// Camera raw files through LibRaw: a DNG of a sensor's mosaic, written
// here with libtiff, decodes as LibRaw's own dcraw_emu develops it, with
// the camera's white balance and orientation; TIFF files that are no raw
// files stay the TIFF reader's; damaged and oversized files fail cleanly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/platform/translation/CodecWriters.h"
#include "tests/platform/translation/ToolPictures.h"
#include "tests/platform/translation/TranslationTestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_heap_size();
#define ZIV_HEAP_SIZE() __sanitizer_get_heap_size()
#endif

using namespace translation_test;

namespace {

std::unique_ptr<BBitmap> Read(const Bytes& file) {
  translator_info info{};
  status_t status;
  std::unique_ptr<BBitmap> b = Decode(file.data(), file.size(), &status, nullptr, &info);
  EXPECT_NE(b, nullptr) << status;
  EXPECT_EQ(info.type, B_RAW_FORMAT);
  EXPECT_STREQ(info.MIME, "image/x-adobe-dng");
  return b;
}

rgb_color At(const BBitmap& b, int x, int y) {
  const uint8* p = static_cast<const uint8*>(b.Bits()) + y * b.BytesPerRow() + x * 4;
  return rgb_color{p[2], p[1], p[0], p[3]};
}

}  // namespace

TEST(RAW, DNGDevelopsAsDcrawEmuDoes) {
  ToolFolder folder;
  Bytes dng = WriteDNG({});
  std::string path = folder / "shot.dng";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(dng.data(), 1, dng.size(), f);
  std::fclose(f);
  // LibRaw's own developer, with the camera's white balance, into 8-bit
  // sRGB (the PPM it writes beside the file).
  ASSERT_TRUE(RunTool("dcraw_emu", {"-w", "-o", "1", path}));
  Bytes ppm = ReadBytes(path + ".ppm");
  std::unique_ptr<BBitmap> theirs = Decode(ppm.data(), ppm.size());
  std::unique_ptr<BBitmap> ours = Read(dng);
  ASSERT_TRUE(theirs && ours);
  ASSERT_EQ(ours->Width(), theirs->Width());
  ASSERT_EQ(ours->Height(), theirs->Height());
  int worst = 0;
  for (int32 y = 0; y < ours->Height(); y++)
    for (int32 x = 0; x < ours->Width(); x++) {
      rgb_color p = At(*ours, x, y), q = At(*theirs, x, y);
      worst = std::max({worst, std::abs(p.red - q.red), std::abs(p.green - q.green), std::abs(p.blue - q.blue)});
    }
  EXPECT_LE(worst, 1);
  // And it is the scene: red on the left, grey on the right.
  rgb_color red = At(*ours, 10, 24), grey = At(*ours, 50, 24);
  EXPECT_GT(red.red, 2 * red.green);
  EXPECT_GT(red.red, 2 * red.blue);
  EXPECT_NEAR(grey.red, grey.green, 8);
  EXPECT_NEAR(grey.blue, grey.green, 8);
}

TEST(RAW, CameraWhiteBalanceAndOrientationAreApplied) {
  // Shot under a warm light: the sensor saw red strong and blue weak; the
  // camera's white undoes that.
  DNGOptions warm;
  warm.neutral[0] = 1.0f, warm.neutral[1] = 0.7f, warm.neutral[2] = 0.4f;
  std::unique_ptr<BBitmap> b = Read(WriteDNG(warm));
  ASSERT_NE(b, nullptr);
  rgb_color grey = At(*b, 50, 24);
  EXPECT_NEAR(grey.red, grey.green, 10);
  EXPECT_NEAR(grey.blue, grey.green, 10);
  // Turned a quarter clockwise: the red half ends on top.
  DNGOptions turned;
  turned.orientation = 6;
  b = Read(WriteDNG(turned));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Width(), 48);
  ASSERT_EQ(b->Height(), 64);
  rgb_color top = At(*b, 24, 10), bottom = At(*b, 24, 54);
  EXPECT_GT(top.red, 2 * top.green);
  EXPECT_NEAR(bottom.red, bottom.green, 10);
}

TEST(RAW, OrdinaryTIFFFilesStayTIFF) {
  // A camera's name in a plain picture (an editor's export) does not make
  // it a raw file.
  TIFFBytes out;
  TIFF* t = OpenTIFFWriter(&out);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8u);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4u);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_MAKE, "NIKON CORPORATION");
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4u);
  std::vector<uint8> row(24, 200);
  for (uint32_t y = 0; y < 4; y++)
    TIFFWriteScanline(t, row.data(), y, 0);
  TIFFClose(t);
  translator_info info{};
  std::unique_ptr<BBitmap> b = Decode(out.data.data(), out.data.size(), nullptr, "image/x-nikon-nef", &info);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(info.type, B_TIFF_FORMAT);
  // And a DNG is the raw reader's even when called a TIFF.
  Bytes dng = WriteDNG({});
  Decode(dng.data(), dng.size(), nullptr, "image/tiff", &info);
  EXPECT_EQ(info.type, B_RAW_FORMAT);
}

TEST(RAW, DamagedAndHugeFilesFailCleanly) {
  Bytes dng = WriteDNG({});
  for (size_t keep : {size_t(16), size_t(200), dng.size() / 3}) {
    status_t status;
    std::unique_ptr<BBitmap> b = Decode(dng.data(), keep, &status);
    if (b != nullptr) {
      EXPECT_LE(b->Width(), 64);
    }
  }
  for (size_t i = 0; i < 60; i++) {
    Bytes bad = dng;
    bad[(i * 7919) % 600] ^= uint8(1 + i);  // the directory and its values
    bad[(i * 104729 + 3) % bad.size()] = uint8(i * 37);
    Decode(bad.data(), bad.size());
  }
  // The directory claiming 60000 x 60000 pixels.
  DNGOptions huge;
  huge.width = 60000;
  huge.height = 2;
  Bytes big = WriteDNG(huge);
  // Height patched after writing, so the file stays small.
  bool little = big[0] == 'I';
  ASSERT_TRUE(little);
  uint32 ifd = uint32(big[4]) | uint32(big[5]) << 8 | uint32(big[6]) << 16 | uint32(big[7]) << 24;
  uint32 count = big[ifd] | big[ifd + 1] << 8;
  for (uint32 i = 0; i < count; i++) {
    uint8* e = &big[ifd + 2 + i * 12];
    if ((e[0] | e[1] << 8) == 257) {
      e[8] = 0x60, e[9] = 0xea, e[10] = 0, e[11] = 0;
    }
  }
#ifdef ZIV_HEAP_SIZE
  size_t before = ZIV_HEAP_SIZE();
#endif
  status_t status;
  EXPECT_EQ(Decode(big.data(), big.size(), &status), nullptr);
#ifdef ZIV_HEAP_SIZE
  EXPECT_LT(ZIV_HEAP_SIZE(), before + (64u << 20));
#endif
}

// JPEG files of every kind libjpeg writes (sampling factors, arithmetic
// coding, progressive scans, restart markers, grey, CMYK and YCCK), read
// back to the pixels libjpeg itself decodes; cut-off and damaged files.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "tests/platform/translation/JPEGWriter.h"
#include "tests/platform/translation/TranslationTestSupport.h"

using namespace translation_test;

namespace {

// libjpeg's own decoding of a file: blue, green, red, pad pixels, or the
// raw C, M, Y, K samples of a four-ink file.
std::vector<uint8> LibjpegPixels(const std::vector<uint8>& file, bool* cmyk) {
  jpeg_decompress_struct d;
  jpeg_error_mgr errors;
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  *cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  d.out_color_space = *cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  jpeg_start_decompress(&d);
  std::vector<uint8> pixels(size_t(d.output_width) * d.output_height * 4);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &pixels[size_t(d.output_scanline) * d.output_width * 4];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return pixels;
}

// Every pixel's first three bytes equal (alpha opaque), or the first one
// that differs.
::testing::AssertionResult SamePixels(const BBitmap& b, const std::vector<uint8>& expect) {
  for (int32 y = 0; y < b.Height(); y++)
    for (int32 x = 0; x < b.Width(); x++) {
      const uint8* p = static_cast<const uint8*>(b.Bits()) + y * b.BytesPerRow() + x * 4;
      const uint8* q = &expect[(size_t(y) * b.Width() + x) * 4];
      if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2] || p[3] != 255)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": " << int(p[0]) << " " << int(p[1])
                                             << " " << int(p[2]) << " " << int(p[3]) << ", libjpeg " << int(q[0])
                                             << " " << int(q[1]) << " " << int(q[2]);
    }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(JPEG, DecodesEveryKindToLibjpegsOwnPixels) {
  const JPEGOptions cases[] = {
    {"4:4:4", 1, 1},
    {"4:2:2", 2, 1},
    {"4:2:0", 2, 2},
    {"4:4:0", 1, 2},
    {"4:1:1", 4, 1},
    {"4:1:0", 4, 2},
    {"3:1 odd factors", 3, 1},
    {"arithmetic", 2, 2, true},
    {"progressive", 2, 2, false, true},
    {"progressive arithmetic 4:1:0", 4, 2, true, true},
    {"restart markers", 2, 2, false, false, 1},
    {"grey", 1, 1, false, false, 0, JCS_GRAYSCALE},
    {"CMYK, Adobe inverted", 1, 1, false, false, 0, JCS_CMYK},
    {"CMYK, plain", 1, 1, false, false, 0, JCS_CMYK, false},
    {"YCCK", 2, 2, false, false, 0, JCS_YCCK},
  };
  for (const JPEGOptions& o : cases) {
    SCOPED_TRACE(o.name);
    // Sides that are no multiple of the MCU, so edge blocks are partial.
    std::vector<uint8> file = WriteJPEG(o, 67, 45);
    bool cmyk = false;
    std::vector<uint8> expect = LibjpegPixels(file, &cmyk);
    if (cmyk) {
      // Four-ink files have no colour profile here: the plain formula.
      for (size_t i = 0; i < expect.size(); i += 4) {
        int c = expect[i], m = expect[i + 1], y = expect[i + 2], k = expect[i + 3];
        if (!o.adobe)
          c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        expect[i] = uint8((y * k + 127) / 255);
        expect[i + 1] = uint8((m * k + 127) / 255);
        expect[i + 2] = uint8((c * k + 127) / 255);
      }
    }
    translator_info info{};
    status_t status;
    std::unique_ptr<BBitmap> b = Decode(file.data(), file.size(), &status, nullptr, &info);
    ASSERT_NE(b, nullptr) << status;
    EXPECT_EQ(info.type, B_JPEG_FORMAT);
    ASSERT_EQ(b->Width(), 67);
    ASSERT_EQ(b->Height(), 45);
    EXPECT_EQ(b->ColorSpace(), B_RGB32);
    EXPECT_TRUE(SamePixels(*b, expect));
  }
}

TEST(JPEG, InkIsReadTheWayTheWriterMeantIt) {
  // Magenta and yellow ink only is red: stored inverted (255 = no ink)
  // when the Adobe marker says so, plainly otherwise.
  for (bool adobe : {true, false}) {
    SCOPED_TRACE(adobe ? "Adobe" : "plain");
    JPEGOptions o{"CMYK", 1, 1, false, false, 0, JCS_CMYK, adobe};
    std::vector<uint8> ink = adobe ? std::vector<uint8>{255, 0, 0, 255} : std::vector<uint8>{0, 255, 255, 0};
    std::vector<uint8> samples;
    for (int i = 0; i < 16 * 16; i++)
      samples.insert(samples.end(), ink.begin(), ink.end());
    std::vector<uint8> file = WriteJPEG(o, 16, 16, samples);
    std::unique_ptr<BBitmap> b = Decode(file.data(), file.size());
    ASSERT_NE(b, nullptr);
    const uint8* p = static_cast<const uint8*>(b->Bits()) + 8 * b->BytesPerRow() + 8 * 4;
    EXPECT_NEAR(p[2], 255, 3);
    EXPECT_NEAR(p[1], 0, 3);
    EXPECT_NEAR(p[0], 0, 3);
  }
}

TEST(JPEG, CutOffFilesShowWhatCameAndGreyBelow) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    JPEGOptions o{"cut", 2, 2, false, progressive};
    std::vector<uint8> file = WriteJPEG(o, 256, 256);
    std::unique_ptr<BBitmap> whole = Decode(file.data(), file.size());
    ASSERT_NE(whole, nullptr);
    // Cut after 60% of the bytes, as a broken download leaves it.
    size_t keep = file.size() * 6 / 10;
    status_t status;
    std::unique_ptr<BBitmap> cut = Decode(file.data(), keep, &status);
    ASSERT_NE(cut, nullptr) << status;
    ASSERT_EQ(cut->Width(), 256);
    ASSERT_EQ(cut->Height(), 256);
    const uint8* top = static_cast<const uint8*>(cut->Bits());
    const uint8* wholeTop = static_cast<const uint8*>(whole->Bits());
    const uint8* bottom = top + 255 * cut->BytesPerRow();
    if (!progressive) {
      // The first rows are all there; the last are grey.
      EXPECT_EQ(0, std::memcmp(top, wholeTop, size_t(cut->BytesPerRow()) * 16));
      for (int x = 0; x < 256; x++)
        for (int c = 0; c < 3; c++)
          ASSERT_NEAR(bottom[4 * x + c], 128, 2) << x;
    } else {
      // Every scan that came is spread over the whole picture: the last
      // row is there too, if less sharp.
      double diff = 0;
      const uint8* wholeBottom = wholeTop + 255 * whole->BytesPerRow();
      for (int x = 0; x < 256 * 4; x++)
        diff += std::abs(int(bottom[x]) - int(wholeBottom[x]));
      EXPECT_LT(diff / (256 * 4), 24);
    }
    EXPECT_EQ(bottom[3], 255);
  }
}

TEST(JPEG, FilesThatYieldNothingFail) {
  JPEGOptions o{"cut", 2, 2};
  std::vector<uint8> file = WriteJPEG(o, 64, 64);
  // The end of the headers: just past the start-of-scan segment.
  size_t sos = 0;
  for (size_t i = 2; i + 3 < file.size(); i++)
    if (file[i] == 0xff && file[i + 1] == 0xda) {
      sos = i + 2 + (size_t(file[i + 2]) << 8 | file[i + 3]);
      break;
    }
  ASSERT_GT(sos, 0u);
  for (size_t keep : {size_t(3), size_t(100), sos - 1, sos}) {
    SCOPED_TRACE(keep);
    status_t status;
    EXPECT_EQ(Decode(file.data(), keep, &status), nullptr);
    EXPECT_NE(status, B_OK);
  }
  // A few bytes of picture data are enough to show something.
  EXPECT_NE(Decode(file.data(), sos + 64), nullptr);
}

TEST(JPEG, DamagedDataShowsWithoutOverReading) {
  JPEGOptions o{"damaged", 2, 2, false, false, 2};
  std::vector<uint8> file = WriteJPEG(o, 128, 96);
  size_t sos = 0;
  for (size_t i = 2; i + 1 < file.size(); i++)
    if (file[i] == 0xff && file[i + 1] == 0xda) {
      sos = i;
      break;
    }
  ASSERT_GT(sos, 0u);
  // Garbage in the picture data, including stray markers: libjpeg warns
  // and goes on, resynchronising at the restart markers.
  for (int i = 0; i < 32; i++) {
    std::vector<uint8> bad = file;
    size_t at = sos + 20 + size_t(i) * (file.size() - sos - 40) / 32;
    bad[at] = uint8(0xff);
    bad[at + 1] = uint8(0xd0 + i % 12);
    std::unique_ptr<BBitmap> b = Decode(bad.data(), bad.size());
    if (b != nullptr) {
      EXPECT_EQ(b->Width(), 128);
      EXPECT_EQ(b->Height(), 96);
    }
  }
}

TEST(JPEG, AbsurdScanCountsAreRefused) {
  // A progressive file whose scans are repeated past the limit.
  JPEGOptions o{"scans", 1, 1, false, true};
  std::vector<uint8> file = WriteJPEG(o, 16, 16);
  size_t firstScan = 0, end = file.size() - 2;
  for (size_t i = 2; i + 1 < file.size(); i++)
    if (file[i] == 0xff && (file[i + 1] == 0xda || file[i + 1] == 0xc4) && firstScan == 0 && file[i + 1] == 0xda)
      firstScan = i;
  ASSERT_GT(firstScan, 0u);
  // Everything from the last scan on, repeated: refinement scans may be
  // repeated without breaking the stream.
  size_t lastScan = firstScan;
  for (size_t i = firstScan + 2; i + 1 < end; i++)
    if (file[i] == 0xff && file[i + 1] == 0xda)
      lastScan = i;
  std::vector<uint8> many(file.begin(), file.begin() + long(end));
  std::vector<uint8> scan(file.begin() + long(lastScan), file.begin() + long(end));
  for (int i = 0; i < 600; i++)
    many.insert(many.end(), scan.begin(), scan.end());
  many.push_back(0xff);
  many.push_back(0xd9);
  status_t status;
  EXPECT_EQ(Decode(many.data(), many.size(), &status), nullptr);
  EXPECT_NE(status, B_OK);
}

// JPEG 2000 files written by OpenJPEG's opj_compress: JP2 and bare
// codestreams, lossless and lossy, tiled, offset, subsampled, grey and
// with alpha; cut-off, damaged and oversized files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/platform/translation/ToolPictures.h"
#include "tests/platform/translation/TranslationTestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
// Round-trips generated pictures through opj_compress and Decode and checks the resulting samples
// against the source bitmap. ToolFolder runs the tool and returns the bytes it wrote, Decode turns
// them into a bitmap plus translator_info, and Compare measures the difference. A second test
// feeds Decode cut, altered and size-patched copies of such files, where no bitmap may come out of
// a cut or huge one. The heap limit for the huge file is checked only when ZIV_HEAP_SIZE is
// defined.
extern "C" size_t __sanitizer_get_heap_size();
#define ZIV_HEAP_SIZE() __sanitizer_get_heap_size()
#endif

using namespace translation_test;

namespace {

using Bytes = std::vector<uint8>;

// The mean and the largest difference of the samples (alpha included
// when asked for).
void Compare(const BBitmap& a, const BBitmap& b, bool alpha, double* mean, int* worst) {
  double sum = 0;
  *worst = 0;
  int channels = alpha ? 4 : 3;
  for (int32 y = 0; y < a.Height(); y++)
    for (int32 x = 0; x < a.Width(); x++)
      for (int c = 0; c < channels; c++) {
        // Each bitmap is stepped by its own BytesPerRow, so row padding may differ. The loops
        // follow a's size alone, so b must be at least as large.
        int d = std::abs(int(static_cast<const uint8*>(a.Bits())[y * a.BytesPerRow() + x * 4 + c]) -
                         int(static_cast<const uint8*>(b.Bits())[y * b.BytesPerRow() + x * 4 + c]));
        sum += d;
        *worst = std::max(*worst, d);
      }
  *mean = sum / (double(a.Width()) * a.Height() * channels);
}

std::unique_ptr<BBitmap> Grey(const BBitmap& from) {
  auto b = std::make_unique<BBitmap>(from.Bounds(), B_RGB32);
  for (int32 y = 0; y < from.Height(); y++)
    for (int32 x = 0; x < from.Width(); x++) {
      const uint8* p = static_cast<const uint8*>(from.Bits()) + y * from.BytesPerRow() + x * 4;
      uint8* q = static_cast<uint8*>(b->Bits()) + y * b->BytesPerRow() + x * 4;
      // Green goes into all three colour bytes, so the picture is already neutral and a
      // one-component file can hold it without loss.
      q[0] = q[1] = q[2] = p[1], q[3] = 255;
    }
  return b;
}

}  // namespace

TEST(JPEG2000, OpenJPEGsFilesDecodeToTheirPixels) {
  ToolFolder folder;
  std::unique_ptr<BBitmap> colour(MakePicture(64, 48, false)), alpha(MakePicture(64, 48, true));
  std::unique_ptr<BBitmap> grey = Grey(*colour);
  const struct {
    const char* name;
    BBitmap* picture;
    std::vector<std::string> options;
    // The extension makes opj_compress choose between the JP2 container and a bare codestream,
    // which the expected type must match.
    const char* leaf;
    uint32 type;
    bool alpha;
    double meanError;  // 0: lossless
  } cases[] = {
    {"JP2", colour.get(), {}, "a.jp2", B_JP2_FORMAT, false, 0},
    {"codestream", colour.get(), {}, "a.j2k", B_J2K_FORMAT, false, 0},
    {"offset origin", colour.get(), {"-d", "3,5"}, "a.j2k", B_J2K_FORMAT, false, 0},
    {"tiles", colour.get(), {"-t", "32,32", "-n", "3"}, "a.jp2", B_JP2_FORMAT, false, 0},
    {"alpha", alpha.get(), {}, "a.jp2", B_JP2_FORMAT, true, 0},
    {"lossy", colour.get(), {"-r", "20"}, "a.jp2", B_JP2_FORMAT, false, 3},
    {"subsampled", colour.get(), {"-s", "2,2"}, "a.jp2", B_JP2_FORMAT, false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-i", "IN", "-o", "OUT"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Bytes file = folder.Make(c.picture, "opj_compress", args, c.leaf);
    ASSERT_FALSE(file.empty()) << "opj_compress failed";
    translator_info info{};
    status_t status;
    std::unique_ptr<BBitmap> b = Decode(file.data(), file.size(), &status, nullptr, &info);
    ASSERT_NE(b, nullptr) << status;
    EXPECT_EQ(info.type, c.type);
    EXPECT_STREQ(info.MIME, c.type == B_JP2_FORMAT ? "image/jp2" : "image/x-jp2-codestream");
    ASSERT_EQ(b->Width(), 64);
    ASSERT_EQ(b->Height(), 48);
    EXPECT_EQ(b->ColorSpace(), c.alpha ? B_RGBA32 : B_RGB32);
    double mean;
    int worst;
    Compare(*b, *c.picture, c.alpha, &mean, &worst);
    // A lossless case allows no sample to differ; a lossy one bounds only the mean, since single
    // samples at edges may stray further.
    if (c.meanError == 0)
      EXPECT_EQ(worst, 0);
    else
      EXPECT_LE(mean, c.meanError);
  }
  // Grey: one component, by way of a PGM file.
  ASSERT_FALSE(folder.Make(grey.get(), "convert", {"IN", "-colorspace", "Gray", "OUT"}, "g.pgm").empty());
  // The input here is the PGM left in the folder by the step before, so the tool is run directly
  // rather than through Make.
  ASSERT_TRUE(RunTool("opj_compress", {"-i", folder / "g.pgm", "-o", folder / "g.jp2"}));
  Bytes file = ReadBytes(folder / "g.jp2");
  std::unique_ptr<BBitmap> b = Decode(file.data(), file.size());
  ASSERT_NE(b, nullptr);
  double mean;
  int worst;
  Compare(*b, *grey, false, &mean, &worst);
  EXPECT_EQ(worst, 0);
}

TEST(JPEG2000, DamagedAndHugeFilesFailCleanly) {
  ToolFolder folder;
  std::unique_ptr<BBitmap> picture(MakePicture(64, 48, true));
  for (const char* leaf : {"a.jp2", "a.j2k"}) {
    SCOPED_TRACE(leaf);
    Bytes file = folder.Make(picture.get(), "opj_compress", {"-i", "IN", "-o", "OUT"}, leaf);
    ASSERT_FALSE(file.empty());
    // Even a file short of only its last three bytes must give no bitmap, not a partial one.
    for (size_t keep : {size_t(12), size_t(40), size_t(100), file.size() / 2, file.size() - 3}) {
      status_t status;
      EXPECT_EQ(Decode(file.data(), keep, &status), nullptr) << keep;
    }
    for (size_t i = 0; i < 100; i++) {
      Bytes bad = file;
      // The mask runs from 1 to 100, never 0, so this byte does change. The positions are fixed by
      // i: for i = 1, byte 7919 modulo the size is XORed with 2.
      bad[(i * 7919) % bad.size()] ^= uint8(1 + i);
      bad[(i * 104729 + 3) % bad.size()] = uint8(i * 37);
      // The result is ignored, since some changes may still leave a decodable file; the call only
      // has to return.
      Decode(bad.data(), bad.size());
    }
    // The size marker claiming 60000 x 60000 pixels.
    Bytes huge = file;
    // After the two marker bytes come a two-byte length and two bytes of capabilities, so width
    // starts at i + 6 and height at i + 10, both big-endian: 0xea60 is 60000. The bound keeps the
    // last write, at i + 13, inside the file.
    for (size_t i = 0; i + 14 < huge.size(); i++)
      if (huge[i] == 0xff && huge[i + 1] == 0x51) {
        for (size_t at : {i + 6, i + 10})
          huge[at] = 0, huge[at + 1] = 0, huge[at + 2] = 0xea, huge[at + 3] = 0x60;
        break;
      }
#ifdef ZIV_HEAP_SIZE
    size_t before = ZIV_HEAP_SIZE();
#endif
    status_t status;
    EXPECT_EQ(Decode(huge.data(), huge.size(), &status), nullptr);
#ifdef ZIV_HEAP_SIZE
    // At four bytes a pixel the claimed size would need 14.4 GB, so growth under 64 MiB shows that
    // no such buffer remains.
    EXPECT_LT(ZIV_HEAP_SIZE(), before + (64u << 20));
#endif
  }
}

// Hostile files within the pixel bound: each must fail or decode with
// little work and memory. The bounds are far above what a sound decoder
// needs, and far below what the bombs cost one that does not bound its work.

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <string>

#include "tests/platform/translation/PictureBombs.h"
#include "tests/platform/translation/ScriptedFile.h"

using namespace translation_test;

#if defined(__SANITIZE_ADDRESS__)
// The most heap in use at once since the last reset, from the sanitizer's
// allocation hooks (its heap size alone misses blocks already given back).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);

namespace {

std::atomic<int64> gInUse{0}, gPeak{0};

void OnMalloc(const volatile void*, size_t size) {
  int64 now = gInUse.fetch_add(int64(size)) + int64(size);
  int64 peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

void OnFree(const volatile void* p) { gInUse.fetch_sub(int64(__sanitizer_get_allocated_size(p))); }

// Heap growth above the level at the call, until PeakGrowth.
void ResetPeak() {
  static bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  (void)installed;
  gInUse = 0;
  gPeak = 0;
}

size_t PeakGrowth() { return size_t(gPeak.load()); }

}  // namespace

#define ZIV_PEAK_HEAP 1
#endif

namespace {

// Processor time of the whole process: a busy machine does not inflate it.
double CPUSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr double kWorkBound = 5;  // seconds of processor time

}  // namespace

TEST(Bombs, AncillaryDataAndRunsCostLittleWork) {
  struct Case {
    const char* name;
    std::vector<uint8> file;
    int width, height;
  };
  // 100 text chunks of 32 MB each (a 3 MB file); 32 MB of runs on a 1 x 1
  // picture.
  Case cases[] = {
    {"PNG text chunks", picture_bombs::PNGWithTextChunks(100, 32u << 20), 64, 64},
    {"BMP runs", picture_bombs::BMPWithEndlessRuns(32u << 20), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double start = CPUSeconds();
    status_t status;
    std::unique_ptr<BBitmap> b = Decode(c.file.data(), c.file.size(), &status);
    EXPECT_LT(CPUSeconds() - start, kWorkBound);
    // The picture itself is sound and still shows.
    ASSERT_NE(b, nullptr) << status;
    EXPECT_EQ(b->Width(), c.width);
    EXPECT_EQ(b->Height(), c.height);
  }
  // The run bomb's one pixel is its first run's colour.
  std::vector<uint8> bmp = picture_bombs::BMPWithEndlessRuns(1024);
  std::unique_ptr<BBitmap> b = Decode(bmp.data(), bmp.size());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<const uint8*>(b->Bits())[2], 255);
}

TEST(Bombs, AnimatedWebPCanvasIsCheckedBeforeTheCodecAllocatesIt) {
  // Beyond the bound: refused with no canvas ever allocated.
  std::vector<uint8> huge = picture_bombs::AnimatedWebPCanvas(16383, 16383 + 8000);
  ASSERT_FALSE(huge.empty());
  EXPECT_LT(huge.size(), 200u);
#ifdef ZIV_PEAK_HEAP
  ResetPeak();
#endif
  status_t status;
  EXPECT_EQ(Decode(huge.data(), huge.size(), &status), nullptr);
  EXPECT_NE(status, B_OK);
#ifdef ZIV_PEAK_HEAP
  EXPECT_LT(PeakGrowth(), 64u << 20);
#endif

  // Within the bound: the picture costs its bitmap and no canvas besides.
  std::vector<uint8> wide = picture_bombs::AnimatedWebPCanvas(8192, 8192);
#ifdef ZIV_PEAK_HEAP
  ResetPeak();
#endif
  double start = CPUSeconds();
  std::unique_ptr<BBitmap> b = Decode(wide.data(), wide.size(), &status);
  EXPECT_LT(CPUSeconds() - start, kWorkBound);
  ASSERT_NE(b, nullptr) << status;
#ifdef ZIV_PEAK_HEAP
  EXPECT_LT(PeakGrowth(), size_t(b->BitsLength()) + (64u << 20));
#endif
  ASSERT_EQ(b->Width(), 8192);
  ASSERT_EQ(b->Height(), 8192);
  ASSERT_EQ(b->ColorSpace(), B_RGBA32);
  const uint8* p = static_cast<const uint8*>(b->Bits());
  const uint8 red[4] = {0, 0, 255, 255}, clear[4] = {0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(p, red, 4));
  EXPECT_EQ(0, std::memcmp(p + 4, clear, 4));
  EXPECT_EQ(0, std::memcmp(p + size_t(b->BitsLength()) - 4, clear, 4));
}

TEST(Bombs, HEIFSidesUpToTheBound) {
  // A side beyond 16384 is within the bound (16400 x 64 pixels in all).
  std::unique_ptr<BBitmap> picture(MakePicture(16400, 64, false));
  for (uint32 type : {B_HEIF_FORMAT, B_AVIF_FORMAT}) {
    SCOPED_TRACE(type == B_HEIF_FORMAT ? "HEIF" : "AVIF");
    std::vector<uint8> file = Encode(picture.get(), type);
    ASSERT_FALSE(file.empty());
    status_t status;
    std::unique_ptr<BBitmap> b = Decode(file.data(), file.size(), &status);
    ASSERT_NE(b, nullptr) << status;
    EXPECT_EQ(b->Width(), 16400);
    EXPECT_EQ(b->Height(), 64);
  }
}

TEST(Bombs, TooLargePicturesAreRefusedFromTheirHeaders) {
  // Each header claims a picture beyond the bound; the rest of the 256 MB
  // file must not be read to find that out.
  std::unique_ptr<BBitmap> small(MakePicture(8, 8, false));
  std::vector<std::pair<std::string, std::vector<uint8>>> heads;
  std::vector<uint8> png = Encode(small.get(), B_PNG_FORMAT);
  png.resize(33);
  picture_bombs::PutBE32(&png[16], 70000);
  picture_bombs::PutBE32(&png[20], 70000);
  picture_bombs::PutBE32(&png[29], picture_bombs::ChunkCRC(&png[12], 17));
  heads.emplace_back("PNG", png);
  std::vector<uint8> bmp = Encode(small.get(), B_BMP_FORMAT);
  bmp.resize(54);
  for (size_t at : {size_t(18), size_t(22)})
    bmp[at] = 0x70, bmp[at + 1] = 0x11, bmp[at + 2] = 0x01, bmp[at + 3] = 0;  // 70000
  heads.emplace_back("BMP", bmp);
  std::vector<uint8> webp = picture_bombs::AnimatedWebPCanvas(16383, 16383 + 8000);
  heads.emplace_back("WebP", webp);
  std::vector<uint8> jpeg = Encode(small.get(), B_JPEG_FORMAT);
  for (size_t i = 2; i + 9 < jpeg.size(); i++)
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
      jpeg[i + 5] = 0xfd, jpeg[i + 6] = 0xe8, jpeg[i + 7] = 0xfd, jpeg[i + 8] = 0xe8;  // 65000 x 65000
      jpeg.resize(i + 10);
      break;
    }
  heads.emplace_back("JPEG", jpeg);
  const uint8 gif[] = {'G', 'I', 'F', '8', '9', 'a', 0xff, 0xff, 0xff, 0xff, 0, 0, 0};
  heads.emplace_back("GIF", std::vector<uint8>(gif, gif + sizeof(gif)));
  heads.emplace_back("TIFF", picture_bombs::TIFFHeader(70000, 70000));
  heads.emplace_back("HEIF", picture_bombs::HEIFWithSize(70000, 70000));
  heads.emplace_back("JPEG XL", picture_bombs::JXLHeader(70000));

  for (auto& [name, head] : heads) {
    SCOPED_TRACE(name);
    ScriptedFile file(head, off_t(256) << 20);
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    translator_info info{};
    ASSERT_EQ(roster->Identify(&file, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP), B_OK);
    BBitmapStream stream;
    EXPECT_NE(roster->Translate(&file, &info, nullptr, &stream, B_TRANSLATOR_BITMAP), B_OK);
    EXPECT_LT(file.HandedOut(), uint64(1) << 20);
  }
}

// The default roster is shared: decoding from several threads at once must
// be safe (image loaders run on their own threads), colour conversion too.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <lcms2.h>

#include "platform/translation/TranslationDefs.h"
#include "tests/platform/translation/CodecWriters.h"
#include "tests/platform/translation/TranslationTestSupport.h"

// x265, which writes the HEIF picture, keeps a few blocks for the life of
// the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

TEST(RosterThreads, DecodesFromSeveralThreadsAtOnce) {
  std::unique_ptr<BBitmap> picture(translation_test::MakePicture(32, 24, true));
  std::vector<std::vector<uint8>> files = {
    translation_test::Encode(picture.get(), B_PNG_FORMAT),
    translation_test::Encode(picture.get(), B_JPEG_FORMAT),
    translation_test::Encode(picture.get(), B_BMP_FORMAT),
    translation_test::Encode(picture.get(), B_WEBP_FORMAT),
    translation_test::Encode(picture.get(), B_TIFF_FORMAT),
    translation_test::Encode(picture.get(), B_HEIF_FORMAT),
    translation_test::Encode(picture.get(), B_JPEG_XL_FORMAT),
  };
  std::atomic<int> decoded{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; i++) {
        const std::vector<uint8>& f = files[size_t(t + i) % files.size()];
        if (translation_test::Decode(f.data(), f.size()) != nullptr)
          decoded++;
      }
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(decoded.load(), 80);
}

namespace {

// A matrix profile of its own gamma, as many cameras' profiles differ.
std::vector<uint8> GammaProfile(double gamma) {
  cmsCIExyY white = {0.3127, 0.3290, 1};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  std::vector<uint8> out(size);
  cmsSaveProfileToMem(p, out.data(), &size);
  cmsCloseProfile(p);
  return out;
}

}  // namespace

TEST(RosterThreads, ColourConversionIsSharedSafely) {
  // More profiles than the converters kept, so they are built, shared and
  // dropped while other threads use them; the large pictures are
  // converted on threads of their own.
  std::unique_ptr<BBitmap> small(translation_test::MakePicture(64, 48, false));
  std::unique_ptr<BBitmap> large(translation_test::MakePicture(1100, 1000, false));
  std::vector<std::vector<uint8>> files;
  for (int i = 0; i < 20; i++)
    files.push_back(translation_test::PNGWith(i % 5 == 0 ? *large : *small, GammaProfile(1.5 + i * 0.05)));
  std::vector<std::unique_ptr<BBitmap>> expected;
  for (const auto& f : files)
    expected.push_back(translation_test::Decode(f.data(), f.size()));
  std::atomic<int> same{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; i++) {
        size_t k = size_t(t * 7 + i * 3) % files.size();
        std::unique_ptr<BBitmap> b = translation_test::Decode(files[k].data(), files[k].size());
        if (b && expected[k] && std::memcmp(b->Bits(), expected[k]->Bits(), size_t(b->BitsLength())) == 0)
          same++;
      }
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(same.load(), 40);
}

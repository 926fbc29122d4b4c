// The default roster is shared: decoding from several threads at once must
// be safe (image loaders run on their own threads).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/translation/TranslationDefs.h"
#include "tests/platform/translation/TranslationTestSupport.h"

TEST(RosterThreads, DecodesFromSeveralThreadsAtOnce) {
  std::unique_ptr<BBitmap> picture(translation_test::MakePicture(32, 24, true));
  std::vector<std::vector<uint8>> files = {
    translation_test::Encode(picture.get(), B_PNG_FORMAT),
    translation_test::Encode(picture.get(), B_JPEG_FORMAT),
    translation_test::Encode(picture.get(), B_BMP_FORMAT),
    translation_test::Encode(picture.get(), B_WEBP_FORMAT),
  };
  std::atomic<int> decoded{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; i++) {
        const std::vector<uint8>& f = files[size_t((t + i) % 4)];
        if (translation_test::Decode(f.data(), f.size()) != nullptr)
          decoded++;
      }
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(decoded.load(), 80);
}

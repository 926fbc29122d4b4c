/*
 * Holds a small in-memory picture that tests draw into or build by hand, and a comparison that
 * yields a googletest assertion result. A test renders into one Picture, paints the expected one
 * with Set and Fill, and passes both to SamePicture. That scans row by row and stops at the first
 * channel out of tolerance, and only then are files written, through WritePicture.
 */
#pragma once

// Pixel comparison for drawing tests: compares two B_RGB32 pictures and,
// when they differ, writes both (and names the first differing pixel) to
// the test's output folder, so a failure can be looked at.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/support/SupportDefs.h"

struct Picture {
  int32 width = 0, height = 0;
  std::vector<uint8> pixels;  // B_RGB32, rows width * 4 apart

  Picture() = default;
  Picture(int32 w, int32 h, uint32 fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {
    for (int32 i = 0; i < w * h; i++)
      Set(i % w, i / w, fill);
  }
  // Colours as 0xAARRGGBB.
  uint32 At(int32 x, int32 y) const {
    // Pixel (1, 2) of a picture 10 wide starts at byte (2 * 10 + 1) * 4 = 84. Neither At nor Set
    // checks bounds, so callers must stay inside.
    const uint8* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return (uint32(p[3]) << 24) | (uint32(p[2]) << 16) | (uint32(p[1]) << 8) | p[0];
  }
  void Set(int32 x, int32 y, uint32 c) {
    uint8* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    // Blue comes first in memory: 0xffff0000, opaque red, is stored as 00 00 ff ff.
    p[0] = c & 0xff;
    p[1] = (c >> 8) & 0xff;
    p[2] = (c >> 16) & 0xff;
    p[3] = c >> 24;
  }
  // Both corners are inclusive and parts outside are skipped; r < l or b < t fills nothing.
  void Fill(int32 l, int32 t, int32 r, int32 b, uint32 c) {
    for (int32 y = t; y <= b; y++)
      for (int32 x = l; x <= r; x++)
        if (x >= 0 && y >= 0 && x < width && y < height)
          Set(x, y, c);
  }
};

inline void WritePicture(const Picture& p, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    return;
  std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
  for (int32 i = 0; i < p.width * p.height; i++) {
    // PPM wants red first and has no alpha, so the bytes are swapped and the fourth dropped.
    uint8 rgb[3] = {p.pixels[i * 4 + 2], p.pixels[i * 4 + 1], p.pixels[i * 4]};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

// Compares colour channels only unless withAlpha; tolerance per channel.
inline ::testing::AssertionResult SamePicture(const Picture& actual, const Picture& expected,
                                              int tolerance = 0, bool withAlpha = false) {
  // Sizes must match first, because the loops index both pictures with the same coordinates.
  if (actual.width != expected.width || actual.height != expected.height)
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << " instead of "
                                         << expected.width << "x" << expected.height;
  // Alpha is the last byte of a pixel, so stopping at three leaves it out.
  int channels = withAlpha ? 4 : 3;
  for (int32 y = 0; y < actual.height; y++) {
    for (int32 x = 0; x < actual.width; x++) {
      for (int c = 0; c < channels; c++) {
        int a = actual.pixels[(static_cast<size_t>(y) * actual.width + x) * 4 + c];
        int e = expected.pixels[(static_cast<size_t>(y) * expected.width + x) * 4 + c];
        if (std::abs(a - e) > tolerance) {
          // Needs a running test: outside one, current_test_info() is null.
          std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
          // Parameterised test names contain slashes, which would otherwise act as folders in the
          // path.
          for (char& ch : name)
            if (ch == '/')
              ch = '_';
          const char* dir = std::getenv("ZIV_TEST_OUTPUT");
          std::string base = std::string(dir ? dir : ".") + "/" + name;
          if (dir)
            std::system((std::string("mkdir -p '") + dir + "'").c_str());
          WritePicture(actual, base + ".actual.ppm");
          WritePicture(expected, base + ".expected.ppm");
          char buf[160];
          std::snprintf(buf, sizeof buf, "first difference at (%d, %d): 0x%08x instead of 0x%08x", x, y,
                        actual.At(x, y), expected.At(x, y));
          return ::testing::AssertionFailure() << buf << "; pictures in " << base << ".*.ppm";
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

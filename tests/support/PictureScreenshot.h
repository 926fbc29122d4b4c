#pragma once

// Writes a picture a test drew or read from a window as a PNG file into
// the test's output folder, so what the test saw can be looked at.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/interface/BBitmap.h"
#include "platform/translation/TranslationDefs.h"
#include "tests/platform/interface/PixelCheck.h"
#include "tests/support/PictureFiles.h"

namespace picturetest {

// Nothing is written outside a test run (no output folder set).
inline void SaveScreenshot(const Picture& p, const std::string& name) {
  const char* dir = std::getenv("ZIV_TEST_OUTPUT");
  if (dir == nullptr || p.width <= 0 || p.height <= 0)
    return;
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  BBitmap bitmap(BRect(0, 0, float(p.width - 1), float(p.height - 1)), B_RGB32);
  for (int32 y = 0; y < p.height; y++)
    std::memcpy(static_cast<uint8*>(bitmap.Bits()) + static_cast<size_t>(y) * bitmap.BytesPerRow(),
                &p.pixels[static_cast<size_t>(y) * p.width * 4], static_cast<size_t>(p.width) * 4);
  WriteBitmapFile(&bitmap, B_PNG_FORMAT, std::string(dir) + "/" + name + ".png");
}

}  // namespace picturetest

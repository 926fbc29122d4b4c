#pragma once

// Writes what the headless display shows of a window as a PNG file into
// the test's output folder, so the look of a control can be judged.

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/interface/BBitmap.h"
#include "platform/translation/TranslationDefs.h"
#include "tests/platform/interface/WindowTestSupport.h"
#include "tests/support/PictureFiles.h"

// The path written, or "" when the window has no frame yet.
inline std::string SaveScreenshot(BWindow* window, const std::string& name) {
  Picture shown = Shown(window);
  if (shown.width == 0)
    return "";
  BBitmap bitmap(BRect(0, 0, shown.width - 1, shown.height - 1), B_RGB32);
  for (int32 y = 0; y < shown.height; y++)
    std::memcpy(static_cast<uint8*>(bitmap.Bits()) + static_cast<size_t>(y) * bitmap.BytesPerRow(),
                &shown.pixels[static_cast<size_t>(y) * shown.width * 4], static_cast<size_t>(shown.width) * 4);
  const char* dir = std::getenv("ZIV_TEST_OUTPUT");
  std::string folder = dir != nullptr ? dir : ".";
  std::system(("mkdir -p '" + folder + "'").c_str());
  std::string path = folder + "/" + name + ".png";
  return picturetest::WriteBitmapFile(&bitmap, B_PNG_FORMAT, path) ? path : "";
}

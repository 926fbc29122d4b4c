#pragma once

// Writes part of a real X screen as a PNG file into the test's output
// folder, so what an end-to-end test saw can be looked at.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

#include "platform/interface/BBitmap.h"
#include "platform/translation/TranslationDefs.h"
#include "tests/support/PictureFiles.h"

namespace xvfbtest {

// The path written, or "" when the screen could not be read.
inline std::string SaveScreen(Display* d, int x, int y, int width, int height, const std::string& name) {
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
  if (img == nullptr)
    return "";
  BBitmap bitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
  for (int row = 0; row < height; row++) {
    auto* out = static_cast<uint8*>(bitmap.Bits()) + static_cast<size_t>(row) * bitmap.BytesPerRow();
    for (int col = 0; col < width; col++) {
      unsigned long p = XGetPixel(img, col, row);
      out[col * 4 + 0] = p & 0xff;
      out[col * 4 + 1] = (p >> 8) & 0xff;
      out[col * 4 + 2] = (p >> 16) & 0xff;
      out[col * 4 + 3] = 255;
    }
  }
  XDestroyImage(img);
  const char* dir = std::getenv("ZIV_TEST_OUTPUT");
  std::string folder = dir != nullptr ? dir : ".";
  std::system(("mkdir -p '" + folder + "'").c_str());
  std::string path = folder + "/" + name + ".png";
  return picturetest::WriteBitmapFile(&bitmap, B_PNG_FORMAT, path) ? path : "";
}

}  // namespace xvfbtest

#pragma once

// Writes a picture a test drew or read from a window as a PNG file into
// the test's output folder, so what the test saw can be looked at.

#include <cstdlib>
#include <string>

#include "tests/platform/interface/PixelCheck.h"
#include "tests/support/ScreenshotPng.h"

namespace picturetest {

// Nothing is written outside a test run (no output folder set).
inline void SaveScreenshot(const Picture& p, const std::string& name) {
  if (std::getenv("ZIV_TEST_OUTPUT") == nullptr || p.width <= 0 || p.height <= 0)
    return;
  screenshot::WritePng(name, p.width, p.height, p.pixels.data(), p.width * 4);
}

}  // namespace picturetest

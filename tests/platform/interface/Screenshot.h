#pragma once

// Writes what the headless display shows of a window as a PNG file into
// the test's output folder, so the look of a control can be judged.

#include <string>

#include "tests/platform/interface/WindowTestSupport.h"
#include "tests/support/ScreenshotPng.h"

// The path written, or "" when the window has no frame yet.
inline std::string SaveScreenshot(BWindow* window, const std::string& name) {
  Picture shown = Shown(window);
  if (shown.width == 0)
    return "";
  return screenshot::WritePng(name, shown.width, shown.height, shown.pixels.data(), shown.width * 4);
}

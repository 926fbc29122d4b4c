#pragma once

// The real X screen in end-to-end tests: part of it written as a PNG file
// into the test's output folder, and a wait until chosen points show
// their colours (the screen is written when they do not).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/kernel/OS.h"
#include "tests/support/ScreenshotPng.h"
#include "tests/support/XvfbSession.h"

namespace xvfbtest {

// The path written, or "" when the screen could not be read.
inline std::string SaveScreen(Display* d, int x, int y, int width, int height, const std::string& name) {
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
  if (img == nullptr)
    return "";
  std::vector<uint8> pixels(static_cast<size_t>(width) * height * 4);
  for (int row = 0; row < height; row++)
    for (int col = 0; col < width; col++) {
      unsigned long p = XGetPixel(img, col, row);
      uint8* out = &pixels[(static_cast<size_t>(row) * width + col) * 4];
      out[0] = p & 0xff;
      out[1] = (p >> 8) & 0xff;
      out[2] = (p >> 16) & 0xff;
      out[3] = 255;
    }
  XDestroyImage(img);
  return screenshot::WritePng(name, width, height, pixels.data(), width * 4);
}

// A screen point and the 0xRRGGBB colour it must show.
struct Probe {
  int x, y;
  uint32 rgb;
};

// Waits until every probe shows its colour; when they do not, prints the
// misses and writes the screen, named after what.
inline bool ScreenShows(Display* d, const char* what, const std::vector<Probe>& probes,
                        bigtime_t timeout = 15000000) {
  bigtime_t end = system_time() + timeout;
  for (;;) {
    bool ok = true;
    for (const Probe& p : probes)
      if (ScreenPixel(d, p.x, p.y) != p.rgb)
        ok = false;
    if (ok)
      return true;
    if (system_time() >= end)
      break;
    snooze(20000);
  }
  std::string name = what;
  for (char& c : name)
    if (c == ' ' || c == ',')
      c = '-';
  Screen* screen = DefaultScreenOfDisplay(d);
  std::string saved = SaveScreen(d, 0, 0, WidthOfScreen(screen), HeightOfScreen(screen), name);
  std::fprintf(stderr, "%s (the screen: %s):\n", what, saved.empty() ? "not saved" : saved.c_str());
  for (const Probe& p : probes)
    std::fprintf(stderr, "  (%d, %d): 0x%06x, expected 0x%06x\n", p.x, p.y, ScreenPixel(d, p.x, p.y), p.rgb);
  return false;
}

}  // namespace xvfbtest
